#include "binding.hpp"

#include <pybind11/eval.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "camcore/errors.hpp"
#include "own_attribute.hpp"

namespace camgrind::bind {

// ---------------------------------------------------------------- parameters and binding

Param arg(const char* name) { return Param{name, py::object(), false}; }
Param arg(const char* name, py::object default_value) { return Param{name, std::move(default_value), false}; }
Param str_arg(const char* name) { return Param{name, py::object(), true}; }
Param str_arg(const char* name, py::object default_value) { return Param{name, std::move(default_value), true}; }

Signature::Signature(std::string op_name, std::vector<Param> params)
    : name_(std::move(op_name)), params_(std::move(params)) {
    for (const Param& p : params_)
        if (!p.default_value) ++n_required_;
}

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
    if (found < n_required_) {
        expected = n_required_;
        more_or_less = "at least";
    } else {
        expected = n_max;
        more_or_less = "at most";
    }
    if (n_required_ == n_max) more_or_less = "exactly";
    raise_type_error(name_ + "() takes " + more_or_less + " " + std::to_string(expected) + " positional argument" +
                     (expected == 1 ? "" : "s") + " (" + std::to_string(found) + " given)");
}

std::vector<py::object> Signature::bind(const py::args& args, const py::kwargs& kwargs) const {
    const std::size_t n_params = params_.size();
    const std::size_t n_args = args.size();
    if (n_args > n_params) raise_argtuple(n_args);

    std::vector<py::object> values(n_params);
    for (std::size_t i = 0; i < n_args; ++i) values[i] = args[i];

    const bool have_kwargs = kwargs && PyDict_GET_SIZE(kwargs.ptr()) > 0;
    std::size_t consumed = 0;
    for (std::size_t i = n_args; i < n_params; ++i) {
        if (have_kwargs) {
            PyObject* v = PyDict_GetItemString(kwargs.ptr(), params_[i].name.c_str());
            if (v != nullptr) {
                values[i] = py::reinterpret_borrow<py::object>(v);
                ++consumed;
                continue;
            }
        }
        if (!params_[i].default_value) raise_argtuple(i);
        values[i] = params_[i].default_value;
    }

    if (have_kwargs && consumed < static_cast<std::size_t>(PyDict_GET_SIZE(kwargs.ptr()))) {
        // Some keywords were not taken: find the first one in call order and say why.
        PyObject *key, *value;
        Py_ssize_t pos = 0;
        while (PyDict_Next(kwargs.ptr(), &pos, &key, &value)) {
            if (!PyUnicode_Check(key)) raise_type_error(name_ + "() keywords must be strings");
            std::string k = py::reinterpret_borrow<py::str>(key);
            auto it = std::find_if(params_.begin(), params_.end(), [&](const Param& p) { return p.name == k; });
            if (it == params_.end()) raise_type_error(name_ + "() got an unexpected keyword argument '" + k + "'");
            if (static_cast<std::size_t>(it - params_.begin()) < n_args)
                raise_type_error(name_ + "() got multiple values for keyword argument '" + k + "'");
        }
    }

    for (std::size_t i = 0; i < n_params; ++i) {
        if (!params_[i].exact_str) continue;
        if (!PyUnicode_CheckExact(values[i].ptr()))
            raise_type_error("Argument '" + params_[i].name + "' has incorrect type (expected str, got " +
                             std::string(Py_TYPE(values[i].ptr())->tp_name) + ")");
    }
    return values;
}

namespace {

// True when `value` shows in a signature as the literal that makes it (None, booleans, numbers,
// texts and bytes, and tuples or lists of them); an array or a NaN has none and shows as "...".
bool has_literal(py::handle value) {
    PyObject* o = value.ptr();
    if (o == Py_None || PyBool_Check(o) || PyLong_CheckExact(o) || PyBytes_CheckExact(o) || PyUnicode_CheckExact(o))
        return true;
    if (PyFloat_CheckExact(o)) return std::isfinite(PyFloat_AS_DOUBLE(o));
    if (!PyTuple_CheckExact(o) && !PyList_CheckExact(o)) return false;
    for (py::handle item : py::reinterpret_borrow<py::sequence>(value))
        if (!has_literal(item)) return false;
    return true;
}

// The face every operation shows to Python: a plain function of the operation's own name in its
// module, which hands its arguments on to the native callable, with a signature object. help()
// then heads it with that name (pybind11's callables count as methods of its record type) and
// shows a default without a literal as "...", where a text signature could only give Ellipsis.
const char* const kFaceSource = R"(
import inspect


class NoLiteral:
    """The default of a parameter that has no literal (an array, a NaN): the doc text says what it is."""

    __slots__ = ()

    def __repr__(self):
        return "..."


NO_LITERAL = NoLiteral()
REQUIRED = inspect.Parameter.empty


def face(impl, name, module, doc, parameters):
    def operation(*args, **kwargs):
        return impl(*args, **kwargs)

    operation.__code__ = operation.__code__.replace(co_name=name, co_qualname=name, co_filename=f"<{module}>")
    operation.__name__ = operation.__qualname__ = name
    operation.__module__ = module
    operation.__doc__ = doc
    operation.__signature__ = inspect.Signature(
        [inspect.Parameter(p, inspect.Parameter.POSITIONAL_OR_KEYWORD, default=d) for p, d in parameters])
    return operation
)";

