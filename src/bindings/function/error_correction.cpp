// Correction of a closed contour by an error data file: the file reader, the closed spline
// resampling, normals, the error picked for an angle, and the chain of the four. The text rules
// (strip, split, float) are the runtime's own; scipy fits the spline; the rest is native.
#include "arrays.hpp"
#include "binder.hpp"
#include "files.hpp"
#include "own_attribute.hpp"
#include "unpack.hpp"

#include "camcore/error_correction.hpp"
#include "camcore/numeric.hpp"
#include "camcore/offset.hpp"

#include <cstddef>
#include <optional>

namespace py = pybind11;
using namespace camgrind::bind;
using camcore::Point;

namespace {

// ---------------------------------------------------------------- the error data file

// Texts made once and kept for the life of the process.
struct Names {
    PyObject* keys[4];  // of a record, in their order
};

PyObject* interned(const char* text) {
    PyObject* s = PyUnicode_InternFromString(text);
    if (s == nullptr) throw py::error_already_set();
    return s;
}

const Names& names() {
    static const Names n = {
        {interned("start_angle"), interned("end_angle"), interned("start_error"), interned("end_error")}};
    return n;
}

// The host's part of the scan: the runtime's float() and repr() of a field, its print, and the
// truth of the caller's is_clockwise.
class FileHost final : public camcore::ErrorFileHost {
public:
    explicit FileHost(py::handle is_clockwise) : is_clockwise_(is_clockwise) {}

    bool to_float(std::string_view field, double& value, std::string& failure) override {
        PyObject* v = PyFloat_FromString(py::str(field.data(), field.size()).ptr());
        if (v == nullptr) {
            py::error_already_set e;
            if (!e.matches(PyExc_ValueError)) throw e;
            failure = py_str(e.value());
            return false;
        }
        value = PyFloat_AS_DOUBLE(v);
        Py_DECREF(v);
        return true;
    }
    std::string repr(std::string_view field) override { return py_str(py::repr(py::str(field.data(), field.size()))); }
    void warn(const std::string& text) override { print_line(text); }
    bool clockwise() override { return py_truth(is_clockwise_); }

private:
    py::handle is_clockwise_;
};

py::object parse_error_file(Call& c) {
    py::object path = c.attr("os").attr("fspath")(c[0]);  // a descriptor number is no path
    FileHost host(c[1]);
    py::list text_lines = read_text_lines(path, nullptr);  // the platform's default encoding
    std::vector<std::string_view> lines;
    for (py::handle line : text_lines) lines.push_back(utf8_view(line));

    py::list result;
    for (const camcore::ErrorRange& r : camcore::scan_error_file(lines, host)) {
        const Names& n = names();
        py::dict record;
        record[py::handle(n.keys[0])] = py::float_(r.start_angle);
        record[py::handle(n.keys[1])] = py::float_(r.end_angle);
        record[py::handle(n.keys[2])] = py::float_(r.start_error);
        record[py::handle(n.keys[3])] = py::float_(r.end_error);
        result.append(record);
    }
    return std::move(result);
}

// ---------------------------------------------------------------- the records of error_data

// A failed lookup or conversion of a record value, raised when the value is first needed.
struct RecordFailure {
    py::object error;
};

// The records of `error_data`, read once. Each value is fetched by name up front; a value that
// is missing or not a number fails only when the choice of an error comes to it, as a lookup at
// that moment would.
class RecordTable {
public:
    explicit RecordTable(py::handle error_data) {
        for (py::handle record : error_data) {
            for (PyObject* key : names().keys) {
                Field f;
                PyObject* v = PyObject_GetItem(record.ptr(), key);
                if (v == nullptr) {
                    f.missing = fetch_error();
                } else {
                    f.object = py::reinterpret_steal<py::object>(v);
                    f.value = PyFloat_AsDouble(v);
                    if (f.value == -1.0 && PyErr_Occurred()) f.not_a_number = fetch_error();
                }
                if (f.missing || f.not_a_number) complete_ = false;
                fields_.push_back(std::move(f));
            }
        }
    }

    std::size_t size() const { return fields_.size() / 4; }
    // True when every value is there and is a number.
    bool complete() const { return complete_; }
    std::vector<camcore::ErrorRange> ranges() const {
        std::vector<camcore::ErrorRange> r(size());
        for (std::size_t k = 0; k < r.size(); ++k)
            r[k] = {fields_[4 * k].value, fields_[4 * k + 1].value, fields_[4 * k + 2].value, fields_[4 * k + 3].value};
        return r;
    }
    double start_angle(std::size_t k) const { return number(k, 0); }
    double end_angle(std::size_t k) const { return number(k, 1); }
    double start_error(std::size_t k) const { return number(k, 2); }
    double end_error(std::size_t k) const { return number(k, 3); }
    void touch_start_error(std::size_t k) const { present(k, 2); }
    void touch_end_error(std::size_t k) const { present(k, 3); }

