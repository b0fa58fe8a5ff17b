// Leading white space of text lines, as the host runtime's str.lstrip() sees white space.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "camcore/textfields.hpp"

namespace camcore {

// The code units of `text` that remain when every line (a line ends after each '\n', which
// belongs to it) loses its leading white space; a line of white space only, its line feed
// included, vanishes. `Unit` is a code unit of one code point each (1, 2 or 4 bytes wide).
template <class Unit>
std::vector<Unit> strip_line_starts(const Unit* text, std::size_t n) {
    std::vector<Unit> out;
    out.reserve(n);
    const Unit* p = text;
    const Unit* const end = text + n;
    while (p != end) {
        // The line's leading white space; a line feed among it ends the line, which vanishes.
        bool ended = false;
        while (p != end && is_host_space(static_cast<char32_t>(*p))) {
            if (*p++ == Unit('\n')) {
                ended = true;
                break;
            }
        }
        if (ended) continue;
        const Unit* line_end = std::find(p, end, Unit('\n'));
        if (line_end != end) ++line_end;
        out.insert(out.end(), p, line_end);
        p = line_end;
    }
    return out;
}

}  // namespace camcore
