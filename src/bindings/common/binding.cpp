#include "binding.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "camcore/errors.hpp"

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

// The body of an operation behind the shared binder: *args and **kwargs bound to `params`.
auto bound_body(py::handle module, const char* name, std::vector<Param> params, Body body, Wrap wrap) {
    auto sig = std::make_shared<Signature>(name, std::move(params));
    return [sig, body = std::move(body), module, wrap](py::args args, py::kwargs kwargs) -> py::object {
        Call call{module, sig->bind(args, kwargs), &sig->name()};
        if (wrap == Wrap::No) return body(call);
        if (wrap == Wrap::SameLine)
            return run_wrapped(
                *call.name, [&]() -> py::object { return body(call); }, Prefix::SameLine);
        return call.wrapped([&]() -> py::object { return body(call); });
    };
}

}  // namespace

py::object make_callable(py::handle module, const char* name, std::vector<Param> params, Body body, Wrap wrap) {
    py::options options;
    options.disable_function_signatures();
    return py::cpp_function(bound_body(module, name, std::move(params), std::move(body), wrap), py::name(name));
}

void def_op(py::module_& m, const char* name, std::vector<Param> params, Body body, Wrap wrap, const char* doc) {
    // Modules are never unloaded: the handle stays valid.
    auto fn = bound_body(m, name, std::move(params), std::move(body), wrap);
    py::options options;
    options.disable_function_signatures();
    if (doc != nullptr)
        m.def(name, std::move(fn), doc);
    else
        m.def(name, std::move(fn));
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

Registrar::Registrar(const char* module, int order, const char* unit, RegisterFn fn) {
    registry()[module].push_back(Entry{order, unit, fn});
}

void register_all(const char* module, py::module_& m) {
    auto it = registry().find(module);
    if (it == registry().end()) return;
    std::vector<Entry> entries = it->second;
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.order != b.order ? a.order < b.order : a.unit < b.unit; });
    for (const Entry& e : entries) e.fn(m);
}

}  // namespace camgrind::bind
