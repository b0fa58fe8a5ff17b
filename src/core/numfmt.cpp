#include "camcore/numfmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "camcore/errors.hpp"

namespace camcore {

std::string format_fixed(double v, int decimals) {
    if (std::isnan(v)) return "nan";  // the runtime never writes a sign on NaN
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // glibc's printf rounds the exact binary value correctly (half to even on exact ties),
    // which is what the runtime's own formatter does.
    int n = std::snprintf(nullptr, 0, "%.*f", decimals, v);
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%.*f", decimals, v);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string float_repr(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0.0) return std::signbit(v) ? "-0.0" : "0.0";

    // Shortest round-trip digits in scientific form, then laid out as the runtime's repr does:
    // positional for decimal exponents -4 <= e < 16, scientific otherwise.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    bool negative = sci[0] == '-';
    if (negative) sci.erase(0, 1);
    std::size_t epos = sci.find('e');
    std::string mantissa = sci.substr(0, epos);
    int exponent = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);

    std::string out = negative ? "-" : "";
    int decpt = exponent + 1;  // position of the decimal point relative to the digits
    if (decpt > -4 && decpt <= 16) {
        if (decpt <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-decpt), '0');
            out += digits;
        } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
            out += digits;
            out.append(static_cast<std::size_t>(decpt) - digits.size(), '0');
            out += ".0";
        } else {
            out += digits.substr(0, static_cast<std::size_t>(decpt));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(decpt));
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += ebuf;
    }
    return out;
}

std::size_t checked_count(double v, std::string_view what) {
    std::string name(what);
    if (std::isnan(v)) raise(ErrorKind::Value, name + " is not a number (NaN)");
    if (std::isinf(v)) raise(ErrorKind::Overflow, name + " is infinite (" + float_repr(v) + ")");
    if (v < 0) raise(ErrorKind::Value, name + " is negative (" + float_repr(v) + ")");
    if (v > kMaxCount)
        raise(ErrorKind::Value, name + " " + float_repr(v) + " is too large (at most " +
                                    format_fixed(kMaxCount, 0) + ")");
    return static_cast<std::size_t>(v);
}

}  // namespace camcore
