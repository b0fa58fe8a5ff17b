// Leading white space of text lines, as the host runtime's str.lstrip() sees white space.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "camcore/textfields.hpp"

namespace camcore {

// Appends to `out` the code units of `text` that remain when every line (a line ends after each
// '\n', which belongs to it) loses its leading white space; a line of white space only, its line
// feed included, vanishes. `at_line_start` says whether `text` begins a line and is left saying
// whether the text that follows it does, so a text may be stripped piece by piece. `Unit` is a
// code unit of one code point each (1, 2 or 4 bytes wide).
template <class Unit>
void strip_line_starts(const Unit* text, std::size_t n, bool& at_line_start, std::vector<Unit>& out) {
    const Unit* p = text;
    const Unit* const end = text + n;
    while (p != end) {
        if (at_line_start) {
            // The line's leading white space; a line feed among it ends the line, which vanishes.
            bool ended = false;
            while (p != end && is_host_space(static_cast<char32_t>(*p))) {
                if (*p++ == Unit('\n')) {
                    ended = true;
                    break;
                }
            }
            if (ended || p == end) continue;
            at_line_start = false;
        }
        const Unit* line_end = std::find(p, end, Unit('\n'));
        if (line_end != end) {
            ++line_end;
            at_line_start = true;
        }
        out.insert(out.end(), p, line_end);
        p = line_end;
    }
}

// strip_line_starts of a whole text.
template <class Unit>
std::vector<Unit> strip_line_starts(const Unit* text, std::size_t n) {
    std::vector<Unit> out;
    out.reserve(n);
    bool at_line_start = true;
    strip_line_starts(text, n, at_line_start, out);
    return out;
}

}  // namespace camcore
