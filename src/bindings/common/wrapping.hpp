// The error wrapper of the operations: the host's Exception family and native errors come
// back as RuntimeError("Error in '<name>': \n <text>"), nested calls nesting their prefixes.
#pragma once

#include <pybind11/pybind11.h>

#include <exception>
#include <string>

#include "camcore/errors.hpp"

namespace camgrind::bind {

namespace py = pybind11;

// Raises RuntimeError("Error in '<name>': \n <str(caught)>") with `caught` as its context and no
// cause. Always throws py::error_already_set.
[[noreturn]] void raise_wrapped(const std::string& name, py::handle caught);

// Raises `type(message)` in place of `caught`, as a `raise` inside an `except` block does:
// `caught` stays as its context, no cause. Always throws py::error_already_set.
[[noreturn]] void raise_instead(py::handle type, const std::string& message, py::handle caught);

// The Python exception object for a C++ exception caught in a body (camcore errors map to their
// runtime types, bad_alloc to MemoryError, anything else to RuntimeError).
py::object exception_object(const std::exception& e);

// Runs `body` under the catch-all: exceptions of the runtime's Exception family, and C++
// exceptions, come back as the wrapped RuntimeError; KeyboardInterrupt and SystemExit pass.
template <class F>
decltype(auto) run_wrapped(const std::string& name, F&& body) {
    try {
        return body();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        raise_wrapped(name, e.value());
    } catch (const camcore::Interrupted&) {
        // A signal handler raised while a native loop polled; its error is pending in the
        // interpreter and is wrapped like any other (a handler's TimeoutError, say).
        py::error_already_set err;
        if (!err.matches(PyExc_Exception)) throw err;
        raise_wrapped(name, err.value());
    } catch (const py::builtin_exception& e) {
        e.set_error();
        py::error_already_set err;
        if (!err.matches(PyExc_Exception)) throw err;
        raise_wrapped(name, err.value());
    } catch (const std::exception& e) {
        raise_wrapped(name, exception_object(e));
    }
}

}  // namespace camgrind::bind
