// numpy array helpers shared by the binding units.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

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

// The rows of a C-contiguous float64 array of shape (n, 2) as a span, without a copy. The
// caller keeps `a` alive while the span is used.
camcore::PointSpan span_of(const F64Array& a);

// Columns 0 and 1 of a 2-D array of any numeric dtype (further columns ignored), copied into
// Points. Raises ValueError/IndexError in numpy's spirit when `a` is not 2-D or has fewer than
// two columns.
std::vector<camcore::Point> xy_columns(const py::array& a);

}  // namespace camgrind::bind
