// Contour offset, closed spline smoothing and the crossing with the positive X axis. The spline
// fits are scipy's, looked up in the module namespace at call time; normals, offsets and counts
// are native, and so is the evaluation of the closed spline while the module's splev is scipy's.
#include <cstring>
#include <optional>

#include "arrays.hpp"
#include "binder.hpp"
#include "own_attribute.hpp"

#include "camcore/errors.hpp"
#include "camcore/fitpack_curve.hpp"
#include "camcore/numeric.hpp"
#include "camcore/offset.hpp"

namespace py = pybind11;
using namespace camgrind::bind;
using camcore::Point;

namespace {

// scipy's splev as the module bound it when it loaded.
OwnAttribute own_splev;

std::vector<double> values_of(py::handle obj) {
    F64Array a = py::reinterpret_borrow<py::object>(obj);
    const double* d = a.data();
    return std::vector<double>(d, d + a.size());
}

// The contour closed by its first point, fitted over t = 0, 1/n, ..., 1 by scipy's not-a-knot
// interpolating cubic in each coordinate, and sampled at int(1 / point_spacing) + 1 equal steps
// of t.
std::vector<Point> resample_closed(const Call& c, const py::object& points, const py::object& point_spacing) {
    std::vector<Point> pts = xy_columns(points);
    const std::size_t n = pts.size();
    if (n == 0)
        throw camcore::Error(camcore::ErrorKind::Value, "points holds no row; a closed contour needs at least 3");
    camcore::check_finite_rows(camcore::span_of(pts));
    const Point first = pts[0];
    pts.push_back(first);
    const ColumnArrays xy = split_columns(camcore::span_of(pts));
    py::array_t<double> t = float_array(camcore::linspace(0.0, 1.0, n + 1));

    py::object spline = c.attr("UnivariateSpline");
    py::object spline_x = spline(t, xy.x, py::arg("s") = 0, py::arg("k") = 3);
    py::object spline_y = spline(t, xy.y, py::arg("s") = 0, py::arg("k") = 3);

    const std::size_t m = camcore::parameter_sample_count(as_double(point_spacing));
    py::array_t<double> t_new = float_array(camcore::linspace(0.0, 1.0, m));
    std::vector<double> xs = values_of(spline_x(t_new));
    std::vector<double> ys = values_of(spline_y(t_new));
    if (xs.size() != m || ys.size() != m) throw py::value_error("the spline returned an unexpected number of values");
    std::vector<Point> out = camcore::make_vector<Point>(m, "points");
    zip_columns(xs.data(), ys.data(), m, out.data());
    return out;
}

// The zero test stands before the catch-all: an error while comparing reaches the caller as it is.
bool is_zero_distance(const py::object& distance) { return py_eq(distance, py::int_(0)); }

py::object generate_contour_points(Call& c) {
    py::object points = c[0], distance = c[1], spacing = c[2];
    if (is_zero_distance(distance)) return points;
    return c.wrapped([&]() -> py::object {
        std::vector<Point> samples = resample_closed(c, points, spacing);
        const double d = as_double(distance);
        return to_array(camcore::normal_offset(camcore::span_of(samples), d));
    });
}

py::object generate_polar_contour_points(Call& c) {
    py::object points = c[0], distance = c[1], spacing = c[2], center_point = c[3];
    if (is_zero_distance(distance)) return points;
    return c.wrapped([&]() -> py::object {
        std::vector<Point> samples = resample_closed(c, points, spacing);
        F64Array center = center_point;
        if (center.ndim() != 1 || center.size() != 2) throw py::value_error("center_point must be a pair (x, y)");
        const double d = as_double(distance);
        return to_array(camcore::radial_offset(camcore::span_of(samples), d, Point{center.at(0), center.at(1)}));
    });
}

// `h` as the values of a one-dimensional float64 array in native byte order (a plain ndarray, not
// a subclass, which splev might read otherwise), or nothing.
std::optional<std::vector<double>> plain_values(py::handle h) {
    if (!py::type::handle_of(h).is(py::module_::import("numpy").attr("ndarray"))) return std::nullopt;
    if (!py::isinstance<py::array_t<double>>(h)) return std::nullopt;
    auto a = py::reinterpret_borrow<py::array_t<double>>(h);
    if (a.ndim() != 1) return std::nullopt;
    const auto v = a.unchecked<1>();
    std::vector<double> out(static_cast<std::size_t>(v.shape(0)));
    for (py::ssize_t i = 0; i < v.shape(0); ++i) out[static_cast<std::size_t>(i)] = v(i);
    return out;
}

bool is_list_or_tuple(py::handle h, Py_ssize_t size) {
    if (PyList_CheckExact(h.ptr())) return PyList_GET_SIZE(h.ptr()) == size;
    if (PyTuple_CheckExact(h.ptr())) return PyTuple_GET_SIZE(h.ptr()) == size;
    return false;
}

// The plane curve of `tck` when it has the form splprep gives it, [t, [cx, cy], k] with float64
// arrays and an int, and FITPACK's evaluation takes it; nothing otherwise, and splev decides.
std::optional<camcore::FitpackCurve> native_curve(py::handle tck) {
    if (!is_list_or_tuple(tck, 3)) return std::nullopt;
    py::object coefficients = tck[py::int_(1)];
    py::object degree = tck[py::int_(2)];
    if (!is_list_or_tuple(coefficients, 2) || !PyLong_CheckExact(degree.ptr())) return std::nullopt;
    int overflow = 0;
    const long k = PyLong_AsLongAndOverflow(degree.ptr(), &overflow);
    if (overflow != 0 || k < camcore::FitpackCurve::kMinDegree || k > camcore::FitpackCurve::kMaxDegree)
        return std::nullopt;
    std::optional<std::vector<double>> t = plain_values(tck[py::int_(0)]);
    std::optional<std::vector<double>> cx = plain_values(coefficients[py::int_(0)]);
    std::optional<std::vector<double>> cy = plain_values(coefficients[py::int_(1)]);
    if (!t || !cx || !cy || !camcore::FitpackCurve::evaluable(*t, static_cast<int>(k), cx->size(), cy->size()))
        return std::nullopt;
    return camcore::FitpackCurve(std::move(*t), std::move(*cx), std::move(*cy), static_cast<int>(k));
}

py::object smooth_curve(Call& c) {
    py::object points = c[0], distance = c[1], factor = c[2];
    if (py_gt(factor, py::int_(1))) {
        py::object every = py::reinterpret_steal<py::object>(PySlice_New(nullptr, nullptr, factor.ptr()));
        if (!every) throw py::error_already_set();
        points = points[every];
    }
    std::vector<Point> pts = xy_columns(points);
    const camcore::PointSpan span = camcore::span_of(pts);
    camcore::check_periodic_chord_parameter(span);

    py::tuple fit = c.attr("splprep")(split_columns(span).as_list(), py::arg("s") = 0, py::arg("per") = true);
    py::object tck = fit[0];

    const double total_length = camcore::open_path_length(span);
    const std::size_t m = camcore::spacing_sample_count(total_length, as_double(distance));
    py::object splev = c.attr("splev");
    // While splev is scipy's own, its arithmetic runs here, the same to the last bit; a splev the
    // host put in place is called.
    if (own_splev.is_own(splev)) {
        if (std::optional<camcore::FitpackCurve> curve = native_curve(tck)) {
            py::array_t<double> result = new_points(m);
            Point* r = points_of(result);
            py::gil_scoped_release release;
            curve->evaluate_linspace(0.0, 1.0, m, r);
            return result;
        }
    }
    py::object out = splev(float_array(camcore::linspace(0.0, 1.0, m)), tck);
    // The spline's values are read in place; a path of a hundred thousand points is not copied twice.
    const F64Array xs = py::reinterpret_borrow<py::object>(out[py::int_(0)]);
    const F64Array ys = py::reinterpret_borrow<py::object>(out[py::int_(1)]);
    if (static_cast<std::size_t>(xs.size()) != m || static_cast<std::size_t>(ys.size()) != m)
        throw py::value_error("the spline returned an unexpected number of values");
    return zip_columns(xs.data(), ys.data(), m);
}

py::object ensure_x_axis_positive_y0(Call& c) {
    py::object points = c[0];
    std::vector<Point> pts = xy_columns(points);
    const double y0 = as_double(c[1]);
    const camcore::PointSpan span = camcore::span_of(pts);
    if (camcore::has_positive_axis_point(span, y0)) return points;
    const Point crossing = camcore::positive_axis_crossing(span, y0);
    const py::ssize_t columns = py::array(points).shape(1);
    if (columns != 2)
        throw py::value_error(
            "all the input array dimensions except for the concatenation axis must match exactly, but along dimension 1, the array at index 0 has size 2 and the array at index 1 has size " +
            std::to_string(columns));
    py::array_t<double> result = new_points(pts.size() + 1);
    Point* r = points_of(result);
    r[0] = crossing;
    if (!pts.empty()) std::memcpy(r + 1, pts.data(), pts.size() * sizeof(Point));
    return result;
}

void register_offset(py::module_& m) {
    own_splev.record(m, "splev");
    def_op(m, "generate_contour_points",
           {arg("points"), arg("contour_distance", py::float_(0.1)), arg("point_spacing", py::float_(0.01))},
           generate_contour_points, Wrap::No);
    def_op(m, "generate_polar_contour_points",
           {arg("points"), arg("contour_distance", py::float_(0.1)), arg("point_spacing", py::float_(0.01)),
            arg("center_point", py::make_tuple(0, 0))},
           generate_polar_contour_points, Wrap::No);
    def_op(m, "smooth_curve", {arg("points"), arg("distance"), arg("downsample_factor", py::int_(1))}, smooth_curve,
           Wrap::Yes);
    def_op(m, "ensure_x_axis_positive_y0", {arg("points"), arg("y0", py::int_(0))}, ensure_x_axis_positive_y0,
           Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 30, register_offset);
