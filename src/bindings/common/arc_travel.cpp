/*
 * Finds the direction in which an ordered path turns along one arc piece. The arc record's start
 * and end angles give its own direction. That direction is turned round when the piece ends at the
 * record's start point and not at its end point.
 */
#include "arc_travel.hpp"

#include "host.hpp"

namespace camgrind::bind {

bool travelled_in_reverse(py::handle piece, py::handle record, const py::object& array_equal) {
    if (!PyMapping_Check(record.ptr())) return false;
    py::object d = py::reinterpret_borrow<py::object>(record);
    if (!d.contains("start_point_smoothed") || !d.contains("end_point_smoothed")) return false;
    py::object record_start = d["start_point_smoothed"];
    py::object record_end = d["end_point_smoothed"];
    py::object travelled_end = piece["end_point"];
    // The second test matters when the record's two ends coincide: a piece ending there would
    // otherwise always count as reversed.
    return py_truth(array_equal(travelled_end, record_start)) && !py_truth(array_equal(travelled_end, record_end));
}

camcore::nc::Turn arc_travel(py::handle piece, py::handle record, const py::object& array_equal) {
    const double start = as_double(record["start_angle"]);
    const double end = as_double(record["end_angle"]);
    return camcore::nc::arc_turn(start, end, travelled_in_reverse(piece, record, array_equal));
}

}  // namespace camgrind::bind
