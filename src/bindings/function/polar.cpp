// Polar and Cartesian conversion and point transforms about the origin, for library.function.
// Float64 data of the usual shapes goes straight to one native pass; anything else (other
// element types, unequal shapes, lists, subclasses, odd flags) is handed to numpy step by step,
// so that it broadcasts, promotes and fails exactly as numpy does.
#include "arrays.hpp"
#include "binder.hpp"

#include "camcore/polar.hpp"

#include <climits>

namespace py = pybind11;
using namespace camgrind::bind;
using camcore::PolarUnits;
using camcore::Values;

namespace {

// Element counts from which a native pass lets go of the interpreter lock while it runs.
constexpr std::size_t kReleaseFrom = 1u << 16;

// ---------------------------------------------------------------- numpy's types and numbers

PyTypeObject* ndarray_type() { return py::detail::npy_api::get().PyArray_Type_; }

PyObject* float64_type() {
    static PyObject* type = py::object(py::module_::import("numpy").attr("float64")).release().ptr();
    return type;
}

// numpy.float64(v), as numpy's reductions and 0-d operations return it.
py::object float64_scalar(double v) {
    py::float_ f(v);
    PyObject* s = PyObject_CallOneArg(float64_type(), f.ptr());
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(s);
}

bool is_exact_ndarray(py::handle obj) { return Py_TYPE(obj.ptr()) == ndarray_type(); }

// A host number that numpy takes as a float64 scalar: the runtime's float (numpy's float64 is
// one) or an int within int64 (bool included).
bool real_number(py::handle obj, double& out) {
    if (PyFloat_Check(obj.ptr())) {
        out = PyFloat_AS_DOUBLE(obj.ptr());
        return true;
    }
    if (PyLong_Check(obj.ptr())) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(obj.ptr(), &overflow);
        if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            return false;
        }
        out = static_cast<double>(v);
        return true;
    }
    return false;
}

// One input of an element-wise pass that numpy would compute on in float64 as it stands: a
// float64 array (kept as a C-contiguous native-order array) or a float scalar (the runtime's
// float, numpy's float64, or a 0-d float64 array).
struct Operand {
    F64Array array;
    double value = 0;
    bool scalar = false;

    Values values() const { return scalar ? Values{&value, true} : Values{array.data(), false}; }
    std::size_t size() const { return scalar ? 1 : static_cast<std::size_t>(array.size()); }
};

bool native_operand(py::handle obj, Operand& op) {
    if (PyFloat_CheckExact(obj.ptr()) || Py_TYPE(obj.ptr()) == reinterpret_cast<PyTypeObject*>(float64_type())) {
        op.value = PyFloat_AS_DOUBLE(obj.ptr());
        op.scalar = true;
        return true;
    }
    if (!is_exact_ndarray(obj)) return false;
    py::array a = py::reinterpret_borrow<py::array>(obj);
    if (a.dtype().kind() != 'f' || a.itemsize() != 8) return false;
    op.array = F64Array(a);
    if (a.ndim() == 0) {
        op.value = op.array.data()[0];
        op.scalar = true;
    }
    return true;
}

bool same_shape(const py::array& a, const py::array& b) {
    if (a.ndim() != b.ndim()) return false;
    for (py::ssize_t d = 0; d < a.ndim(); ++d)
        if (a.shape(d) != b.shape(d)) return false;
    return true;
}

// Runs a native pass, without the interpreter lock when it is long.
template <class F>
void native_pass(std::size_t n, F&& pass) {
    if (n >= kReleaseFrom) {
        py::gil_scoped_release release;
        pass();
    } else {
        pass();
    }
}

// ---------------------------------------------------------------- the runtime's operators

