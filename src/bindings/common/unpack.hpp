// The runtime's own sequence unpacking, for binding code that must fail exactly as
// `a, b = value` would (same error types and wording, whatever the runtime's version).
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

namespace camgrind::bind {

namespace py = pybind11;

// `v0, ..., v{n-1} = value`, returned as a tuple of n elements. n is at least 1.
py::tuple unpack(py::handle value, std::size_t n);

}  // namespace camgrind::bind
