// The points of a drawing as load_dxf_curve returns them, with the record of what each drawn
// entity gave (camcore::DrawingReport) travelling along: the array's memory belongs to a capsule
// that also holds the record, so whoever is handed the array unchanged (the road, through any
// wrapper the host put around the reader) can check the drawing without reading it again.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <vector>

#include "camcore/contour_checks.hpp"
#include "camcore/geometry.hpp"

namespace camgrind::bind {

namespace py = pybind11;

// The (n, 2) float64 array of `points` (a one-dimensional empty array when there are none),
// carrying `report`; the report's digest is set here.
py::array reading_array(std::vector<camcore::Point> points, camcore::DrawingReport report);

// What a reading returned as `array` recorded, while `array` is that reading's array and still
// holds the points read; null for any other object (another reader's result, a copy, an array
// changed since).
struct Reading {
    const camcore::DrawingReport* report = nullptr;
    camcore::PointSpan points;
};
Reading reading_of(py::handle array);

}  // namespace camgrind::bind
