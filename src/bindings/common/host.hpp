// Host values read natively: counts given by the caller.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

namespace camgrind::bind {

namespace py = pybind11;

// A result row count from the caller's integer `count` (taken through __index__, as numpy's
// linspace takes its num) less `less`: a negative result is refused in numpy's words ("Number
// of samples, -1, must be non-negative."), one beyond a long long or the core's checked_count
// limit with an error naming `what`. Raises error_already_set or a core error.
std::size_t row_count(py::handle count, long long less, const std::string& what);

}  // namespace camgrind::bind
