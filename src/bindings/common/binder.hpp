// Shared machinery of every extension module: argument binding, the error wrapper, printing
// through the host's stdout, number texts, and the registry through which each binding unit
// adds its operations to its module.
//
// An operation is defined with `def_op`:
//
//     def_op(m, "sort_points",
//            {arg("points"), arg("clockwise", py::bool_(true)), ...},
//            [](Call& c) -> py::object { ... c[0] ... },
//            Wrap::Yes);
//
// Every parameter binds by position or keyword; defaults are the objects given here, made once
// when the module loads and handed to every call that omits them. Binding failures raise
// TypeError in the runtime's wording for compiled functions, never wrapped. With Wrap::Yes the
// body runs under the catch-all of `run_wrapped`.
#pragma once

#include <pybind11/pybind11.h>

#include "camcore/errors.hpp"
#include "host.hpp"

#include <functional>
#include <string>
#include <vector>

namespace camgrind::bind {

namespace py = pybind11;

struct Param {
    std::string name;
    py::object default_value;   // null: required
    bool exact_str = false;     // value must be exactly `str` (no subclass, no None)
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

// One call of an operation: its bound arguments and the module it belongs to.
struct Call {
    py::handle module;
    std::vector<py::object> values;

    py::object& operator[](std::size_t i) { return values[i]; }
    const py::object& operator[](std::size_t i) const { return values[i]; }
    // A name of the module's namespace, looked up now (the host may have replaced it).
    py::object attr(const char* name) const { return module.attr(name); }
};

// Yes: the body runs under the catch-all, whose message is "Error in '<name>': \n <text>".
// SameLine: the same catch-all with the prefix "Error in '<name>': " (no line feed) before the text.
// No: the body runs as it stands (it may wrap parts of itself with run_wrapped).
enum class Wrap { Yes, No, SameLine };

using Body = std::function<py::object(Call&)>;

// Defines the module-level operation `name` of module `m`.
void def_op(py::module_& m, const char* name, std::vector<Param> params, Body body,
            Wrap wrap = Wrap::Yes, const char* doc = nullptr);

// ---------------------------------------------------------------- error wrapping

// Raises RuntimeError("Error in '<name>': \n <str(caught)>") with `caught` as its context and no
// cause (with Wrap::SameLine: "Error in '<name>': <str(caught)>"). Always throws
// py::error_already_set.
[[noreturn]] void raise_wrapped(const std::string& name, py::handle caught, Wrap style = Wrap::Yes);

// Raises `type(message)` in place of `caught`, as a `raise` inside an `except` block does:
// `caught` stays as its context, no cause. Always throws py::error_already_set.
[[noreturn]] void raise_instead(py::handle type, const std::string& message, py::handle caught);

// The Python exception object for a C++ exception caught in a body (camcore errors map to their
// runtime types, bad_alloc to MemoryError, anything else to RuntimeError).
py::object exception_object(const std::exception& e);

// Runs `body` under the catch-all: exceptions of the runtime's Exception family, and C++
// exceptions, come back as the wrapped RuntimeError; KeyboardInterrupt and SystemExit pass.
template <class F>
decltype(auto) run_wrapped(const std::string& name, F&& body, Wrap style = Wrap::Yes) {
    try {
        return body();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        raise_wrapped(name, e.value(), style);
    } catch (const camcore::Interrupted&) {
        throw py::error_already_set();  // the interrupt is pending in the interpreter
    } catch (const py::builtin_exception& e) {
        e.set_error();
        py::error_already_set err;
        if (!err.matches(PyExc_Exception)) throw err;
        raise_wrapped(name, err.value(), style);
    } catch (const std::exception& e) {
        raise_wrapped(name, exception_object(e), style);
    }
}

// Raises the Python exception of `e` unwrapped (for steps that stand before the catch-all).
[[noreturn]] void raise_unwrapped(const std::exception& e);

// ---------------------------------------------------------------- output and texts

// print(text) of the host: goes to sys.stdout as it stands at call time.
void print_line(const std::string& text);

// format(value, format_spec) of the host, for host objects (ints, numpy scalars, floats alike).
std::string py_format(py::handle value, const char* format_spec);

// str(value) of the host.
std::string py_str(py::handle value);

// A host number as a double, as the runtime's float() takes numbers (__float__, __index__);
// a text is not parsed.
double as_double(py::handle v);

// `a == b` and `bool(v)` with the host's semantics (the objects' own __eq__ and __bool__).
bool py_eq(py::handle a, py::handle b);
bool py_truth(py::handle v);

// A name of the builtins module (open, print, len, ...), looked up now.
py::object builtin(const char* name);

// open(path, mode, encoding=encoding), write `text` in one piece, close: the file is closed
// whether or not the write succeeds (as a `with` block would).
void write_text_file(py::handle path, py::handle mode, py::handle text, py::handle encoding);

// open(path, "r", encoding=encoding).readlines() in universal-newline mode, closed afterwards.
py::list read_text_lines(py::handle path, const char* encoding = "utf-8");

// open(path, "r", encoding=encoding).read(): the whole text, line ends turned into "\n".
py::str read_text(py::handle path, const char* encoding = "utf-8");

// Writes `text` to `path` through a temporary file in the same directory that is then renamed
// over the target, so a failure never leaves a truncated file or destroys the previous one.
// Opened in text mode with `encoding` (nullptr: the platform's default text encoding, as `open`
// without one); line feeds go out as the platform's line separator. An existing target keeps
// its permission bits.
void replace_file_text(py::handle path, py::handle text, const char* encoding = "utf-8");

// ---------------------------------------------------------------- module set-up

// Per-module set-up every extension module runs first: exception translation for operations
// that are not wrapped, and Ctrl-C polling of long native loops.
void init_module(py::module_& m);

using RegisterFn = void (*)(py::module_&);

// A binding unit registers its operations with a static Registrar; the module's init function
// runs them in `order` (then name) after its load sequence.
struct Registrar {
    Registrar(const char* module, int order, const char* unit, RegisterFn fn);
};

void register_all(const char* module, py::module_& m);

}  // namespace camgrind::bind

// Convenience for binding units.
#define CAMGRIND_REGISTER(module, order, fn) \
    static const ::camgrind::bind::Registrar camgrind_registrar_##fn(#module, order, #fn, &fn)

// The module entry point. Like PYBIND11_MODULE, except that a failure while loading reaches the
// importer as the error that was raised (an import's own ModuleNotFoundError, say), not as a
// generic ImportError("initialization failed").
#define CAMGRIND_MODULE(name, variable)                                                        \
    static void camgrind_init_##name(::pybind11::module_&);                                    \
    static int pybind11_exec_##name(PyObject* pm) {                                            \
        try {                                                                                  \
            ::pybind11::detail::ensure_internals();                                            \
            auto m = ::pybind11::reinterpret_borrow<::pybind11::module_>(pm);                  \
            if (!::pybind11::detail::get_cached_module(m.attr("__spec__").attr("name"))) {     \
                camgrind_init_##name(m);                                                       \
                ::pybind11::detail::cache_completed_module(m);                                 \
            }                                                                                  \
            return 0;                                                                          \
        } catch (::pybind11::error_already_set & e) {                                          \
            e.restore();                                                                       \
            return -1;                                                                         \
        } catch (const std::exception& e) {                                                    \
            PyErr_SetString(PyExc_ImportError, e.what());                                      \
            return -1;                                                                         \
        }                                                                                      \
    }                                                                                          \
    PYBIND11_MODULE_PYINIT(name)                                                               \
    void camgrind_init_##name(::pybind11::module_& variable)
