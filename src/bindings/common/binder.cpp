/*
 * Gives the compiled modules one way to define functions and report errors. A Signature binds
 * Python positional and keyword arguments to a fixed parameter list with defaults, using the
 * wording of the runtime's own compiled functions for mistakes. def_op wraps each body in a
 * closure: it binds the arguments, then runs the body directly or through run_wrapped with the
 * function's name. The raise helpers turn native or caught errors into new Python exceptions that
 * keep the caught one only as context. The file helpers close what they open on every path, and
 * replace_file_text swaps in a finished temporary file. init_module installs the Ctrl-C poll and
 * exception translator; register_all runs the functions collected per module, sorted by order and
 * then unit.
 */
#include "binder.hpp"

#include <algorithm>
#include <map>
#include <new>
#include <utility>

#include "camcore/errors.hpp"

namespace camgrind::bind {

// ---------------------------------------------------------------- parameters and binding

Param arg(const char* name) { return Param{name, py::object(), false}; }
// A null default marks a required parameter; any real object, None included, is a default.
Param arg(const char* name, py::object default_value) {
    return Param{name, std::move(default_value), false};
}
Param str_arg(const char* name) { return Param{name, py::object(), true}; }
Param str_arg(const char* name, py::object default_value) {
    return Param{name, std::move(default_value), true};
}

Signature::Signature(std::string op_name, std::vector<Param> params)
    : name_(std::move(op_name)), params_(std::move(params)) {
    // Counts every parameter without a default, wherever it stands in the list.
    for (const Param& p : params_)
        if (!p.default_value) ++n_required_;
}

// The error is set first, so pybind11 passes it on unchanged when error_already_set reaches it.
[[noreturn]] static void raise_type_error(const std::string& message) {
    PyErr_SetString(PyExc_TypeError, message.c_str());
    throw py::error_already_set();
}

void Signature::raise_argtuple(std::size_t found) const {
    // The wording of the runtime's compiled functions: "f() takes at least 1 positional
    // argument (0 given)"; "exactly" when nothing is optional.
    std::size_t n_max = params_.size();
    std::size_t expected;
    const char* more_or_less;
    // Too few gives "at least n_required"; otherwise "at most" all parameters. With (a, b=1, c=2),
    // 0 given reads "takes at least 1 positional argument (0 given)" and 4 given reads "at most 3
    // positional arguments (4 given)".
    if (found < n_required_) {
        expected = n_required_;
        more_or_less = "at least";
    } else {
        expected = n_max;
        more_or_less = "at most";
    }
    // When nothing is optional, both bounds are the same number and the word is "exactly".
    if (n_required_ == n_max) more_or_less = "exactly";
    raise_type_error(name_ + "() takes " + more_or_less + " " + std::to_string(expected) +
                     " positional argument" + (expected == 1 ? "" : "s") + " (" +
                     std::to_string(found) + " given)");
}

std::vector<py::object> Signature::bind(const py::args& args, const py::kwargs& kwargs) const {
    const std::size_t n_params = params_.size();
    const std::size_t n_args = args.size();
    // Too many positionals are refused before any keyword is looked at.
    if (n_args > n_params) raise_argtuple(n_args);

    std::vector<py::object> values(n_params);
    for (std::size_t i = 0; i < n_args; ++i) values[i] = args[i];

    // kwargs can be a null handle when the call had no keywords.
    const bool have_kwargs = kwargs && PyDict_GET_SIZE(kwargs.ptr()) > 0;
    std::size_t consumed = 0;
    // Each parameter after the positional ones comes from a keyword of its name, else from its
    // default.
    for (std::size_t i = n_args; i < n_params; ++i) {
        if (have_kwargs) {
            // A borrowed reference, or null when the name is absent.
            PyObject* v = PyDict_GetItemString(kwargs.ptr(), params_[i].name.c_str());
            if (v != nullptr) {
                values[i] = py::reinterpret_borrow<py::object>(v);
                ++consumed;
                continue;
            }
        }
        // A missing required parameter reports i as the given count. For (a, b) called as f(1),
        // that reads "takes exactly 2 positional arguments (1 given)". This happens before any
        // unknown keyword is reported.
        if (!params_[i].default_value) raise_argtuple(i);
        values[i] = params_[i].default_value;
    }

    // consumed counts only keywords matched to parameters after the positionals. A shortfall means
    // a keyword was unknown or repeated a parameter already filled by position.
    if (have_kwargs && consumed < static_cast<std::size_t>(PyDict_GET_SIZE(kwargs.ptr()))) {
        // Some keywords were not taken: find the first one in call order and say why.
        PyObject *key, *value;
        Py_ssize_t pos = 0;
        // Dict order is insertion order, which is call order here. Keys matching a later parameter
        // pass; the first bad key raises.
        while (PyDict_Next(kwargs.ptr(), &pos, &key, &value)) {
            if (!PyUnicode_Check(key)) raise_type_error(name_ + "() keywords must be strings");
            std::string k = py::reinterpret_borrow<py::str>(key);
            auto it = std::find_if(params_.begin(), params_.end(),
                                   [&](const Param& p) { return p.name == k; });
            if (it == params_.end())
                raise_type_error(name_ + "() got an unexpected keyword argument '" + k + "'");
            if (static_cast<std::size_t>(it - params_.begin()) < n_args)
                raise_type_error(name_ + "() got multiple values for keyword argument '" + k + "'");
        }
    }

    for (std::size_t i = 0; i < n_params; ++i) {
        if (!params_[i].exact_str) continue;
        // The exact check also covers defaults, and refuses subclasses of str.
        if (!PyUnicode_CheckExact(values[i].ptr()))
            raise_type_error("Argument '" + params_[i].name + "' has incorrect type (expected str, got " +
                             std::string(Py_TYPE(values[i].ptr())->tp_name) + ")");
    }
    return values;
}

void def_op(py::module_& m, const char* name, std::vector<Param> params, Body body, Wrap wrap,
            const char* doc) {
    // Shared so each copy of the closure points to the same signature.
    auto sig = std::make_shared<Signature>(name, std::move(params));
    // A plain handle, so the closure holds no reference to the module.
    py::handle module = m;  // modules are never unloaded
    auto fn = [sig, body = std::move(body), module, wrap](py::args args, py::kwargs kwargs) -> py::object {
        Call call{module, sig->bind(args, kwargs)};
        if (wrap == Wrap::No) return body(call);
        return run_wrapped(sig->name(), [&]() -> py::object { return body(call); }, wrap);
    };
    py::options options;
    // While this options object lives, pybind11 leaves its generated signature out of the
    // docstring; the setting returns to its former state when options goes out of scope.
    options.disable_function_signatures();
    if (doc != nullptr)
        m.def(name, std::move(fn), doc);
    else
        m.def(name, std::move(fn));
}

// ---------------------------------------------------------------- error wrapping

[[noreturn]] static void raise_in_place(PyObject* type, PyObject* message, py::handle caught) {
    // Makes type(message). The message reference is released on every path, whether the call works
    // or not.
    PyObject* exc = PyObject_CallOneArg(type, message);
    Py_DECREF(message);
    if (exc == nullptr) throw py::error_already_set();
    // The caught error stays only as the implicit context; the new error names no cause.
    PyException_SetContext(exc, caught.inc_ref().ptr());
    // Restore rather than SetObject: SetObject would replace the context with whatever
    // exception the host happens to be handling around this call.
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exc))), exc, nullptr);
    throw py::error_already_set();
}

