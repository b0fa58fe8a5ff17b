// Binding of the operations: parameters and the call binder, the call object, the registry
// through which each binding unit adds its operations to its module, and the module entry.
//
// An operation is defined with `def_op`:
//
//     def_op(m, "sort_points",
//            {arg("points"), arg("clockwise", py::bool_(true)), ...},
//            [](Call& c) -> py::object { ... c[0] ... },
//            Wrap::Yes);
//
// Every parameter binds by position or keyword; defaults are the objects given here, made once
// when the module loads and handed to every call that omits them. The operation is a plain
// Python function of its own name that hands its arguments to the native binder; its signature
// (what `inspect.signature` and help() show) is made from the same parameters, a default without
// a literal (an array) shown as `...`, and its doc text comes from the module's type stub,
// library/<module>.pyi, compiled in at build time (see DocTable).
// Binding failures raise
// TypeError in the runtime's wording for compiled functions, never wrapped. With Wrap::Yes the
// body runs under the catch-all of `run_wrapped`; a body defined with Wrap::No whose later steps
// alone are wrapped writes `return c.wrapped([&] { ... });` after its unwrapped first steps.
#pragma once

#include <pybind11/pybind11.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "wrapping.hpp"

namespace camgrind::bind {

namespace py = pybind11;

struct Param {
    std::string name;
    py::object default_value;  // null: required
    bool exact_str = false;    // value must be exactly `str` (no subclass, no None)
};

// A required parameter.
Param arg(const char* name);
// A parameter with a default (the object itself is shared by every call that omits it).
Param arg(const char* name, py::object default_value);
// A required parameter typed as text: anything but an exact `str` is refused at binding.
Param str_arg(const char* name);
// A text parameter with a default.
Param str_arg(const char* name, py::object default_value);

class Signature {
public:
    Signature(std::string op_name, std::vector<Param> params);

    // Values in parameter order, defaults filled in. Raises TypeError (error_already_set).
    std::vector<py::object> bind(const py::args& args, const py::kwargs& kwargs) const;

    const std::string& name() const { return name_; }
    const std::vector<Param>& params() const { return params_; }

private:
    [[noreturn]] void raise_argtuple(std::size_t found) const;

    std::string name_;
    std::vector<Param> params_;
    std::size_t n_required_ = 0;
};

// One call of an operation: its bound arguments, the module it belongs to and its name.
struct Call {
    py::handle module;
    std::vector<py::object> values;
    const std::string* name = nullptr;  // the operation's name, owned by its signature

    py::object& operator[](std::size_t i) { return values[i]; }
    const py::object& operator[](std::size_t i) const { return values[i]; }
    // A name of the module's namespace, looked up now (the host may have replaced it).
    py::object attr(const char* attr_name) const { return module.attr(attr_name); }
    // Runs `body` under the operation's catch-all, named after the operation: for a body whose
    // first steps (argument checks, reading a file) stand before the catch-all and reach the
    // caller unwrapped. The operation is then defined with Wrap::No.
    template <class F>
    decltype(auto) wrapped(F&& body) const {
        return run_wrapped(*name, std::forward<F>(body));
    }
};

// Yes: the body runs under the catch-all ("Error in '<name>': \n <text>"); SameLine: the same
// with the prefix "Error in '<name>': " (no line feed); No: the body runs as it stands.
enum class Wrap { Yes, No, SameLine };

using Body = std::function<py::object(Call&)>;

// Defines the module-level operation `name` of module `m`, with its signature and the doc text
// that the module's DocTable holds for it.
void def_op(py::module_& m, const char* name, std::vector<Param> params, Body body, Wrap wrap = Wrap::Yes);

// A callable made while the module runs (a closure that an operation hands back), bound and
// wrapped as an operation of `module` is; `name` names it in binding errors and its wrapper.
py::object make_callable(py::handle module, const char* name, std::vector<Param> params, Body body,
                         Wrap wrap = Wrap::No);

// Per-module set-up every extension module runs first: exception translation for operations
// that are not wrapped, and Ctrl-C polling of long native loops.
void init_module(py::module_& m);

using RegisterFn = void (*)(py::module_&);

// A binding unit registers its operations with a static Registrar; the module's init function
// runs them in `order` (then name) after its load sequence.
// A registrar runs while the extension loads, before any Python error can be raised: a failure
// there (only memory running out) ends the process, as it would from any static initialiser.
struct Registrar {
    Registrar(const char* module, int order, const char* unit, RegisterFn fn) noexcept;
};

// Runs the module's registrars and gives the module its doc text.
void register_all(const char* module, py::module_& m);

// The doc texts of one module, made from its type stub at build time (stub_docs.py writes one
// static DocTable per module): the module's own text and one text per operation.
struct DocEntry {
    const char* name;
    const char* doc;
};
struct DocTable {
    DocTable(const char* module, const char* module_doc, std::initializer_list<DocEntry> entries);
};

}  // namespace camgrind::bind

// Convenience for binding units.
#define CAMGRIND_REGISTER(module, order, fn) \
    static const ::camgrind::bind::Registrar camgrind_registrar_##fn(#module, order, #fn, &(fn))

// The module entry point. Like PYBIND11_MODULE, except that a failure while loading reaches the
// importer as the error that was raised (an import's own ModuleNotFoundError, say), not as a
// generic ImportError("initialization failed").
#define CAMGRIND_MODULE(name, variable)                                                    \
    static void camgrind_init_##name(::pybind11::module_&);                                \
    static int pybind11_exec_##name(PyObject* pm) {                                        \
        try {                                                                              \
            ::pybind11::detail::ensure_internals();                                        \
            auto m = ::pybind11::reinterpret_borrow<::pybind11::module_>(pm);              \
            if (!::pybind11::detail::get_cached_module(m.attr("__spec__").attr("name"))) { \
                camgrind_init_##name(m);                                                   \
                ::pybind11::detail::cache_completed_module(m);                             \
            }                                                                              \
            return 0;                                                                      \
        } catch (::pybind11::error_already_set & e) {                                      \
            e.restore();                                                                   \
            return -1;                                                                     \
        } catch (const std::exception& e) {                                                \
            PyErr_SetString(PyExc_ImportError, e.what());                                  \
            return -1;                                                                     \
        }                                                                                  \
    }                                                                                      \
    PYBIND11_MODULE_PYINIT(name)                                                           \
    /* NOLINTNEXTLINE(bugprone-macro-parentheses): `variable` names the parameter */       \
    void camgrind_init_##name(::pybind11::module_& variable)
