#include "unpack.hpp"

#include <pybind11/eval.h>

#include <map>
#include <string>

namespace camgrind::bind {

py::tuple unpack(py::handle value, std::size_t n) {
    // One small compiled function per arity, made on first use and kept for the process: the
    // interpreter's unpacking step is not reachable through the C API.
    static std::map<std::size_t, py::object*> functions;
    auto it = functions.find(n);
    if (it == functions.end()) {
        std::string names;
        for (std::size_t i = 0; i < n; ++i) names += "v" + std::to_string(i) + ", ";
        std::string code = "def unpack(value):\n    " + names + "= value\n    return " + names + "\n";
        py::dict scope;
        py::exec(py::str(code), scope);
        it = functions.emplace(n, new py::object(scope["unpack"])).first;
    }
    return (*it->second)(value);
}

}  // namespace camgrind::bind