void raise_wrapped(const std::string& name, py::handle caught, Wrap style) {
    // For function "f" and a caught ValueError("bad"), SameLine gives "Error in 'f': bad"; the
    // other style puts a line break and a space before "bad".
    py::str prefix("Error in '" + name + (style == Wrap::SameLine ? "': " : "': \n "));
    PyObject* text = PyObject_Str(caught.ptr());
    if (text == nullptr) throw py::error_already_set();
    PyObject* message = PyUnicode_Concat(prefix.ptr(), text);
    Py_DECREF(text);
    if (message == nullptr) throw py::error_already_set();
    raise_in_place(PyExc_RuntimeError, message, caught);
}

void raise_instead(py::handle type, const std::string& message, py::handle caught) {
    // release hands the string's reference to raise_in_place, which drops it.
    raise_in_place(type.ptr(), py::str(message).release().ptr(), caught);
}

static PyObject* exception_type(camcore::ErrorKind kind) {
    switch (kind) {
        case camcore::ErrorKind::Value: return PyExc_ValueError;
        case camcore::ErrorKind::Index: return PyExc_IndexError;
        case camcore::ErrorKind::ZeroDivision: return PyExc_ZeroDivisionError;
        case camcore::ErrorKind::Overflow: return PyExc_OverflowError;
        case camcore::ErrorKind::Memory: return PyExc_MemoryError;
        case camcore::ErrorKind::Type: return PyExc_TypeError;
        // There is no built-in type for this kind: null makes exception_object import
        // numpy.linalg.LinAlgError.
        case camcore::ErrorKind::LinAlg: return nullptr;
        case camcore::ErrorKind::Runtime: return PyExc_RuntimeError;
    }
    // Reached only for a value outside the listed kinds.
    return PyExc_RuntimeError;
}

