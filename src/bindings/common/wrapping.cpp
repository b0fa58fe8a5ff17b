#include "wrapping.hpp"

#include <new>

namespace camgrind::bind {

[[noreturn]] static void raise_in_place(PyObject* type, PyObject* message, py::handle caught) {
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

void raise_wrapped(const std::string& name, py::handle caught, Prefix prefix) {
    py::str head("Error in '" + name + (prefix == Prefix::SameLine ? "': " : "': \n "));
    PyObject* text = PyObject_Str(caught.ptr());
    if (text == nullptr) throw py::error_already_set();
    if (PyUnicode_GET_LENGTH(text) == 0) {
        // An error without a text of its own (a MemoryError, say) is named by its kind: no
        // message ends with nothing after the colon.
        Py_DECREF(text);
        text = PyUnicode_FromString(Py_TYPE(caught.ptr())->tp_name);
        if (text == nullptr) throw py::error_already_set();
    }
    PyObject* message = PyUnicode_Concat(head.ptr(), text);
    Py_DECREF(text);
    if (message == nullptr) throw py::error_already_set();
    raise_in_place(PyExc_RuntimeError, message, caught);
}

void raise_instead(py::handle type, const std::string& message, py::handle caught) {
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
        case camcore::ErrorKind::LinAlg: return nullptr;
        case camcore::ErrorKind::Runtime: return PyExc_RuntimeError;
    }
    return PyExc_RuntimeError;
}

py::object exception_object(const std::exception& e) {
    py::handle type = PyExc_RuntimeError;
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
        // Where the size is known the core says it (raise_no_memory); elsewhere this is all there is.
        return py::reinterpret_borrow<py::object>(PyExc_MemoryError)(
            py::str("not enough memory (" + std::string(e.what()) + ")"));
    }
    return type(py::str(e.what()));
}

}  // namespace camgrind::bind
