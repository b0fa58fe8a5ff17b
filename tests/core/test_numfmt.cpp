/*
 * Checks the number formatting against the C library's printf rounding, the shortest round-trip
 * float text and its layout, and the error kinds and messages checked_count gives for values that
 * cannot be counts. It also checks the interrupt poll hook. The hook is process-wide state, so its
 * test resets it to nullptr before and after use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/numfmt.hpp"

using camcore::checked_count;
using camcore::ErrorKind;
using camcore::float_repr;
using camcore::format_4f;

TEST(FormatFixed, MatchesTheRuntimesFourDecimals) {
    struct Case {
        double v;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : std::initializer_list<Case>{
             {2.0, "2.0000"},
             {-0.00004, "-0.0000"},
             {-0.0, "-0.0000"},
             {0.03125, "0.0312"},  // exact tie: half to even
             {0.09375, "0.0938"},  // exact tie: half to even, upwards
             {1.00005, "1.0001"},  // not a tie in binary: the stored value lies above
             {123456789.123456, "123456789.1235"},
             {1e20, "100000000000000000000.0000"},
             {nan, "nan"},
             {-nan, "nan"},
             {inf, "inf"},
             {-inf, "-inf"},
         }) {
        // 0.03125 and 0.09375 are exact in binary, so ties are rounded half to even; 1.00005 is
        // stored above the tie, so it rounds up.
        EXPECT_EQ(format_4f(c.v), c.text) << c.v;
    }
}

TEST(FloatRepr, ShortestRoundTripInTheRuntimesLayout) {
    struct Case {
        double v;
        const char* text;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0.1, "0.1"},
             {1.0, "1.0"},
             {-2.5, "-2.5"},
             {123.0, "123.0"},
             {0.0001, "0.0001"},
             {0.00001, "1e-05"},
             {1e16, "1e+16"},
             {1234567890123456.0, "1234567890123456.0"},
             {1.5e-7, "1.5e-07"},
             {0.0, "0.0"},
             {-0.0, "-0.0"},
             {2.0 / 3.0, "0.6666666666666666"},
             {1e300, "1e+300"},
         }) {
        EXPECT_EQ(float_repr(c.v), c.text);
    }
    EXPECT_EQ(float_repr(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(float_repr(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(CheckedCount, RefusesWhatCannotBeACount) {
    EXPECT_EQ(checked_count(0.0, "n"), 0u);
    EXPECT_EQ(checked_count(632.0, "n"), 632u);
    // Returns the error kind and also checks that the message contains the name passed in.
    auto kind_of = [](double v) {
        try {
            checked_count(v, "point count");
        } catch (const camcore::Error& e) {
            EXPECT_NE(std::string(e.what()).find("point count"), std::string::npos);
            return e.kind();
        }
        // Reached only when checked_count does not throw; the returned kind is a placeholder that
        // fails the comparison.
        ADD_FAILURE() << "no error for " << v;
        return ErrorKind::Runtime;
    };
    EXPECT_EQ(kind_of(std::nan("")), ErrorKind::Value);
    EXPECT_EQ(kind_of(std::numeric_limits<double>::infinity()), ErrorKind::Overflow);
    EXPECT_EQ(kind_of(-3.0), ErrorKind::Value);
    // A finite value that is too large is a Value error, while infinity is an Overflow.
    EXPECT_EQ(kind_of(1e12), ErrorKind::Value);
}

TEST(Interrupt, PollWithoutAHookDoesNothing) {
    camcore::set_interrupt_poll(nullptr);
    EXPECT_NO_THROW(camcore::poll_interrupt());
    camcore::set_interrupt_poll([] { return true; });
    EXPECT_THROW(camcore::poll_interrupt(), camcore::Interrupted);
    // Clears the hook so that later tests which poll do not throw Interrupted.
    camcore::set_interrupt_poll(nullptr);
}

TEST(FormatFixed, AgreesWithPrintfOverRandomValuesAndPrecisions) {
    std::mt19937_64 rng(11);
    std::vector<char> buf(2000);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Even iterations replace the raw bits with a 53-bit integer scaled by 2 to the power -100
        // to -21. These have small magnitudes, which exercises the rounding of fraction digits.
        if (i % 2 == 0) v = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(rng() % 80) - 100);
        if (std::isnan(v) || std::isinf(v)) continue;
        // Every fifth value asks for up to 399 decimals to exercise long exact expansions; the
        // 2000-byte buffer holds these.
        const int decimals = i % 5 == 0 ? static_cast<int>(rng() % 400) : static_cast<int>(rng() % 12);
        std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
        ASSERT_EQ(camcore::format_fixed(v, decimals), buf.data()) << decimals;
        // The "x" prefix checks that append_fixed adds to the existing text instead of replacing
        // it.
        std::string appended = "x";
        camcore::append_fixed(appended, v, decimals);
        ASSERT_EQ(appended, "x" + std::string(buf.data()));
    }
}
