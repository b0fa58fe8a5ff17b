#include "host.hpp"

#include "camcore/numfmt.hpp"
#include "camcore/textfields.hpp"
#include "binder.hpp"

namespace camgrind::bind {

std::size_t row_count(py::handle count, long long less, const std::string& what) {
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(count.ptr()));
    if (!index) throw py::error_already_set();
    py::object rows = index - py::int_(less);
    if (rows < py::int_(0))
        throw py::value_error("Number of samples, " + std::string(py::str(rows)) + ", must be non-negative.");
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(rows.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0) throw py::value_error(what + " " + std::string(py::str(rows)) + " is too large");
    return camcore::checked_count(static_cast<double>(v), what);
}

std::string_view utf8_view(py::handle text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    return {data, static_cast<std::size_t>(size)};
}

bool text_to_float(std::string_view text, double& out) {
    if (camcore::parse_plain_decimal(text, out)) return true;
    py::str value_text(text.data(), text.size());
    PyObject* value = PyFloat_FromString(value_text.ptr());
    if (value == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw py::error_already_set();
        PyErr_Clear();
        return false;
    }
    out = PyFloat_AS_DOUBLE(value);
    Py_DECREF(value);
    return true;
}

py::object mod_360(py::handle angle) {
    PyObject* r = PyNumber_Remainder(angle.ptr(), py::int_(360).ptr());
    if (r == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(r);
}

namespace {
// numpy's float64 type, looked up once; the module is never unloaded.
bool is_float64(py::handle v) {
    static PyTypeObject* const type = reinterpret_cast<PyTypeObject*>(
        py::object(py::module_::import("numpy").attr("float64")).release().ptr());
    return Py_TYPE(v.ptr()) == type;
}
}  // namespace

camcore::nc::Number nc_number(py::handle v) {
    if (PyFloat_CheckExact(v.ptr()) || (PyFloat_Check(v.ptr()) && is_float64(v))) return PyFloat_AS_DOUBLE(v.ptr());
    return py_format(v, ".4f");
}

std::string four_decimals(py::handle v) { return nc_number(v).text(); }

}  // namespace camgrind::bind