// The namespace of kFaceSource, made on first use; it lives as long as the process.
const py::dict& face_namespace() {
    static const py::dict* ns = [] {
        auto* d = new py::dict();
        (*d)["__builtins__"] = py::reinterpret_borrow<py::object>(PyEval_GetBuiltins());
        py::exec(kFaceSource, *d);
        return d;
    }();
    return *ns;
}

// The face of the native callable `impl` that binds `sig`, as an attribute of `module`.
py::object face(py::object impl, const Signature& sig, py::handle module, const std::string& doc) {
    const py::dict& ns = face_namespace();
    py::list parameters;
    for (const Param& p : sig.params()) {
        py::object shown = !p.default_value               ? ns["REQUIRED"]
                           : has_literal(p.default_value) ? p.default_value
                                                          : ns["NO_LITERAL"];
        parameters.append(py::make_tuple(p.name, shown));
    }
    py::object text = doc.empty() ? py::object(py::none()) : py::object(py::str(doc));
    return ns["face"](std::move(impl), sig.name(), module.attr("__name__"), text, parameters);
}

// The body of an operation behind the shared binder: *args and **kwargs bound to `sig`.
auto bound_body(py::handle module, std::shared_ptr<const Signature> sig, Body body, Wrap wrap) {
    return
        [sig = std::move(sig), body = std::move(body), module, wrap](py::args args, py::kwargs kwargs) -> py::object {
            Call call{module, sig->bind(args, kwargs), &sig->name()};
            if (wrap == Wrap::No) return body(call);
            if (wrap == Wrap::SameLine)
                return run_wrapped(*call.name, [&]() -> py::object { return body(call); }, Prefix::SameLine);
            return call.wrapped([&]() -> py::object { return body(call); });
        };
}

struct ModuleDocs {
    const char* module_doc = nullptr;
    std::map<std::string, const char*> ops;
};

std::map<std::string, ModuleDocs>& doc_tables() {
    static std::map<std::string, ModuleDocs> tables;
    return tables;
}

// "library.function" -> "function": the key of registrars and doc tables.
std::string module_key(py::handle m) {
    const auto full = py::str(m.attr("__name__")).cast<std::string>();
    return full.substr(full.rfind('.') + 1);
}

std::string op_doc(const std::string& module, const char* name) {
    auto table = doc_tables().find(module);
    if (table == doc_tables().end()) return {};
    auto entry = table->second.ops.find(name);
    return entry == table->second.ops.end() ? std::string() : std::string(entry->second);
}

}  // namespace

DocTable::DocTable(const char* module, const char* module_doc, std::initializer_list<DocEntry> entries) {
    ModuleDocs& docs = doc_tables()[module];
    docs.module_doc = module_doc;
    for (const DocEntry& e : entries) docs.ops[e.name] = e.doc;
}

namespace {

// The native callable behind an operation's face: the shared binder over *args and **kwargs.
py::object native_callable(py::handle module, const char* name, std::shared_ptr<const Signature> sig, Body body,
                           Wrap wrap) {
    py::options options;
    options.disable_function_signatures();
    return py::cpp_function(bound_body(module, std::move(sig), std::move(body), wrap), py::name(name));
}

}  // namespace

py::object make_callable(py::handle module, const char* name, std::vector<Param> params, Body body, Wrap wrap) {
    auto sig = std::make_shared<const Signature>(name, std::move(params));
    py::object impl = native_callable(module, name, sig, std::move(body), wrap);
    return face(std::move(impl), *sig, module, {});
}

void def_op(py::module_& m, const char* name, std::vector<Param> params, Body body, Wrap wrap) {
    auto sig = std::make_shared<const Signature>(name, std::move(params));
    // Modules are never unloaded: the handle stays valid.
    py::object impl = native_callable(m, name, sig, std::move(body), wrap);
    py::object operation = face(std::move(impl), *sig, m, op_doc(module_key(m), name));
    record_operation(m, name, operation);
    m.attr(name) = std::move(operation);
}

// ---------------------------------------------------------------- module set-up

static bool poll_signals() {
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
    camcore::set_interrupt_poll(&poll_signals);
    py::register_local_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const camcore::Interrupted&) {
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
    static std::map<std::string, std::vector<Entry>> r;
    return r;
}
}  // namespace

Registrar::Registrar(const char* module, int order, const char* unit, RegisterFn fn) noexcept {
    registry()[module].push_back(Entry{order, unit, fn});
}

void register_all(const char* module, py::module_& m) {
    auto it = registry().find(module);
    if (it == registry().end()) return;
    std::vector<Entry> entries = it->second;
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.order != b.order ? a.order < b.order : a.unit < b.unit; });
    for (const Entry& e : entries) e.fn(m);
    auto docs = doc_tables().find(module);
    if (docs != doc_tables().end() && docs->second.module_doc != nullptr) m.doc() = py::str(docs->second.module_doc);
}

}  // namespace camgrind::bind
