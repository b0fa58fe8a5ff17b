// Conjugate cam profiles, native: the envelope of the deflected extreme tangents, and the
// dual swing-arm trace. Neither is wrapped: failures reach the caller as the runtime's own
// error types.
#include "arrays.hpp"
#include "binder.hpp"
#include "host.hpp"

#include "camcore/conjugate.hpp"

namespace py = pybind11;
using namespace camgrind::bind;
using camcore::Point;

namespace {

// Anything numpy's asarray turns into an N x 2 array of real numbers, with at least one row (the
// curve is closed with its first one).
std::vector<Point> curve_points(py::handle c1_points) {
    py::array a = py::module_::import("numpy").attr("asarray")(c1_points);
    if (a.ndim() != 2 || a.shape(1) != 2)
        throw py::value_error("c1_points must be an array of shape (N, 2), got shape " + py_str(a.attr("shape")));
    require_real(a, "c1_points");
    if (a.shape(0) == 0)
        throw py::index_error("c1_points must hold at least one point, got an array of shape " +
                              py_str(a.attr("shape")));
    return xy_columns(a);
}

// Elements 0 and 1 of the caller's pair, read by indexing; too few is an IndexError naming it.
Point pair_point(py::handle o_coords) {
    py::object x, y;
    try {
        x = o_coords[py::int_(0)];
        y = o_coords[py::int_(1)];
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_IndexError)) throw;
        const Py_ssize_t n = PyObject_Length(o_coords.ptr());
        if (n < 0) {
            PyErr_Clear();
            throw;
        }
        throw py::index_error("O_coords must hold two values (x, y), got " + std::to_string(n));
    }
    return {as_double(x), as_double(y)};
}

// The number of rotation steps, an integer that is not negative.
std::size_t rotation_steps(py::handle num_steps) {
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(num_steps.ptr()));
    if (!index) throw py::error_already_set();
    if (index < py::int_(0)) throw py::value_error("num_steps must not be negative, got " + py_str(index));
    return row_count(index, 0, "num_steps");
}

py::object solve_conjugate_curve(Call& c) {
    std::vector<Point> c1 = curve_points(c[0]);
    const Point o = pair_point(c[1]);
    const double angle_deg = as_double(c[2]);
    const std::size_t steps = rotation_steps(c[3]);
    const double ratio = as_double(c[4]);
    return to_array(camcore::conjugate_envelope(std::move(c1), o, angle_deg, steps, ratio));
}

py::object solve_dual_arm_conjugate_trace(Call& c) {
    std::vector<Point> c1 = curve_points(c[0]);
    const Point o = pair_point(c[1]);
    const double l1 = as_double(c[2]);
    const double l2 = as_double(c[3]);
    const double angle_deg = as_double(c[4]);
    const std::size_t steps = rotation_steps(c[5]);
    return to_array(camcore::dual_arm_trace(std::move(c1), o, l1, l2, angle_deg, steps));
}

void register_conjugate(py::module_& m) {
    def_op(m, "solve_conjugate_curve",
           {arg("c1_points"), arg("O_coords"), arg("angle_deg"), arg("num_steps", py::int_(360)),
            arg("dist_threshold_ratio", py::float_(2.0))},
           solve_conjugate_curve, Wrap::No);
    def_op(m, "solve_dual_arm_conjugate_trace",
           {arg("c1_points"), arg("O_coords"), arg("L1"), arg("L2"), arg("angle_deg"), arg("num_steps", py::int_(360))},
           solve_dual_arm_conjugate_trace, Wrap::No);
}

}  // namespace

CAMGRIND_REGISTER(function, 71, register_conjugate);
