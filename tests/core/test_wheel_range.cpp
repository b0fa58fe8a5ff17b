/*
 * Checks the wheel-range input guards on chosen values: the accepted accuracy factors, the
 * diameter size limit, and which label texts read as zero.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "camcore/wheel_range.hpp"
#include "test_support.hpp"

using camtest::kInf;
using camtest::kNan;

// Factors above 0 up to 1000 pass. Zero, negatives, NaN and infinities fail.
TEST(WheelRange, AccuracyFactorsFromAboveZeroToTheBound) {
    struct Case {
        double factor;
        bool accepted;
    };
    for (const Case& c : {Case{1, true}, Case{1e-9, true}, Case{1000, true}, Case{1000.0000001, false},
                          Case{1e6, false}, Case{0, false}, Case{-1, false}, Case{kNan, false}, Case{kInf, false}})
        EXPECT_EQ(camcore::accuracy_factor_accepted(c.factor), c.accepted) << c.factor;
}

TEST(WheelRange, DiametersBelowTheLimitInSize) {
    EXPECT_TRUE(camcore::within_diameter_limit(300));
    // This passes and 1e11 fails, so the limit lies between them.
    EXPECT_TRUE(camcore::within_diameter_limit(99999999999.9999));
    EXPECT_TRUE(camcore::within_diameter_limit(-5));  // the sign is checked elsewhere
    for (double d : {1e11, -1e11, 1e300, kInf, -kInf, kNan}) EXPECT_FALSE(camcore::within_diameter_limit(d)) << d;
}

// A label reads zero only when it holds digits and every digit is zero, with any sign or point. An
// empty label, a lone sign or point, "nan", and an exponent form do not read zero.
TEST(WheelRange, LabelsThatReadZero) {
    for (std::string_view text : {"0.0000", "-0.0000", "0", "00.00"})
        EXPECT_TRUE(camcore::label_reads_zero(text)) << text;
    for (std::string_view text : {"0.0001", "-0.0001", "300.0000", "", "-", ".", "nan", "1e-300"})
        EXPECT_FALSE(camcore::label_reads_zero(text)) << text;
}
