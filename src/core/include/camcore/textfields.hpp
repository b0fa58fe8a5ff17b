// Fields of text lines as the host runtime's own string functions see them: white space as
// str.isspace() defines it, the standard coordinate separators, plain decimal numbers.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace camcore {

// Whether the code point is white space for the host runtime's str.isspace() and str.lstrip():
// the ASCII tab, line feed, vertical tab, form feed, carriage return, the four information
// separators 0x1C to 0x1F and the blank, and the Unicode spaces and line/paragraph separators.
constexpr bool is_host_space(char32_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length in bytes of the UTF-8 character at s[i] when it is white space in the runtime's sense
// (str.isspace(), which is also what \s matches in its regular expressions), else 0.
std::size_t space_length(std::string_view s, std::size_t i);

// `s` without the white space at both ends, as str.strip() gives it.
std::string_view strip_space(std::string_view s);

// The fields of a coordinate line under the standard separators (one of "," ";" "|" or a tab
// with the white space after it, or a run of white space), pieces stripped and empty pieces
// dropped: the maximal runs of characters that are neither "," ";" "|" nor white space.
// Replaces the contents of `fields`; the views point into `line`.
void coordinate_fields(std::string_view line, std::vector<std::string_view>& fields);

// The fields of `line` split at every comma, each stripped of white space: the fields that
// splitting at "\s*,\s*" and stripping the pieces gives. A line without a comma is one field.
// Replaces the contents of `fields`; the views point into `line`.
void comma_fields(std::string_view line, std::vector<std::string_view>& fields);

// Reads `s` when it is a plain ASCII decimal number: optional sign, digits with an optional
// fraction (at least one digit in all), optional exponent with optional sign and digits. Sets
// `out` to the correctly rounded value and returns true; returns false, leaving `out` alone,
// for every other text and for values that overflow or underflow to zero, which the caller
// then hands to the runtime's own conversion.
bool parse_plain_decimal(std::string_view s, double& out);

}  // namespace camcore
