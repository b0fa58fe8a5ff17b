// The error wrapper of the operations: the host's Exception family and native errors come
// back as RuntimeError("Error in '<name>': \n <text>"), nested calls nesting their prefixes.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <string>

#include "camcore/errors.hpp"

namespace camgrind::bind {

namespace py = pybind11;

// How the wrapper's prefix joins the caught error's text: "Error in '<name>': \n <text>" (the
// usual form) or "Error in '<name>': <text>" (no line feed).
enum class Prefix { LineFeed, SameLine };

// Raises RuntimeError("Error in '<name>': \n <str(caught)>") with `caught` as its context and no
// cause. Always throws py::error_already_set.
[[noreturn]] void raise_wrapped(const std::string& name, py::handle caught, Prefix prefix = Prefix::LineFeed);

// Raises `type(message)` in place of `caught`, as a `raise` inside an `except` block does:
// `caught` stays as its context, no cause. Always throws py::error_already_set.
[[noreturn]] void raise_instead(py::handle type, const std::string& message, py::handle caught);

// The Python exception object for a C++ exception caught in a body (camcore errors map to their
// runtime types, bad_alloc to MemoryError, anything else to RuntimeError).
py::object exception_object(const std::exception& e);

// Runs `body` under the catch-all: exceptions of the runtime's Exception family, and C++
// exceptions, come back as the wrapped RuntimeError; KeyboardInterrupt and SystemExit pass.
template <class F>
decltype(auto) run_wrapped(const std::string& name, F&& body, Prefix prefix = Prefix::LineFeed) {
    try {
        return body();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        raise_wrapped(name, e.value(), prefix);
    } catch (const camcore::Interrupted&) {
        // A signal handler raised while a native loop polled; its error is pending in the
        // interpreter and is wrapped like any other (a handler's TimeoutError, say).
        py::error_already_set err;
        if (!err.matches(PyExc_Exception)) throw err;
        raise_wrapped(name, err.value(), prefix);
    } catch (const py::builtin_exception& e) {
        e.set_error();
        py::error_already_set err;
        if (!err.matches(PyExc_Exception)) throw err;
        raise_wrapped(name, err.value(), prefix);
    } catch (const std::exception& e) {
        raise_wrapped(name, exception_object(e), prefix);
    }
}

// `try: body() except Exception as e: handler(e)`: an exception of the runtime's Exception
// family, or a C++ error (as its Python exception object), is handed to `handler`, which runs
// after the failed body has been left; KeyboardInterrupt and SystemExit pass. Returns true when
// the body completed.
template <class F, class H>
bool try_except(F&& body, H&& handler) {
    py::object caught;
    try {
        body();
        return true;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        caught = e.value();
    } catch (const camcore::Interrupted&) {
        // As in run_wrapped: a signal handler's error of the Exception family is caught too.
        py::error_already_set err;
        if (!err.matches(PyExc_Exception)) throw err;
        caught = err.value();
    } catch (const py::builtin_exception& e) {
        e.set_error();
        py::error_already_set err;
        if (!err.matches(PyExc_Exception)) throw err;
        caught = err.value();
    } catch (const std::exception& e) {
        caught = exception_object(e);
    }
    handler(caught);
    return false;
}

// isinstance(exc, type) for a caught exception object.
inline bool exception_is(py::handle exc, PyObject* type) { return PyErr_GivenExceptionMatches(exc.ptr(), type) != 0; }

}  // namespace camgrind::bind