py::object exception_object(const std::exception& e) {
    py::handle type = PyExc_RuntimeError;
    // Holds the imported type alive while the plain handle `type` refers to it.
    py::object linalg_error;
    if (auto* ce = dynamic_cast<const camcore::Error*>(&e)) {
        PyObject* t = exception_type(ce->kind());
        if (t == nullptr) {
            linalg_error = py::module_::import("numpy.linalg").attr("LinAlgError");
            type = linalg_error;
        } else {
            type = t;
        }
    } else if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        type = PyExc_MemoryError;
    }
    return type(py::str(e.what()));
}

void raise_unwrapped(const std::exception& e) {
    py::object exc = exception_object(e);
    // Restore sets the error with no traceback and without attaching the exception being handled
    // as context.
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr()))), exc.release().ptr(), nullptr);
    throw py::error_already_set();
}

// ---------------------------------------------------------------- output and texts

void print_line(const std::string& text) {
    py::module_::import("builtins").attr("print")(py::str(text));
}

std::string py_format(py::handle value, const char* format_spec) {
    // This is Python's format(value, spec). The result is a new reference, or null with the error
    // set.
    py::str s = py::reinterpret_steal<py::str>(PyObject_Format(value.ptr(), py::str(format_spec).ptr()));
    if (!s) throw py::error_already_set();
    return s;
}

std::string py_str(py::handle value) { return py::str(value); }

