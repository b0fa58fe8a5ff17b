// The "still the module's own" test of the native fast paths. A step of the road is a module
// attribute that a host or a test may replace; where the module's own operation (or the library
// function the module bound) can be run natively, the binding does so only while the attribute
// is still that very object, and calls whatever stands in its place otherwise.
#pragma once

#include <pybind11/pybind11.h>

namespace camgrind::bind {

namespace py = pybind11;

// One module attribute as the module bound it. Record it once, when the module loads; it is
// held for the life of the process, so no later object can ever take its address. Identity
// decides, never equality: an equal replacement is still a replacement, and is called.
class OwnAttribute {
public:
    constexpr OwnAttribute() = default;
    OwnAttribute(const OwnAttribute&) = delete;
    OwnAttribute& operator=(const OwnAttribute&) = delete;

    // Records `m.<name>` as it stands now, or `obj` itself. A module executed again records its
    // new object in place of the old one.
    void record(const py::module_& m, const char* name);
    void record(const py::object& obj);

    // Whether `obj` is the recorded object; false while nothing is recorded.
    bool is_own(py::handle obj) const { return own_ != nullptr && obj.ptr() == own_; }

private:
    PyObject* own_ = nullptr;  // a strong reference, never released
};

// The operations as def_op made them, kept for every module of the package: one module's fast
// path over another module's operation (wheelpass's strip as it writes) tests with is_operation_of
// whether the object it bound is still that operation, and not one a host put in its place.
void record_operation(py::handle module, const char* name, py::handle operation);
// Whether `obj` is the operation `name` that the module of the full name `module` (say
// "library.function") made when it last loaded; false where it made none.
bool is_operation_of(py::handle obj, const char* module, const char* name);

}  // namespace camgrind::bind
