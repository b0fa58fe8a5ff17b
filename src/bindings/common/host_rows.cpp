/*
 * Builds a HostRows view over a host (x, y) array, and after the core runs, rows_or returns either
 * the host's own value or a new array.
 */
#include "host_rows.hpp"

namespace camgrind::bind {

HostRows::HostRows(const py::object& obj) {
    try {
        rows_ = real_table(obj, "points", 2);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return;
    }
    ok_ = rows_.shape(1) == 2;
    if (ok_) span_ = span_of(rows_);
}

py::object rows_or(const py::object& unchanged, const std::vector<camcore::Point>& points) {
    if (points.empty()) return unchanged;
    return to_array(points);
}

}  // namespace camgrind::bind
