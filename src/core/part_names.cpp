/*
 * Checks a part name and returns a message for its first problem, or an empty string when it has
 * none.
 */
#include "camcore/part_names.hpp"

namespace camcore {

std::string part_name_problem(std::string_view name) {
    if (name.empty()) return "a part name cannot be empty";
    if (name == "." || name == "..") return "\"" + std::string(name) + "\" cannot name a part";
    for (char c : name) {
        // Both slash kinds are refused, so the name stays one folder level.
        if (c == '/' || c == '\\')
            return std::string("a part name cannot contain \"") + c + "\": it must be a single folder name";
        if (c == '\0') return "a part name cannot contain a NUL character";
    }
    return {};
}

}  // namespace camcore
