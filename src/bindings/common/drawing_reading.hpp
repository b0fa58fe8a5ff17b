// The points of a drawing as load_dxf_curve returns them, with what the read gave travelling
// along (camcore::DrawingRead: the rows as read and the record of what each drawn entity gave):
// the array's memory belongs to a capsule that also holds the read, so whoever is handed the
// array unchanged (the road, through any wrapper the host put around the reader) can check the
// drawing without reading it again.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>

#include "camcore/contour_checks.hpp"
#include "camcore/geometry.hpp"
#include "camcore/recent_readings.hpp"

namespace camgrind::bind {

namespace py = pybind11;

// A new (n, 2) float64 array of the read's points (a one-dimensional empty array when there are
// none), the caller's to change, carrying `read`.
py::array reading_array(std::shared_ptr<const camcore::DrawingRead> read);

// What the read behind `array` recorded, while `array` is that read's array and holds, bit for
// bit, the points read; null for any other object (another reader's result, a copy, a view, an
// array changed since in any way).
struct Reading {
    const camcore::DrawingReport* report = nullptr;
    camcore::PointSpan points;
};
Reading reading_of(py::handle array);

}  // namespace camgrind::bind
