// Which way an ordered path travels its arc pieces.
#pragma once

#include <pybind11/pybind11.h>

#include "camcore/nc_text.hpp"

namespace camgrind::bind {

namespace py = pybind11;

// True when the ordering of arcs and lines took this arc piece in reverse: the piece ends where
// its arc record starts. A record without its input end points, or whose two ends coincide,
// tells nothing: not reversed. Points are compared with `array_equal` (numpy's).
bool travelled_in_reverse(py::handle piece, py::handle record, const py::object& array_equal);

// The direction in which the piece travels its arc: the record's own direction (from its start
// and end angles), turned round when the piece runs it in reverse.
camcore::nc::Turn arc_travel(py::handle piece, py::handle record, const py::object& array_equal);

}  // namespace camgrind::bind
