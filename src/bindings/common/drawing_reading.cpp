#include "drawing_reading.hpp"

#include <cstring>
#include <memory>
#include <utility>

namespace camgrind::bind {

namespace {

// The capsule's name says which layout it holds; every module of one build shares it.
constexpr const char* kCapsule = "camgrind.drawing_reading.1";

struct Held {
    std::vector<camcore::Point> points;
    camcore::DrawingReport report;
};

}  // namespace

py::array reading_array(std::vector<camcore::Point> points, camcore::DrawingReport report) {
    auto held = std::make_unique<Held>(Held{std::move(points), std::move(report)});
    held->report.digest = camcore::points_digest(camcore::span_of(held->points));
    py::capsule owner(held.get(), kCapsule,
                      [](PyObject* capsule) { delete static_cast<Held*>(PyCapsule_GetPointer(capsule, kCapsule)); });
    Held* h = held.release();
    static double none = 0.0;  // numpy wants a data pointer even for no elements
    if (h->points.empty())
        return py::array(py::dtype::of<double>(), {py::ssize_t{0}}, {py::ssize_t{sizeof(double)}}, &none, owner);
    const auto n = static_cast<py::ssize_t>(h->points.size());
    return py::array(py::dtype::of<double>(), {n, py::ssize_t{2}},
                     {py::ssize_t{2 * sizeof(double)}, py::ssize_t{sizeof(double)}},
                     reinterpret_cast<double*>(h->points.data()), owner);
}

Reading reading_of(py::handle array) {
    if (!py::isinstance<py::array>(array)) return {};
    auto a = py::reinterpret_borrow<py::array>(array);
    py::handle base = a.base();
    if (!base || !PyCapsule_IsValid(base.ptr(), kCapsule)) return {};
    const Held* h = static_cast<const Held*>(PyCapsule_GetPointer(base.ptr(), kCapsule));
    const camcore::PointSpan points = camcore::span_of(h->points);
    // The array itself, unchanged: same memory, same shape, same values.
    const bool whole = points.size == 0 ? a.ndim() == 1 && a.shape(0) == 0
                                        : a.ndim() == 2 && a.shape(0) == static_cast<py::ssize_t>(points.size) &&
                                              a.shape(1) == 2 && a.data() == static_cast<const void*>(points.data) &&
                                              a.strides(0) == static_cast<py::ssize_t>(2 * sizeof(double)) &&
                                              a.strides(1) == static_cast<py::ssize_t>(sizeof(double));
    if (!whole || !a.dtype().is(py::dtype::of<double>()) || camcore::points_digest(points) != h->report.digest)
        return {};
    return Reading{&h->report, points};
}

}  // namespace camgrind::bind
