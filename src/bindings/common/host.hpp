// Host values read natively: counts given by the caller, the runtime's `% 360`, and numbers
// written as NC text.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "camcore/nc_text.hpp"

namespace camgrind::bind {

namespace py = pybind11;

// A result row count from the caller's integer `count` (taken through __index__, as numpy's
// linspace takes its num) less `less`: a negative result is refused in numpy's words ("Number
// of samples, -1, must be non-negative."), one beyond a long long or the core's checked_count
// limit with an error naming `what`. Raises error_already_set or a core error.
std::size_t row_count(py::handle count, long long less, const std::string& what);

// The UTF-8 form of the host text `text`, kept by the text object itself (valid while it
// lives). Raises error_already_set for text that has no UTF-8 form (lone surrogates).
std::string_view utf8_view(py::handle text);

// float(text) of the runtime for UTF-8 `text`: plain decimals natively, every other form
// (underscores, other scripts' digits, inf and nan spellings, out-of-range exponents) by the
// runtime itself. False, with no error pending, when the runtime refuses the text.
bool text_to_float(std::string_view text, double& out);

// `angle % 360` with the runtime's own arithmetic: the floored remainder, an int for an int.
py::object mod_360(py::handle angle);

// A host number for NC text: a float (the runtime's own or numpy's float64) as its value, which
// the core writes as format(v, ".4f") would; any other value (an int, a Decimal, another numpy
// scalar) as the host's own format(v, ".4f"), so every written byte is the host's.
camcore::nc::Number nc_number(py::handle v);

// The four-decimal text of a host number, as nc_number writes it.
std::string four_decimals(py::handle v);

}  // namespace camgrind::bind
