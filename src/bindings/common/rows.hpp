// Helpers for operations that read numeric columns of a caller's 2-D array natively and hand
// back whole rows of it, in the array's own element type.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

namespace camgrind::bind {

namespace py = pybind11;

// `obj` as a two-dimensional numpy array. Not an array: TypeError; fewer than two dimensions:
// IndexError in numpy's words for taking a column; more: ValueError. `what` names the parameter.
py::array two_dim_array(py::handle obj, const std::string& what);

// Refuses arrays whose elements are not real numbers (bool, integer or floating) with TypeError.
void require_real(const py::array& a, const std::string& what);

// Column `col` of a 2-D array of any numeric element type, as doubles. IndexError in numpy's
// words when the column does not exist.
std::vector<double> column_values(const py::array& a, py::ssize_t col);

// All values of a 2-D array as doubles, row-major.
std::vector<double> row_major_values(const py::array& a);

// A new intp array holding `idx`.
py::array index_array(const std::vector<std::size_t>& idx);

// A new float64 array holding `v`.
py::array_t<double> float_array(const std::vector<double>& v);

// The rows `idx` of `arr` as a new array of the same element type (numpy `take` along axis 0).
py::object take_rows(const py::array& arr, const std::vector<std::size_t>& idx);

// Writes 0 into element (row, col) of `a` for each row in `rows`, whatever its (real) element
// type: the all-zero bit pattern is 0 for every integer and IEEE floating type.
void write_zeros(py::array& a, const std::vector<std::size_t>& rows, py::ssize_t col);

}  // namespace camgrind::bind