py::object checked(PyObject* result) {
    if (result == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}
py::object negative(py::handle a) { return checked(PyNumber_Negative(a.ptr())); }
py::object add(py::handle a, py::handle b) { return checked(PyNumber_Add(a.ptr(), b.ptr())); }
py::object multiply(py::handle a, py::handle b) { return checked(PyNumber_Multiply(a.ptr(), b.ptr())); }
py::object remainder(py::handle a, py::handle b) { return checked(PyNumber_Remainder(a.ptr(), b.ptr())); }

// ---------------------------------------------------------------- polar_to_cartesian

py::object polar_to_cartesian_numpy(const Call& c) {
    py::object np = c.attr("np");
    // An array from the start, so that every array-like (a plain list too) works with every flag.
    py::object angles = np.attr("asarray")(c[0]);
    if (py_truth(c[3])) angles = np.attr("radians")(angles);
    if (py_truth(c[2])) angles = negative(angles);
    py::object x = multiply(c[1], np.attr("cos")(angles));
    py::object y = multiply(c[1], np.attr("sin")(angles));
    return np.attr("column_stack")(py::make_tuple(x, y));
}

py::object polar_to_cartesian(Call& c) {
    Operand angles, radii;
    const bool native = native_operand(c[0], angles) && native_operand(c[1], radii) &&
                        (angles.scalar || angles.array.ndim() == 1) && (radii.scalar || radii.array.ndim() == 1) &&
                        (angles.scalar || radii.scalar || angles.size() == radii.size());
    if (!native) return polar_to_cartesian_numpy(c);
    PolarUnits units;
    units.use_degrees = py_truth(c[3]);
    units.clockwise = py_truth(c[2]);
    const std::size_t n = angles.scalar ? radii.size() : angles.size();
    py::array_t<double> out = new_points(n);
    camcore::Point* p = points_of(out);
    native_pass(n, [&] { camcore::polar_to_cartesian(angles.values(), radii.values(), n, units, p); });
    return std::move(out);
}

// ---------------------------------------------------------------- cartesian_to_polar

py::object cartesian_to_polar_numpy(const Call& c) {
    py::object np = c.attr("np");
    py::object x = np.attr("asarray")(c[0]);
    py::object y = np.attr("asarray")(c[1]);
    py::int_ two(2);
    py::object r = np.attr("sqrt")(add(checked(PyNumber_Power(x.ptr(), two.ptr(), Py_None)),
                                       checked(PyNumber_Power(y.ptr(), two.ptr(), Py_None))));
    py::object theta = np.attr("arctan2")(y, x);
    if (py_truth(c[3])) theta = negative(theta);
    theta = np.attr("mod")(theta, multiply(py::int_(2), np.attr("pi")));
    if (py_truth(c[2])) theta = np.attr("degrees")(theta);
    return py::make_tuple(theta, r);
}

py::object cartesian_to_polar(Call& c) {
    Operand x, y;
    const bool native = native_operand(c[0], x) && native_operand(c[1], y) &&
                        (x.scalar || y.scalar || same_shape(x.array, y.array));
    if (!native) return cartesian_to_polar_numpy(c);
    // Truth in the order the steps test them: clockwise first, then degrees.
    PolarUnits units;
    units.clockwise = py_truth(c[3]);
    units.use_degrees = py_truth(c[2]);
    if (x.scalar && y.scalar) {
        double theta = 0, r = 0;
        camcore::cartesian_to_polar(x.values(), y.values(), 1, units, &theta, &r);
        return py::make_tuple(float64_scalar(theta), float64_scalar(r));
    }
    const py::array& shaped = x.scalar ? y.array : x.array;
    const std::vector<py::ssize_t> shape(shaped.shape(), shaped.shape() + shaped.ndim());
    py::array_t<double> theta(shape), r(shape);
    const std::size_t n = static_cast<std::size_t>(shaped.size());
    double* t = theta.mutable_data();
    double* d = r.mutable_data();
    native_pass(n, [&] { camcore::cartesian_to_polar(x.values(), y.values(), n, units, t, d); });
    return py::make_tuple(std::move(theta), std::move(r));
}

// ---------------------------------------------------------------- complex values
//
// The point transforms refuse complex values as the other point operations do: a complex part
// is neither computed with (numpy would return complex points) nor dropped.

bool complex_kind(py::handle obj) {
    if (PyComplex_Check(obj.ptr())) return true;
    if (!py::hasattr(obj, "dtype")) return false;  // numpy's scalars and arrays
    py::object kind = obj.attr("dtype").attr("kind");
    return py_eq(kind, py::str("c"));
}

// A number of the caller's: a complex one is refused in the runtime's words for a number that
// must be real.
void refuse_complex_number(py::handle value) {
    if (complex_kind(value))
        throw py::type_error(std::string("must be real number, not ") + Py_TYPE(value.ptr())->tp_name);
}

// The caller's points as numpy takes them (an array, or a list of pairs made one): complex
// elements are refused as the other point operations refuse them.
py::object real_points(py::handle np, py::handle points) {
    py::object arr = py::reinterpret_borrow<py::object>(points);
    if (PyList_Check(points.ptr()) || PyTuple_Check(points.ptr())) arr = np.attr("asarray")(points);
    if (py::isinstance<py::array>(arr) && complex_kind(arr))
        require_real(py::reinterpret_borrow<py::array>(arr), "points");
    return arr;
}

// ---------------------------------------------------------------- rotate_and_translate

const char* const kBadOrder = "Invalid order parameter. Use 'rotate_first' or 'translate_first'.";

bool rotate_first_order(py::handle order) {
    if (py_eq(order, py::str("rotate_first"))) return true;
    if (py_eq(order, py::str("translate_first"))) return false;
    throw py::value_error(kBadOrder);
}

py::object rotate_and_translate_numpy(const Call& c) {
    py::object np = c.attr("np");
    refuse_complex_number(c[1]);
    py::object a = np.attr("radians")(c[1]);
    py::object cos_a = np.attr("cos")(a), sin_a = np.attr("sin")(a);
    py::object matrix = np.attr("array")(
        py::make_tuple(py::make_tuple(cos_a, negative(sin_a)), py::make_tuple(sin_a, cos_a)));
    refuse_complex_number(c[2]);
    py::object shift = np.attr("array")(py::make_tuple(py::int_(0), c[2]));
    const bool rotate_first = rotate_first_order(c[3]);
    py::object points = real_points(np, c[0]);
    if (rotate_first) return add(np.attr("dot")(points, matrix), shift);
    return np.attr("dot")(add(points, shift), matrix);
}

// The caller's points as an (n, 2) array of real numbers that numpy would multiply in float64.
bool native_points(py::handle points, py::handle np, py::array& out) {
    if (is_exact_ndarray(points)) {
        out = py::reinterpret_borrow<py::array>(points);
    } else if (PyList_Check(points.ptr()) || PyTuple_Check(points.ptr())) {
        out = np.attr("asarray")(points);
    } else {
        return false;
    }
    if (out.ndim() != 2 || out.shape(1) != 2) return false;
    const char kind = out.dtype().kind();
    return kind == 'b' || kind == 'i' || kind == 'u' || (kind == 'f' && out.itemsize() <= 8);
}

py::object rotate_and_translate(Call& c) {
    double angle = 0, shift = 0;
    if (!real_number(c[1], angle) || !real_number(c[2], shift)) return rotate_and_translate_numpy(c);
    const bool rotate_first = rotate_first_order(c[3]);
    py::array arr;
    if (!native_points(c[0], c.attr("np"), arr)) return rotate_and_translate_numpy(c);
    F64Array points(arr);
    const std::size_t n = static_cast<std::size_t>(points.shape(0));
    py::array_t<double> out = new_points(n);
    camcore::Point* p = points_of(out);
    const camcore::PointSpan span = span_of(points);
    native_pass(n, [&] { camcore::rotate_and_translate(span, angle, shift, rotate_first, p); });
    return std::move(out);
}

// ---------------------------------------------------------------- calculate_distances_and_angles

py::object distances_and_angles_numpy(const Call& c) {
    py::object np = c.attr("np");
    py::handle points = c[0];
    if (py::isinstance<py::array>(points) && complex_kind(points))
        require_real(py::reinterpret_borrow<py::array>(points), "points");
    py::object squares = checked(PyNumber_Power(points.ptr(), py::int_(2).ptr(), Py_None));
    py::object distances = np.attr("sqrt")(np.attr("sum")(squares, py::arg("axis") = 1));
    refuse_complex_number(c[1]);
    py::object differences = checked(PyNumber_Subtract(distances.ptr(), c[1].ptr()));
    py::object angles = np.attr("arctan2")(all_rows_column(points, 1), all_rows_column(points, 0));
    py::object degrees = np.attr("degrees")(angles);
    if (py_truth(c[2]))
        degrees = remainder(add(negative(degrees), py::int_(360)), py::int_(360));
    else
        degrees = remainder(add(degrees, py::int_(360)), py::int_(360));
    py::object result = np.attr("column_stack")(py::make_tuple(degrees, differences));
    py::object sorted = result[all_rows_column(result, 0).attr("argsort")(py::arg("kind") = "stable")];
    py::object imax = np.attr("argmax")(differences), imin = np.attr("argmin")(differences);
    return py::make_tuple(sorted, differences[imax], degrees[imax], differences[imin], degrees[imin]);
}

py::object calculate_distances_and_angles(Call& c) {
    double reference = 0;
    py::handle points = c[0];
    if (!is_exact_ndarray(points) || !real_number(c[1], reference)) return distances_and_angles_numpy(c);
    py::array arr = py::reinterpret_borrow<py::array>(points);
    if (arr.dtype().kind() != 'f' || arr.itemsize() != 8 || arr.ndim() != 2 || arr.shape(1) < 2 || arr.shape(0) < 1)
        return distances_and_angles_numpy(c);
    const bool clockwise = py_truth(c[2]);
    F64Array rows(arr);
    const std::size_t n = static_cast<std::size_t>(rows.shape(0)), cols = static_cast<std::size_t>(rows.shape(1));
    py::array_t<double> sorted = new_points(n);
    camcore::Point* out = points_of(sorted);
    camcore::DistanceExtremes t;
    native_pass(n, [&] { t = camcore::distances_and_angles(rows.data(), n, cols, reference, clockwise, out); });
    return py::make_tuple(std::move(sorted), float64_scalar(t.max_distance), float64_scalar(t.max_distance_angle),
                          float64_scalar(t.min_distance), float64_scalar(t.min_distance_angle));
}

void register_polar(py::module_& m) {
    def_op(m, "polar_to_cartesian",
           {arg("angles"), arg("radii"), arg("clockwise", py::bool_(false)), arg("use_degrees", py::bool_(false))},
           polar_to_cartesian, Wrap::SameLine);
    def_op(m, "cartesian_to_polar",
           {arg("x"), arg("y"), arg("use_degrees", py::bool_(false)), arg("clockwise", py::bool_(false))},
           cartesian_to_polar, Wrap::Yes);
    def_op(m, "rotate_and_translate",
           {arg("points"), arg("angle"), arg("translation_y", py::int_(0)), arg("order", py::str("rotate_first"))},
           rotate_and_translate, Wrap::Yes);
    def_op(m, "calculate_distances_and_angles",
           {arg("points"), arg("reference_length"), arg("clockwise", py::bool_(false))}, calculate_distances_and_angles,
           Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 60, register_polar);
