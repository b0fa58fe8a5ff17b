#include "drawing_reading.hpp"

#include <cstring>
#include <utility>
#include <vector>

namespace camgrind::bind {

namespace {

// The capsule's name says which layout it holds; every module of one build shares it.
constexpr const char* kCapsule = "camgrind.drawing_reading.2";

// The array's own rows, and the read they were copied from (the rows as read stay there, to
// tell any change in the array).
struct Held {
    std::vector<camcore::Point> points;
    std::shared_ptr<const camcore::DrawingRead> read;
};

}  // namespace

py::array reading_array(std::shared_ptr<const camcore::DrawingRead> read) {
    auto held = std::make_unique<Held>(Held{read->points, std::move(read)});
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
    const std::vector<camcore::Point>& read = h->read->points;
    // The array itself: same memory, same shape, same type ...
    const bool whole = read.empty() ? a.ndim() == 1 && a.shape(0) == 0
                                    : a.ndim() == 2 && a.shape(0) == static_cast<py::ssize_t>(read.size()) &&
                                          a.shape(1) == 2 && a.data() == static_cast<const void*>(h->points.data()) &&
                                          a.strides(0) == static_cast<py::ssize_t>(2 * sizeof(double)) &&
                                          a.strides(1) == static_cast<py::ssize_t>(sizeof(double));
    if (!whole || !a.dtype().is(py::dtype::of<double>())) return {};
    // ... holding every bit of the points as read.
    if (!read.empty() && std::memcmp(h->points.data(), read.data(), read.size() * sizeof(camcore::Point)) != 0)
        return {};
    return Reading{&h->read->report, camcore::span_of(read)};
}

}  // namespace camgrind::bind
