#include "own_attribute.hpp"

#include <stdexcept>
#include <string>

namespace camgrind::bind {

void OwnAttribute::record(const py::module_& m, const char* name) { record(py::object(m.attr(name))); }

// Held for good, as is any object recorded before it (a module executed again records anew).
void OwnAttribute::record(const py::object& obj) { own_ = py::object(obj).release().ptr(); }

namespace {

// The operations of every module of the package, by "module.operation": a dict kept in the
// interpreter's own state, which the package's extension modules share (each has its own copy
// of this code).
py::dict package_operations() {
    PyObject* state = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (state == nullptr) throw std::runtime_error("the interpreter keeps no state for extension modules");
    static const char* const kKey = "camgrind.operations";
    PyObject* found = PyDict_GetItemString(state, kKey);  // borrowed
    if (found != nullptr) return py::reinterpret_borrow<py::dict>(found);
    py::dict made;
    if (PyDict_SetItemString(state, kKey, made.ptr()) != 0) throw py::error_already_set();
    return made;
}

std::string operation_key(const std::string& module, const char* name) { return module + "." + name; }

}  // namespace

void record_operation(py::handle module, const char* name, py::handle operation) {
    package_operations()[py::str(operation_key(py::str(module.attr("__name__")), name))] = operation;
}

bool is_operation_of(py::handle obj, const char* module, const char* name) {
    PyObject* own = PyDict_GetItemString(package_operations().ptr(), operation_key(module, name).c_str());
    return own != nullptr && own == obj.ptr();
}

}  // namespace camgrind::bind