double as_double(py::handle v) {
    const double d = PyFloat_AsDouble(v.ptr());
    // -1.0 is also a real value, so it means an error only when one is set.
    if (d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return d;
}

bool py_eq(py::handle a, py::handle b) {
    // RichCompareBool treats an object as equal to itself, so the same NaN object compares equal.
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
    // close runs once on each path, and the exception from `use` is thrown on.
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
    // The mode is passed through, so the same helper writes or appends.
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

void replace_file_text(py::handle path, py::handle text, const char* encoding) {
    py::module_ os = py::module_::import("os");
    py::module_ tempfile = py::module_::import("tempfile");
    py::object target = os.attr("fspath")(path);
    py::object directory = os.attr("path").attr("dirname")(os.attr("path").attr("abspath")(target));
    py::object base = os.attr("path").attr("basename")(target);
    // The temporary file goes in the target's own directory, so os.replace stays on one
    // filesystem. For "a.txt" its name starts ".a.txt." and ends ".tmp".
    py::tuple made = tempfile.attr("mkstemp")(py::arg("prefix") = py::str(".") + py::str(base) + py::str("."),
                                              py::arg("suffix") = ".tmp", py::arg("dir") = directory);
    py::object fd = made[0];
    py::object tmp = made[1];
    try {
        py::object f;
        try {
            py::object enc = encoding != nullptr ? py::object(py::str(encoding)) : py::object(py::none());
            f = os.attr("fdopen")(fd, "w", py::arg("encoding") = enc);
        } catch (...) {
            // If fdopen fails, nothing owns the descriptor, so it is closed here. Once fdopen
            // succeeds, the file object owns it.
            os.attr("close")(fd);
            throw;
        }
        with_file(f, [&](py::object& file) { file.attr("write")(text); });
        // mkstemp makes the file private; keep the target's own mode, or the usual default.
        int mode;
        if (py_truth(os.attr("path").attr("exists")(target))) {
            // S_IMODE keeps only the permission bits of the existing target.
            mode = py::module_::import("stat").attr("S_IMODE")(os.attr("stat")(target).attr("st_mode")).cast<int>();
        } else {
            // umask can only be read by setting it, so the old mask is put back at once. A mask of
            // 022 gives 0644.
            int mask = os.attr("umask")(0).cast<int>();
            os.attr("umask")(mask);
            mode = 0666 & ~mask;
        }
        os.attr("chmod")(tmp, mode);
        // chmod runs before replace, so the target never appears with the temporary file's private
        // mode.
        os.attr("replace")(tmp, target);
    } catch (...) {
        // Leave nothing behind but the untouched target; the original error goes on.
        try {
            // Errors while removing the temporary file are dropped, so the first error is the one
            // that propagates.
            if (py_truth(os.attr("path").attr("exists")(tmp))) os.attr("unlink")(tmp);
        } catch (py::error_already_set&) {
        }
        throw;
    }
}

// ---------------------------------------------------------------- module set-up

static bool poll_signals() {
    // While holding the lock, a signal handler that raised leaves its error set, and the check
    // returns true.
    if (PyGILState_Check()) return PyErr_CheckSignals() != 0;
    // A native section that let go of the interpreter lock (its calling thread polls between
    // chunks of work): take the lock just for the check. A pending interrupt stays set on this
    // thread's state and is raised once the section ends.
    PyGILState_STATE state = PyGILState_Ensure();
    const bool interrupted = PyErr_CheckSignals() != 0;
    PyGILState_Release(state);
    return interrupted;
}

void init_module(py::module_& m) {
    (void)m;
    // camcore's long loops poll for Ctrl-C through this function.
    camcore::set_interrupt_poll(&poll_signals);
    // A local translator applies only to this module's functions. Exceptions it does not catch go
    // on to pybind11's other translators.
    py::register_local_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const camcore::Interrupted&) {
            // An error already set by the signal check, such as the handler's KeyboardInterrupt,
            // is kept.
            if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
        } catch (const camcore::Error& e) {
            py::object exc = exception_object(e);
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
        }
    });
}

namespace {
struct Entry {
    int order;
    std::string unit;
    RegisterFn fn;
};
std::map<std::string, std::vector<Entry>>& registry() {
    // A function-local static exists before its first use, so registrars in any unit can add to it
    // whatever the order of static start-up.
    static std::map<std::string, std::vector<Entry>> r;
    return r;
}
}  // namespace

Registrar::Registrar(const char* module, int order, const char* unit, RegisterFn fn) {
    // This only records the entry; nothing runs until register_all is called for the module.
    registry()[module].push_back(Entry{order, unit, fn});
}

void register_all(const char* module, py::module_& m) {
    auto it = registry().find(module);
    // A module with no registered entries gets nothing, and no error is raised.
    if (it == registry().end()) return;
    // Works on a copy, so the registry keeps its order. Entries with the same order run by unit
    // name: (1, "a"), (1, "b"), (2, "a").
    std::vector<Entry> entries = it->second;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.order != b.order ? a.order < b.order : a.unit < b.unit;
    });
    for (const Entry& e : entries) e.fn(m);
}

}  // namespace camgrind::bind
