#include "host.hpp"

#include <cerrno>
#include <stdexcept>

#include "camcore/numfmt.hpp"
#include "camcore/textfields.hpp"

namespace camgrind::bind {

void print_line(const std::string& text) {
    py::module_::import("builtins").attr("print")(py::str(text));
}

void print_line(py::handle text) { py::module_::import("builtins").attr("print")(text); }

std::string py_format(py::handle value, const char* format_spec) {
    py::str s = py::reinterpret_steal<py::str>(PyObject_Format(value.ptr(), py::str(format_spec).ptr()));
    if (!s) throw py::error_already_set();
    return s;
}

std::string py_str(py::handle value) { return py::str(value); }

double as_double(py::handle v) {
    const double d = PyFloat_AsDouble(v.ptr());
    if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return d;
}

bool py_eq(py::handle a, py::handle b) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ);
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

bool py_truth(py::handle v) {
    int r = PyObject_IsTrue(v.ptr());
    if (r < 0) throw py::error_already_set();
    return r == 1;
}

py::object builtin(const char* name) { return py::module_::import("builtins").attr(name); }

namespace {
// Runs `use(f)` on an open file object and closes it afterwards, also when `use` throws.
template <class F>
void with_file(py::object f, F&& use) {
    try {
        use(f);
    } catch (...) {
        f.attr("close")();
        throw;
    }
    f.attr("close")();
}
}  // namespace

void write_text_file(py::handle path, py::handle mode, py::handle text, py::handle encoding) {
    with_file(builtin("open")(path, mode, py::arg("encoding") = encoding),
              [&](py::object& f) { f.attr("write")(text); });
}

py::list read_text_lines(py::handle path, const char* encoding) {
    py::list lines;
    with_file(builtin("open")(path, "r", py::arg("encoding") = encoding),
              [&](py::object& f) { lines = f.attr("readlines")(); });
    return lines;
}

py::str read_text(py::handle path, const char* encoding) {
    py::str text;
    with_file(builtin("open")(path, "r", py::arg("encoding") = encoding),
              [&](py::object& f) { text = f.attr("read")(); });
    return text;
}

FileReplacement::FileReplacement(py::handle target) {
    py::module_ os = py::module_::import("os");
    target_ = os.attr("fspath")(target);
    py::object directory = os.attr("path").attr("dirname")(os.attr("path").attr("abspath")(target_));
    py::object base = os.attr("path").attr("basename")(target_);
    py::tuple made = py::module_::import("tempfile")
                         .attr("mkstemp")(py::arg("prefix") = py::str(".") + py::str(base) + py::str("."),
                                          py::arg("suffix") = ".tmp", py::arg("dir") = directory);
    fd_ = made[0];
    tmp_ = made[1];
}

FileReplacement::~FileReplacement() {
    if (committed_) return;
    // Leave nothing behind but the untouched target; an error in flight goes on as it was.
    py::error_scope keep;
    try {
        py::module_ os = py::module_::import("os");
        if (fd_) os.attr("close")(fd_);
        if (py_truth(os.attr("path").attr("exists")(tmp_))) os.attr("unlink")(tmp_);
    } catch (const std::exception&) {  // the error already set included
    }
}

void FileReplacement::write_text(const std::vector<py::object>& pieces, const char* encoding) {
    if (!fd_) throw std::logic_error("the temporary file was written before");
    py::object enc = encoding != nullptr ? py::object(py::str(encoding)) : py::object(py::none());
    py::object f = py::module_::import("os").attr("fdopen")(fd_, "w", py::arg("encoding") = enc);
    fd_ = py::object();  // the file object owns the descriptor now
    with_file(f, [&](py::object& file) {
        for (const py::object& piece : pieces) file.attr("write")(piece);
    });
}

void FileReplacement::commit() {
    py::module_ os = py::module_::import("os");
    if (fd_) {
        os.attr("close")(fd_);
        fd_ = py::object();
    }
    // mkstemp makes the file private; keep the target's own mode, or the usual default.
    int mode;
    if (py_truth(os.attr("path").attr("exists")(target_))) {
        mode = py::module_::import("stat").attr("S_IMODE")(os.attr("stat")(target_).attr("st_mode")).cast<int>();
    } else {
        int mask = os.attr("umask")(0).cast<int>();
        os.attr("umask")(mask);
        mode = 0666 & ~mask;
    }
    os.attr("chmod")(tmp_, mode);
    os.attr("replace")(tmp_, target_);
    committed_ = true;
}

void replace_file_text(py::handle path, py::handle text, const char* encoding) {
    FileReplacement out(path);
    out.write_text({py::reinterpret_borrow<py::object>(text)}, encoding);
    out.commit();
}

void replace_files(const std::vector<std::pair<py::object, py::object>>& copies, py::handle copy) {
    py::module_ os = py::module_::import("os");
    py::object path = os.attr("path");
    py::module_ tempfile = py::module_::import("tempfile");
    std::vector<py::object> temporaries;  // null once renamed
    std::vector<py::object> targets;
    try {
        for (const auto& [source, destination] : copies) {
            py::object target = os.attr("fspath")(destination);
            if (py_truth(path.attr("islink")(target))) target = path.attr("realpath")(target);
            if (py_truth(path.attr("isdir")(target))) {
                // Found now, before anything is renamed: os.replace would refuse it half-way.
                py::object err = builtin("IsADirectoryError")(EISDIR, os.attr("strerror")(EISDIR), target);
                PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(err.ptr())), err.ptr());
                throw py::error_already_set();
            }
            py::object base = path.attr("basename")(target);
            py::tuple made = tempfile.attr("mkstemp")(
                py::arg("prefix") = py::str(".") + py::str(base) + py::str("."), py::arg("suffix") = ".tmp",
                py::arg("dir") = path.attr("dirname")(path.attr("abspath")(target)));
            os.attr("close")(made[0]);
            temporaries.push_back(made[1]);
            copy(source, made[1]);
            targets.push_back(target);
        }
        for (std::size_t i = 0; i < targets.size(); ++i) {
            os.attr("replace")(temporaries[i], targets[i]);
            temporaries[i] = py::object();
        }
    } catch (...) {
        for (const py::object& tmp : temporaries) {
            if (!tmp) continue;
            try {
                if (py_truth(path.attr("lexists")(tmp))) os.attr("unlink")(tmp);
            } catch (py::error_already_set&) {
            }
        }
        throw;
    }
}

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