    // The stored object of a picked error value.
    const py::object& object(std::size_t k, std::size_t f) const { return fields_[4 * k + f].object; }

    // The error a pick stands for, as a number.
    double value_of(const camcore::ErrorPick& pick) const {
        switch (pick.kind) {
            case camcore::ErrorPick::Kind::None: return 0.0;
            case camcore::ErrorPick::Kind::Interpolated: return pick.value;
            case camcore::ErrorPick::Kind::StartError: return number(pick.record, 2);
            case camcore::ErrorPick::Kind::EndError: return number(pick.record, 3);
        }
        return 0.0;
    }

private:
    struct Field {
        py::object object;
        double value = 0.0;
        py::object missing;       // the lookup's error
        py::object not_a_number;  // the conversion's error
    };

    static py::object fetch_error() {
        py::error_already_set e;
        if (!e.matches(PyExc_Exception)) throw e;
        return e.value();
    }

    void present(std::size_t k, std::size_t f) const {
        const Field& x = fields_[4 * k + f];
        if (x.missing) throw RecordFailure{x.missing};
    }

    double number(std::size_t k, std::size_t f) const {
        const Field& x = fields_[4 * k + f];
        if (x.missing) throw RecordFailure{x.missing};
        if (x.not_a_number) throw RecordFailure{x.not_a_number};
        return x.value;
    }

    std::vector<Field> fields_;
    bool complete_ = true;
};

[[noreturn]] void raise_again(const py::object& error) {
    PyObject* tb = PyException_GetTraceback(error.ptr());
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr()))), error.inc_ref().ptr(), tb);
    throw py::error_already_set();
}

py::object get_error_at_angle(Call& c) {
    const double angle = as_double(c[0]);
    camcore::ErrorPick pick;
    try {
        RecordTable table(c[1]);
        pick = camcore::pick_error(angle, table);
        switch (pick.kind) {
            case camcore::ErrorPick::Kind::None: return py::int_(0);
            case camcore::ErrorPick::Kind::Interpolated: return py::float_(pick.value);
            case camcore::ErrorPick::Kind::StartError: return table.object(pick.record, 2);
            case camcore::ErrorPick::Kind::EndError: return table.object(pick.record, 3);
        }
    } catch (const RecordFailure& f) {
        raise_again(f.error);
    }
    return py::int_(0);
}

// ---------------------------------------------------------------- curves

// The operations as the module defined them; a caller may replace them in the namespace.
OwnAttribute own_calculate_normals;
OwnAttribute own_get_error_at_angle;

// An N x 2 array of real numbers.
py::array curve_array(py::handle obj, const char* what) {
    py::array a = two_dim_array(obj, what);
    require_real(a, what);
    if (a.shape(1) != 2)
        throw py::value_error(std::string(what) + " must have two columns (x, y), got " + std::to_string(a.shape(1)));
    return a;
}

py::object fit_smooth_curve(Call& c) {
    py::array a = two_dim_array(c[0], "points");
    require_real(a, "points");
    std::vector<Point> pts = xy_columns(a);
    // The periodic fit overwrites the last row with the first when they differ: close the
    // contour first, so that every given point is passed through.
    if (!pts.empty()) camcore::close_path(pts);
    camcore::check_periodic_chord_parameter(camcore::span_of(pts));

    py::tuple fit = c.attr("splprep")(split_columns(camcore::span_of(pts)).as_list(), py::arg("s") = c[1],
                                      py::arg("per") = true);
    constexpr std::size_t m = 360;
    py::object out = c.attr("splev")(float_array(camcore::linspace(0.0, 1.0, m)), fit[0]);
    F64Array xs = py::object(out[py::int_(0)]), ys = py::object(out[py::int_(1)]);
    if (xs.size() != static_cast<py::ssize_t>(m) || ys.size() != static_cast<py::ssize_t>(m))
        throw py::value_error("the spline returned an unexpected number of values");
    return zip_columns(xs.data(), ys.data(), m);
}

py::object calculate_normals(Call& c) {
    py::array a = curve_array(py::module_::import("numpy").attr("asarray")(c[0]), "curve_points");
    std::vector<Point> pts = xy_columns(a);
    return to_array(camcore::cyclic_left_normals(camcore::span_of(pts)));
}

