#include "host.hpp"

#include "camcore/numfmt.hpp"

namespace camgrind::bind {

std::size_t row_count(py::handle count, long long less, const std::string& what) {
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(count.ptr()));
    if (!index) throw py::error_already_set();
    py::object rows = index - py::int_(less);
    if (rows < py::int_(0))
        throw py::value_error("Number of samples, " + std::string(py::str(rows)) + ", must be non-negative.");
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(rows.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0) throw py::value_error(what + " " + std::string(py::str(rows)) + " is too large");
    return camcore::checked_count(static_cast<double>(v), what);
}

}  // namespace camgrind::bind
