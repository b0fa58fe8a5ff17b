#include "arrays.hpp"

#include <cstring>

namespace camgrind::bind {

py::array_t<double> new_points(std::size_t n) {
    return py::array_t<double>({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(2)});
}

camcore::Point* points_of(py::array_t<double>& a) {
    return reinterpret_cast<camcore::Point*>(a.mutable_data());
}

py::array_t<double> to_array(const std::vector<camcore::Point>& pts) {
    py::array_t<double> out = new_points(pts.size());
    if (!pts.empty()) std::memcpy(out.mutable_data(), pts.data(), pts.size() * sizeof(camcore::Point));
    return out;
}

camcore::PointSpan span_of(const F64Array& a) {
    if (a.ndim() != 2 || a.shape(1) != 2) throw py::value_error("expected an array of shape (n, 2)");
    return camcore::PointSpan{reinterpret_cast<const camcore::Point*>(a.data()),
                              static_cast<std::size_t>(a.shape(0))};
}

std::vector<camcore::Point> xy_columns(const py::array& a) {
    if (a.ndim() != 2) throw py::index_error("too many indices for array: array is " +
                                             std::to_string(a.ndim()) + "-dimensional, but 2 were indexed");
    if (a.shape(1) < 2)
        throw py::index_error("index 1 is out of bounds for axis 1 with size " + std::to_string(a.shape(1)));
    py::array_t<double, py::array::forcecast> d = a;  // converts any numeric dtype
    auto r = d.unchecked<2>();
    std::vector<camcore::Point> out(static_cast<std::size_t>(r.shape(0)));
    for (py::ssize_t i = 0; i < r.shape(0); ++i) out[static_cast<std::size_t>(i)] = {r(i, 0), r(i, 1)};
    return out;
}

}  // namespace camgrind::bind
