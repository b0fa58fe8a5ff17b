#include "camcore/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include "camcore/errors.hpp"

namespace camcore {

namespace {

// "nan", "inf" or "-inf" appended for a value that is not finite, as the runtime spells them (it
// never writes a sign on NaN); false, with nothing appended, for a finite one.
bool append_non_finite(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "nan";
        return true;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

}  // namespace

void append_fixed(std::string& out, double v, int decimals) {
    if (append_non_finite(out, v)) return;
    if (decimals < 0) decimals = 0;
    // to_chars with a precision writes what printf's "%.*f" writes: the exact binary value
    // correctly rounded, half to even on exact ties, as the runtime's own formatter does.
    // At most 309 integer digits, the sign, the point and the decimals.
    char small[400];
    std::vector<char> large;
    char* first = small;
    std::size_t size = sizeof small;
    if (static_cast<std::size_t>(decimals) + 320 > size) {
        large.resize(static_cast<std::size_t>(decimals) + 320);
        first = large.data();
        size = large.size();
    }
    auto res = std::to_chars(first, first + size, v, std::chars_format::fixed, decimals);
    out.append(first, res.ptr);
}

std::string format_fixed(double v, int decimals) {
    std::string out;
    append_fixed(out, v, decimals);
    return out;
}

void append_repr(std::string& out, double v) {
    if (append_non_finite(out, v)) return;
    if (v == 0.0) {
        out += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }

    // Shortest round-trip digits in scientific form, then laid out as the runtime's repr does:
    // positional for decimal exponents -4 <= e < 16, scientific otherwise.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* p = buf;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[24];
    std::size_t n_digits = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[n_digits++] = *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), res.ptr, exponent);

    const int decpt = exponent + 1;  // position of the decimal point relative to the digits
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-decpt), '0');
            out.append(digits, n_digits);
        } else if (static_cast<std::size_t>(decpt) >= n_digits) {
            out.append(digits, n_digits);
            out.append(static_cast<std::size_t>(decpt) - n_digits, '0');
            out += ".0";
        } else {
            out.append(digits, static_cast<std::size_t>(decpt));
            out += '.';
            out.append(digits + decpt, n_digits - static_cast<std::size_t>(decpt));
        }
    } else {
        out += digits[0];
        if (n_digits > 1) {
            out += '.';
            out.append(digits + 1, n_digits - 1);
        }
        const int e = std::abs(exponent);
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        if (e < 10) out += '0';
        char ebuf[8];
        auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, e);
        out.append(ebuf, er.ptr);
    }
}

std::string float_repr(double v) {
    std::string out;
    append_repr(out, v);
    return out;
}

std::size_t checked_count(double v, std::string_view what) {
    std::string name(what);
    if (std::isnan(v)) raise(ErrorKind::Value, name + " is not a number (NaN)");
    if (std::isinf(v)) raise(ErrorKind::Overflow, name + " is infinite (" + float_repr(v) + ")");
    if (v < 0) raise(ErrorKind::Value, name + " is negative (" + float_repr(v) + ")");
    if (v > kMaxCount)
        raise(ErrorKind::Value,
              name + " " + float_repr(v) + " is too large (at most " + format_fixed(kMaxCount, 0) + ")");
    return static_cast<std::size_t>(v);
}

}  // namespace camcore
