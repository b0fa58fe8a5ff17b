/*
 * Checks the core's text helpers against fixed expectations: which code points count as white
 * space, stripping at both ends, splitting a line into coordinate fields or comma fields, strict
 * decimal parsing, and the round trip of float_repr through parse_plain_decimal. The space check
 * walks every Unicode scalar value once, with a cursor into the sorted kSpaces list. fields_of and
 * comma_fields_of turn the helpers' views into strings so that whole field lists compare by value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "camcore/numfmt.hpp"
#include "camcore/textfields.hpp"

using camcore::coordinate_fields;
using camcore::parse_plain_decimal;
using camcore::space_length;
using camcore::strip_space;

namespace {

// UTF-8 of one code point.
std::string utf8(char32_t c) {
    std::string s;
    // Picks one to four bytes by range: each continuation byte holds six bits under the 10xxxxxx
    // mark and the lead byte holds the rest, so 0xA0 becomes C2 A0.
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The code points for which the runtime's str.isspace() is true.
const std::vector<char32_t> kSpaces = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
                                       0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                       0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

// The views point into `line`, so they are copied into strings before the return.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string_view> views;
    coordinate_fields(line, views);
    return {views.begin(), views.end()};
}

std::vector<std::string> comma_fields_of(const std::string& line) {
    std::vector<std::string_view> views;
    camcore::comma_fields(line, views);
    return {views.begin(), views.end()};
}

}  // namespace

// The loop climbs through code points in order, and `next` only moves forward on a match, so
// kSpaces must stay sorted ascending for this single pass to find every member. Code point 0 is
// never tried.
TEST(TextFields, WhiteSpaceIsExactlyTheRuntimesOverEveryCodePoint) {
    std::size_t next = 0;
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;  // no surrogates in decoded text
        const bool expected = next < kSpaces.size() && kSpaces[next] == c;
        if (expected) ++next;
        const std::string s = utf8(c);
        // A space must be taken whole, with every byte of its encoding; any other character gives
        // length 0.
        ASSERT_EQ(space_length(s, 0), expected ? s.size() : 0) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(camcore::is_host_space(c), expected) << std::hex << static_cast<unsigned>(c);
    }
}

// Leading and trailing runs may mix one-byte and multi-byte spaces, and a space inside the text
// stays.
TEST(TextFields, StripTakesMultiByteSpaceAtBothEndsOnly) {
    const std::string ideographic = utf8(0x3000), nbsp = utf8(0xA0);
    EXPECT_EQ(strip_space(ideographic + " \t1 2" + nbsp + "\r" + ideographic), "1 2");
    EXPECT_EQ(strip_space(" a" + nbsp + "b "), "a" + nbsp + "b");
    // A character that merely ends in a space's last byte is no space.
    const std::string not_space = utf8(0x3100);  // E3 84 80
    EXPECT_EQ(strip_space("x" + not_space), "x" + not_space);
    EXPECT_EQ(strip_space(" \n "), "");
    EXPECT_EQ(strip_space(""), "");
}

// A run of separators counts as one, so empty fields never appear. Slashes, colons and full-width
// digits are not separators here.
TEST(TextFields, DefaultSeparatorsGiveTheMaximalRunsBetweenThem) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    const std::string wide = utf8(0x3000);
    for (const Case& c : std::vector<Case>{
             {"1 2", {"1", "2"}},
             {"1,2", {"1", "2"}},
             {"1 , 2", {"1", "2"}},
             {"1;2|3\t4", {"1", "2", "3", "4"}},
             {",,;| \t", {}},
             {"", {}},
             {"-1.5e3" + wide + "x" + utf8(0x2009) + "y", {"-1.5e3", "x", "y"}},
             {utf8(0xFF11) + utf8(0xFF12) + ",3", {utf8(0xFF11) + utf8(0xFF12), "3"}},
             {"a/b:c", {"a/b:c"}},
         }) {
        EXPECT_EQ(fields_of(c.line), c.fields) << c.line;
    }
}

// Every comma ends a field, so n commas give n + 1 fields, empty ones included, and an empty line
// gives one empty field. Spaces, multi-byte ones too, are only trimmed from each piece.
TEST(TextFields, CommaFieldsAreThePiecesBetweenEveryCommaStripped) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    const std::string wide = utf8(0x3000);
    for (const Case& c : std::vector<Case>{
             {"B, 20", {"B", "20"}},
             {"B 20", {"B 20"}},
             {"B,", {"B", ""}},
             {"A , 0 ,\t359, 1,x", {"A", "0", "359", "1", "x"}},
             {"1, ,2,,", {"1", "", "2", "", ""}},
             {"", {""}},
             {"G" + wide + "," + wide + "5" + wide, {"G", "5"}},
         }) {
        EXPECT_EQ(comma_fields_of(c.line), c.fields) << c.line;
    }
}

// Only sign, digits, an optional point with a digit on at least one side, and an optional exponent
// with digits are accepted. A refused text leaves the output at 42, and out-of-range 1e400 is
// refused.
TEST(TextFields, PlainDecimalsParseAndEverythingElseIsLeftToTheRuntime) {
    struct Case {
        const char* text;
        bool plain;
        double value;
    };
    for (const Case& c : std::vector<Case>{
             {"1", true, 1.0},      {"+2.5", true, 2.5},     {"-0", true, -0.0}, {".5", true, 0.5},   {"5.", true, 5.0},
             {"1e3", true, 1000.0}, {"1.5E-2", true, 0.015}, {"0.1", true, 0.1}, {"1_000", false, 0}, {"inf", false, 0},
             {"nan", false, 0},     {"0x10", false, 0},      {".", false, 0},    {"1e", false, 0},    {"e5", false, 0},
             {"--1", false, 0},     {"1 ", false, 0},        {"", false, 0},     {"1e400", false, 0},
         }) {
        double v = 42.0;
        EXPECT_EQ(parse_plain_decimal(c.text, v), c.plain) << c.text;
        if (c.plain) {
            EXPECT_EQ(v, c.value) << c.text;
            // -0 equals 0, so only the sign bit can tell them apart.
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
        } else {
            EXPECT_EQ(v, 42.0) << c.text;
        }
    }
}

TEST(TextFields, ShortestTextsReadBackBitForBit) {
    std::mt19937_64 rng(7);
    // Random bit patterns cover every exponent, and the fixed seed keeps the run repeatable.
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        double back = 0;
        const std::string text = camcore::float_repr(v);
        // Below 1e-300 in magnitude the text is allowed to fail to parse. Above that it must read
        // back to the same bits.
        ASSERT_TRUE(parse_plain_decimal(text, back) || std::fabs(v) < 1e-300) << text;
        if (std::fabs(v) >= 1e-300) {
            ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
        }
    }
}