// Normals from the module's calculate_normals: native while it is the module's own.
std::vector<Point> normals_for(const Call& c, const py::object& curve_points, camcore::PointSpan pts) {
    py::object fn = c.attr("calculate_normals");
    if (own_calculate_normals.is_own(fn)) return camcore::cyclic_left_normals(pts);
    F64Array normals = fn(curve_points);
    if (normals.ndim() != 2 || normals.shape(0) != static_cast<py::ssize_t>(pts.size) || normals.shape(1) != 2)
        throw py::value_error("calculate_normals must give one (x, y) row per curve point");
    camcore::PointSpan s = span_of(normals);
    return std::vector<Point>(s.begin(), s.end());
}

// Errors from the module's get_error_at_angle, one per angle: native while it is the module's
// own (its failures carry its name, as a call would), else called per point.
std::vector<double> errors_for(const Call& c, const py::object& error_data, const std::vector<double>& angles) {
    std::vector<double> errors(angles.size());
    if (angles.empty()) return errors;
    py::object fn = c.attr("get_error_at_angle");
    if (!own_get_error_at_angle.is_own(fn)) {
        for (std::size_t i = 0; i < angles.size(); ++i) errors[i] = as_double(fn(py::float_(angles[i]), error_data));
        return errors;
    }
    std::optional<RecordTable> table;
    try {
        table.emplace(error_data);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        raise_wrapped("get_error_at_angle", e.value());
    }
    if (table->complete()) {
        const camcore::ErrorRanges ranges(table->ranges());
        for (std::size_t i = 0; i < angles.size(); ++i) {
            camcore::poll_every(i);
            errors[i] = ranges.value(ranges.pick(angles[i]));
        }
        return errors;
    }
    for (std::size_t i = 0; i < angles.size(); ++i) {
        camcore::poll_every(i);
        camcore::ErrorPick pick;
        try {
            pick = camcore::pick_error(angles[i], *table);
        } catch (const RecordFailure& f) {
            raise_wrapped("get_error_at_angle", f.error);
        }
        try {
            errors[i] = table->value_of(pick);  // a stored value that is no number fails here
        } catch (const RecordFailure& f) {
            raise_again(f.error);
        }
    }
    return errors;
}

py::object apply_errors_to_curve(Call& c) {
    py::object curve_points = c[0], error_data = c[1];
    py::array a = curve_array(curve_points, "curve_points");
    std::vector<Point> pts = xy_columns(a);
    const camcore::PointSpan span = camcore::span_of(pts);

    std::vector<double> angles(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) angles[i] = camcore::polar_angle_0_360(pts[i].x, pts[i].y);
    std::vector<Point> normals = normals_for(c, curve_points, span);
    std::vector<double> errors = errors_for(c, error_data, angles);

    py::object corrected = to_array(camcore::move_along_normals(span, errors, camcore::span_of(normals)));
    // Floating input keeps its type; integer and boolean input would lose every correction.
    if (a.dtype().kind() == 'f' && !a.dtype().is(py::dtype::of<double>()))
        corrected = corrected.attr("astype")(a.dtype());

    return py::make_tuple(corrected, zip_columns(angles.data(), errors.data(), pts.size()));
}

py::object process_curve_with_errors(Call& c) {
    py::object smooth = c.attr("fit_smooth_curve")(c[0]);
    py::object error_data = c.attr("parse_error_file")(c[1], c[2]);
    py::tuple pair = unpack(c.attr("apply_errors_to_curve")(smooth, error_data), 2);
    return std::move(pair);
}

void register_error_correction(py::module_& m) {
    def_op(m, "parse_error_file", {arg("filename"), arg("is_clockwise", py::bool_(false))}, parse_error_file,
           Wrap::Yes);
    def_op(m, "fit_smooth_curve", {arg("points"), arg("s", py::int_(0))}, fit_smooth_curve, Wrap::Yes);
    def_op(m, "calculate_normals", {arg("curve_points")}, calculate_normals, Wrap::Yes);
    def_op(m, "get_error_at_angle", {arg("angle"), arg("error_data")}, get_error_at_angle, Wrap::Yes);
    def_op(m, "apply_errors_to_curve", {arg("curve_points"), arg("error_data")}, apply_errors_to_curve, Wrap::Yes);
    def_op(m, "process_curve_with_errors", {arg("points"), arg("error_file"), arg("is_clockwise", py::bool_(false))},
           process_curve_with_errors, Wrap::Yes);
    own_calculate_normals.record(m, "calculate_normals");
    own_get_error_at_angle.record(m, "get_error_at_angle");
}

}  // namespace

CAMGRIND_REGISTER(function, 70, register_error_correction);
