/*
 * Bridges the core and the Python host. Printing goes through the host's builtins.print, and a
 * per-thread set in the thread state dict lets print_note skip texts already printed while a
 * NoteRun is open. A NoteRun must be constructed before the print_note calls that should be
 * deduplicated, and its destructor puts the outer run's set back. The number, comparison, text and
 * count helpers call the C API directly and turn any pending Python error into error_already_set.
 * strip_line_starts switches on the string's storage kind so that the core works on the raw code
 * units.
 */
#include "host.hpp"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "camcore/line_strip.hpp"
#include "camcore/numfmt.hpp"
#include "camcore/textfields.hpp"

namespace camgrind::bind {

void print_line(const std::string& text) { py::module_::import("builtins").attr("print")(py::str(text)); }

void print_line(py::handle text) { py::module_::import("builtins").attr("print")(text); }

namespace {

// The key of the open run's record (a set of the texts printed) in the thread's state dict.
constexpr const char* kNoteRunKey = "camgrind.printed_notes";

py::dict thread_dict() {
    PyObject* d = PyThreadState_GetDict();
    // PyThreadState_GetDict gives null when no thread state is current, and then there is nowhere
    // to keep the record.
    if (!d) throw std::runtime_error("no thread state to record printed notes in");
    // The dict is borrowed from the thread state, so a new reference is taken rather than stolen.
    return py::reinterpret_borrow<py::dict>(d);
}

}  // namespace

void print_note(const std::string& text) {
    py::dict state = thread_dict();
    // Outside a NoteRun every note is printed, repeats included.
    if (!state.contains(kNoteRunKey)) return print_line(text);
    py::object printed = state[kNoteRunKey];
    py::str line(text);
    // Membership uses str equality, so a note whose text matches one already printed in this run
    // is dropped.
    if (printed.contains(line)) return;
    // The text is printed before it is recorded, so if print raises, the text stays unrecorded and
    // a later call prints it again.
    print_line(line);
    printed.attr("add")(line);
}

NoteRun::NoteRun() {
    py::dict state = thread_dict();
    // A nested run keeps the outer run's set so the destructor can restore it, and the fresh empty
    // set replaces it either way.
    if (state.contains(kNoteRunKey)) previous_ = state[kNoteRunKey];
    state[kNoteRunKey] = py::set();
}

NoteRun::~NoteRun() {
    // Runs while an error may be propagating: the error is kept aside while the record is put back.
    PyObject *type, *value, *trace;
    // PyErr_Fetch clears the error indicator, so the dict calls below run as if no error were set.
    PyErr_Fetch(&type, &value, &trace);
    if (PyObject* d = PyThreadState_GetDict()) {
        // With an outer run, its set is restored; otherwise the key is removed, and a failed
        // delete is cleared so its error does not mix with the fetched one.
        if (previous_)
            PyDict_SetItemString(d, kNoteRunKey, previous_.ptr());
        else if (PyDict_DelItemString(d, kNoteRunKey) != 0)
            PyErr_Clear();
    }
    // Reinstates the fetched error, or none, and hands back the references that PyErr_Fetch gave.
    PyErr_Restore(type, value, trace);
}

std::string py_format(py::handle value, const char* format_spec) {
    // PyObject_Format returns a new reference or null, so the result is stolen and then checked.
    py::str s = py::reinterpret_steal<py::str>(PyObject_Format(value.ptr(), py::str(format_spec).ptr()));
    if (!s) throw py::error_already_set();
    return s;
}

std::string py_str(py::handle value) { return py::str(value); }

double as_double(py::handle v) {
    const double d = PyFloat_AsDouble(v.ptr());
    // -1.0 is both a valid result and the failure sign, so PyErr_Occurred tells them apart:
    // float("-1") gives -1.0 with no error.
    if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return d;
}

namespace {
bool compare(py::handle a, py::handle b, int op) {
    const int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}
}  // namespace

bool py_eq(py::handle a, py::handle b) { return compare(a, b, Py_EQ); }
bool py_lt(py::handle a, py::handle b) { return compare(a, b, Py_LT); }
bool py_le(py::handle a, py::handle b) { return compare(a, b, Py_LE); }
bool py_gt(py::handle a, py::handle b) { return compare(a, b, Py_GT); }
bool py_ge(py::handle a, py::handle b) { return compare(a, b, Py_GE); }

bool py_truth(py::handle v) {
    int r = PyObject_IsTrue(v.ptr());
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

py::object builtin(const char* name) { return py::module_::import("builtins").attr(name); }

namespace {

template <class Unit>
PyObject* stripped_text(int kind, const void* data, std::size_t n, bool& at_line_start) {
    std::vector<Unit> kept;
    kept.reserve(n);
    camcore::strip_line_starts(static_cast<const Unit*>(data), n, at_line_start, kept);
    return PyUnicode_FromKindAndData(kind, kept.data(), static_cast<Py_ssize_t>(kept.size()));
}

}  // namespace

py::str strip_line_starts(py::handle text, bool& at_line_start) {
    PyObject* raw = text.ptr();
    // The length counts code points, which equal code units in every storage kind.
    const auto n = static_cast<std::size_t>(PyUnicode_GET_LENGTH(raw));
    const int kind = PyUnicode_KIND(raw);
    const void* data = PyUnicode_DATA(raw);
    // These are the three kinds of a compact str; anything not 1- or 2-byte is read as UCS4.
    PyObject* stripped = kind == PyUnicode_1BYTE_KIND   ? stripped_text<Py_UCS1>(kind, data, n, at_line_start)
                         : kind == PyUnicode_2BYTE_KIND ? stripped_text<Py_UCS2>(kind, data, n, at_line_start)
                                                        : stripped_text<Py_UCS4>(kind, data, n, at_line_start);
    if (stripped == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(stripped);
}

py::str strip_line_starts(py::handle text) {
    // A whole text begins a line, so the flag starts true and its final value is dropped.
    bool at_line_start = true;
    return strip_line_starts(text, at_line_start);
}

void require_finite_real(py::handle value, const std::string& where, const std::string& what) {
    auto refuse = [&]() {
        throw py::value_error(where + ": " + what + " " + py_str(value) + " is not a finite real number");
    };
    // PyLong_Check also covers bool, a subclass of int, and ints have no NaN or infinity.
    if (PyLong_Check(value.ptr())) return;  // ints and bools are finite
    if (PyFloat_Check(value.ptr())) {
        // A float subclass such as numpy's float64 is caught here as well, so a NaN float64 is
        // refused.
        if (!std::isfinite(PyFloat_AS_DOUBLE(value.ptr()))) refuse();
        return;
    }
    py::module_ numbers = py::module_::import("numbers");
    // A complex value such as 1+2j is refused even when both of its parts are finite.
    if (py::isinstance(value, numbers.attr("Complex")) && !py::isinstance(value, numbers.attr("Real"))) refuse();
    if (py::hasattr(value, "is_finite")) {  // a Decimal
        if (!py_truth(value.attr("is_finite")())) refuse();
        return;
    }
    // Other reals, such as a Fraction, are checked through float(); anything else passes and is
    // left to its later conversion.
    if (py::isinstance(value, numbers.attr("Real"))) {
        if (!std::isfinite(as_double(value))) refuse();
    }
}

std::size_t row_count(py::handle count, long long less, const std::string& what) {
    // PyNumber_Index accepts ints and objects with __index__ and raises TypeError for floats, so
    // 3.0 is refused.
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(count.ptr()));
    if (!index) throw py::error_already_set();
    // The subtraction is done on Python ints, so a huge count cannot overflow before the checks.
    // For example, count 5 less 1 gives 4 rows.
    py::object rows = index - py::int_(less);
    if (rows < py::int_(0))
        throw py::value_error("Number of samples, " + std::string(py::str(rows)) + ", must be non-negative.");
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(rows.ptr(), &overflow);
    // On overflow the call returns -1 with no error set, so only a pending error is raised here
    // and the flag is tested next.
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0) throw py::value_error(what + " " + std::string(py::str(rows)) + " is too large");
    // The core applies its own upper limit to the count and names `what` in its error.
    return camcore::checked_count(static_cast<double>(v), what);
}

std::string_view utf8_view(py::handle text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (data == nullptr) throw py::error_already_set();
    return {data, static_cast<std::size_t>(size)};
}

bool text_to_float(std::string_view text, double& out) {
    // Plain decimals are parsed natively, and only other spellings reach the runtime.
    if (camcore::parse_plain_decimal(text, out)) return true;
    py::str value_text(text.data(), text.size());
    // PyFloat_FromString applies the runtime's float() rules to a str and returns a new reference
    // or null.
    PyObject* value = PyFloat_FromString(value_text.ptr());
    if (value == nullptr) {
        // Only a ValueError means the text is not a number; any other error, such as MemoryError,
        // propagates.
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw py::error_already_set();
        PyErr_Clear();
        return false;
    }
    out = PyFloat_AS_DOUBLE(value);
    Py_DECREF(value);
    return true;
}

py::object mod_360(py::handle angle) {
    // Python's % takes the divisor's sign: -90 % 360 is 270, -90.5 % 360 is 269.5, and a float
    // stays a float.
    PyObject* r = PyNumber_Remainder(angle.ptr(), py::int_(360).ptr());
    if (r == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(r);
}

namespace {
// numpy's float64 type, looked up once; the module is never unloaded.
bool is_float64(py::handle v) {
    // The reference is released into a static raw pointer, so the type stays alive across calls;
    // the first call imports numpy.
    static PyTypeObject* const type = reinterpret_cast<PyTypeObject*>(
        py::object(py::module_::import("numpy").attr("float64")).release().ptr());
    return Py_TYPE(v.ptr()) == type;
}
}  // namespace

camcore::nc::Number nc_number(py::handle v) {
    // Exact floats and float64 go to the core as doubles, while any other float subclass takes the
    // formatted path so its own __format__ decides.
    if (PyFloat_CheckExact(v.ptr()) || (PyFloat_Check(v.ptr()) && is_float64(v))) return PyFloat_AS_DOUBLE(v.ptr());
    // An int 3, for example, comes back as the host's own text "3.0000".
    return py_format(v, ".4f");
}

std::string four_decimals(py::handle v) { return nc_number(v).text(); }

}  // namespace camgrind::bind
