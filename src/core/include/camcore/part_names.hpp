// Names that users type for stored parts. A part is one directory directly inside the parts
// library, so its name must be exactly one path component.
#pragma once

#include <string>
#include <string_view>

namespace camcore {

// Why `name` (UTF-8) cannot name an entry directly inside a directory: empty, "." or "..", or
// holding "/", "\" (a separator on Windows) or a NUL character. Empty when the name is fine.
// Blanks, dots elsewhere and every other character are the name's own.
std::string part_name_problem(std::string_view name);

}  // namespace camcore
