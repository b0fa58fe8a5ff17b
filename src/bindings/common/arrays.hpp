// numpy array helpers shared by the binding units: a caller's arrays read natively (checked,
// as Points, columns or values), new arrays made from native results, and whole rows of a
// caller's array handed back in its own element type.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <vector>

#include "camcore/geometry.hpp"

namespace camgrind::bind {

namespace py = pybind11;

using F64Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A new (n, 2) float64 array and its rows as Points.
py::array_t<double> new_points(std::size_t n);
camcore::Point* points_of(py::array_t<double>& a);

// A new (n, 2) float64 array holding `pts`.
py::array_t<double> to_array(const std::vector<camcore::Point>& pts);

// Two columns zipped into rows: (x[i], y[i]) for i < n, written to `out`, or as a new (n, 2)
// float64 array.
void zip_columns(const double* x, const double* y, std::size_t n, camcore::Point* out);
py::array_t<double> zip_columns(const double* x, const double* y, std::size_t n);

// The x and y columns of a run of points, split into two new one-dimensional float64 arrays.
struct ColumnArrays {
    py::array_t<double> x, y;

    // [x, y]: a plane curve in the form scipy's splprep takes it.
    py::list as_list() const;
};
ColumnArrays split_columns(camcore::PointSpan pts);

// data[:, col] of a host array: a view of one column, in the array's own element type, by
// numpy's own indexing (so its errors are numpy's).
py::object all_rows_column(py::handle data, int col);
// data[:, :n]: the first n columns, as a view.
py::object first_columns(py::handle data, int n);

// The rows of a C-contiguous float64 array of shape (n, 2) as a span, without a copy. The
// caller keeps `a` alive while the span is used.
camcore::PointSpan span_of(const F64Array& a);

// Columns 0 and 1 of a 2-D array of real numbers (further columns ignored), copied into Points.
// Raises ValueError/IndexError in numpy's spirit when `a` is not 2-D or has fewer than two
// columns, and require_real's TypeError (naming "points") for complex or non-numeric elements.
std::vector<camcore::Point> xy_columns(const py::array& a);

// `obj` as a two-dimensional numpy array. Not an array: TypeError; fewer than two dimensions:
// IndexError in numpy's words for taking a column; more: ValueError. `what` names the parameter.
py::array two_dim_array(py::handle obj, const std::string& what);

// Refuses arrays whose elements are not real numbers (bool, integer or floating) with TypeError:
// "<what> must hold real numbers, not <dtype>". The one rule of the point operations: a complex
// part is never dropped and text is never read as numbers.
void require_real(const py::array& a, const std::string& what);

// numpy.asarray(obj) as a C-contiguous float64 table (a copy only when it is not one already):
// two-dimensional (the errors of two_dim_array), made of real numbers (those of require_real)
// and at least `columns` wide (IndexError in numpy's words for the first missing column).
F64Array real_table(py::handle obj, const std::string& what, py::ssize_t columns);

// numpy.asarray(obj) as doubles: one-dimensional (else ValueError) and made of real numbers.
std::vector<double> real_values(py::handle obj, const std::string& what);

// A new (rows, columns) float64 array, C order, not initialised.
py::array_t<double> new_table(std::size_t rows, std::size_t columns);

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
