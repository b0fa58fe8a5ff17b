/*
 * Splits text lines into fields and parses plain decimal numbers, with text that may hold UTF-8.
 * space_length finds one whitespace character at a position, either an ASCII one or one of a fixed
 * set of multi-byte Unicode spaces, and gives its byte length, or 0 for none. strip_space and
 * coordinate_fields are built on it. comma_fields splits only on commas and trims each field with
 * strip_space. parse_plain_decimal checks the shape of the whole string before handing it to
 * from_chars.
 */
#include "camcore/textfields.hpp"

#include <charconv>
#include <system_error>

namespace camcore {

namespace {

inline unsigned char byte_at(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Length of a UTF-8 sequence from its lead byte (1 for anything that is not a valid lead).
inline std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    // F0..F7 are already taken, so a lead of F8 or above counts as a single byte.
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    // Continuation bytes 80..BF fall through to 1, so a stray one is stepped over on its own.
    if (lead >= 0xC0) return 2;
    return 1;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool is_separator(char c) { return c == ',' || c == ';' || c == '|'; }

}  // namespace

std::size_t space_length(std::string_view s, std::size_t i) {
    const unsigned char c = byte_at(s, i);
    // ASCII bytes are judged by is_host_space alone.
    if (c < 0x80) return is_host_space(c) ? 1 : 0;
    const std::size_t rest = s.size() - i;
    if (c == 0xC2) {  // U+0085, U+00A0
        if (rest < 2) return 0;
        const unsigned char c1 = byte_at(s, i + 1);
        return (c1 == 0x85 || c1 == 0xA0) ? 2 : 0;
    }
    // Every remaining space takes three bytes, so a sequence cut short by the end of s counts as
    // no space.
    if (rest < 3) return 0;
    const unsigned char c1 = byte_at(s, i + 1), c2 = byte_at(s, i + 2);
    switch (c) {
        case 0xE1:  // U+1680
            return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;
        case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
            if (c1 == 0x80) return ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) ? 3 : 0;
            return (c1 == 0x81 && c2 == 0x9F) ? 3 : 0;
        case 0xE3:  // U+3000
            return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;
        default: return 0;
    }
}

std::string_view strip_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const std::size_t n = space_length(s, begin);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last character, at most three continuation bytes.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && (byte_at(s, start) & 0xC0) == 0x80) --start;
        const std::size_t n = space_length(s, start);
        // The space must end exactly at end; if not, the bytes before end are not one whole space
        // and trimming stops.
        if (n == 0 || start + n != end) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

void coordinate_fields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t i = 0, field_start = 0;
    bool in_field = false;
    while (i < line.size()) {
        // Separators and spaces each end a field, and runs of them make no empty fields, so "1,,
        // 2" gives "1" and "2".
        std::size_t n = is_separator(line[i]) ? 1 : space_length(line, i);
        if (n != 0) {
            if (in_field) fields.push_back(line.substr(field_start, i - field_start));
            in_field = false;
            i += n;
            continue;
        }
        if (!in_field) {
            in_field = true;
            field_start = i;
        }
        // Field bytes advance by whole UTF-8 sequences, so a space is never matched inside a
        // multi-byte character.
        i += sequence_length(byte_at(line, i));
    }
    if (in_field) fields.push_back(line.substr(field_start, line.size() - field_start));
}

void comma_fields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        // Unlike coordinate_fields, empty fields are kept: "a,,b" gives three fields, and an empty
        // line gives one empty field.
        fields.push_back(strip_space(line.substr(start, end - start)));
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

bool parse_plain_decimal(std::string_view s, double& out) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t number_start = i;
    std::size_t digits = 0;
    while (i < n && is_digit(s[i])) ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && is_digit(s[i])) ++i, ++digits;
    }
    // A lone sign or "." has no digits and fails, while "5." and ".5" pass.
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < n && is_digit(s[i])) ++i, ++exponent_digits;
        if (exponent_digits == 0) return false;
    }
    // Any trailing text, spaces included, rejects the string.
    if (i != n) return false;

    // from_chars takes no sign of its own here; the sign is put back afterwards, so -0 stays -0.
    double v = 0.0;
    const char* first = s.data() + number_start;
    const char* last = s.data() + n;
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != last) return false;
    out = negative ? -v : v;
    return true;
}

}  // namespace camcore
