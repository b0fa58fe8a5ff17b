/*
 * Checks strip_line_starts, which returns a buffer's characters with each line's leading white
 * space removed and any line left empty dropped, for UTF-32 and char text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camcore/line_strip.hpp"

namespace {

// Copies the returned vector into a string so each case compares as text.
std::u32string stripped(const std::u32string& text) {
    std::vector<char32_t> kept = camcore::strip_line_starts(text.data(), text.size());
    return std::u32string(kept.begin(), kept.end());
}

}  // namespace

TEST(LineStrip, EveryLineLosesItsLeadingWhiteSpaceAndBlankLinesVanish) {
    struct Case {
        std::u32string text, want;
    };
    // Low control characters, \r and Unicode spaces vanish from a line start, but the zero-width
    // space and the byte-order mark stay.
    for (const Case& c : std::initializer_list<Case>{
             {U"", U""},
             {U"   ", U""},
             {U"\n\n\n", U""},
             {U"    IF (A) GOTOF B;\n    \n\tRET\n", U"IF (A) GOTOF B;\nRET\n"},
             {U"  last line without a line feed", U"last line without a line feed"},
             {U"a  b \n", U"a  b \n"},  // inner and trailing blanks stay
             {U"\x1c\x1f\x0b\x0c\rX\n", U"X\n"},
             {U"\u3000\u00a0\u2028\u0085x\n\u200bY\n", U"x\n\u200bY\n"},  // a zero-width space is no white space
             {U"\ufeffA\n", U"\ufeffA\n"},                                // nor is a byte-order mark
         }) {
        EXPECT_EQ(stripped(c.text), c.want);
    }
    // The char overload strips the same way, so the line of one blank disappears.
    const std::string narrow = "  ;x\n \n";
    std::vector<char> kept = camcore::strip_line_starts(narrow.data(), narrow.size());
    EXPECT_EQ(std::string(kept.begin(), kept.end()), ";x\n");
}
