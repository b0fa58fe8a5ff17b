#include "own_attribute.hpp"

namespace camgrind::bind {

void OwnAttribute::record(const py::module_& m, const char* name) { record(py::object(m.attr(name))); }

// Held for good, as is any object recorded before it (a module executed again records anew).
void OwnAttribute::record(const py::object& obj) { own_ = py::object(obj).release().ptr(); }

}  // namespace camgrind::bind
