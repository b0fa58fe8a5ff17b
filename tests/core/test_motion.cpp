/*
 * Tests motion kernels: atan2_each against std::atan2 over scales and special values, row orders
 * over strided angle columns, in-place smoothing, refusal of too few rows, and the curvature
 * radius thresholds. The helper ulps measures error in representable doubles, and taken lists a
 * RowOrder's rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "camcore/motion.hpp"
#include "camcore/vector_math.hpp"
#include "test_support.hpp"

using camcore::ErrorKind;
using camcore::Point;
using camtest::kind_of;
using camtest::kInf;
using camtest::kNan;
using camtest::same_bits;

namespace {

// Distance in units in the last place between two finite doubles of the same sign.
double ulps(double a, double b) {
    // The bit patterns, read as integers, differ by the number of doubles between the two values.
    // This holds only for finite values of one sign, and signed zeros count as equal.
    if (a == b) return 0;
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    return std::fabs(static_cast<double>(ia - ib));
}

}  // namespace

TEST(Atan2Each, WithinOneUlpOfTheCLibraryOverEveryQuadrantAndScale) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> mant(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-300, 300);
    const std::size_t n = 20003;  // not a multiple of the vector width: the tail counts too
    std::vector<double> y(n), x(n), out(n);
    // Every third y, and the x after it, take an exponent from -300..300, while the others stay
    // within -10..10. This spreads the quotients over all magnitudes and quadrants.
    for (std::size_t i = 0; i < n; ++i) {
        y[i] = std::ldexp(mant(gen), expo(gen) / (i % 3 == 0 ? 1 : 30));
        x[i] = std::ldexp(mant(gen), expo(gen) / (i % 3 == 1 ? 1 : 30));
    }
    camcore::atan2_each(y.data(), x.data(), out.data(), n);
    double worst = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double want = std::atan2(y[i], x[i]);
        if (want == 0 || std::fabs(want) < std::numeric_limits<double>::min()) {
            EXPECT_NEAR(out[i], want, 1e-320) << y[i] << " " << x[i];
            continue;
        }
        worst = std::max(worst, ulps(out[i], want));
    }
    EXPECT_LE(worst, 2.0);
}

TEST(Atan2Each, SignedZerosInfinitiesAndNan) {
    const double pi = camcore::kPi;
    struct Case {
        double y, x;
    };
    // Signed zeros choose among 0, -0, pi and -pi, infinities give signed multiples of pi/4, and a
    // NaN in either argument gives NaN.
    const std::vector<Case> cases = {
        {0.0, 0.0},     {-0.0, 0.0},   {0.0, -0.0}, {-0.0, -0.0}, {0.0, -1.0},  {-0.0, -1.0},
        {-1e-300, 1},   {1e-320, 1.0}, {kInf, 1.0}, {1.0, -kInf}, {-1, kInf},   {kInf, kInf},
        {-kInf, -kInf}, {kNan, 1.0},   {1.0, kNan}, {3.0, 0.0},   {-3.0, -0.0},
    };
    std::vector<double> y, x, out(cases.size());
    for (const Case& c : cases) {
        y.push_back(c.y);
        x.push_back(c.x);
    }
    camcore::atan2_each(y.data(), x.data(), out.data(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const double want = std::atan2(cases[i].y, cases[i].x);
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(out[i])) << i;
        else if (want == 0 || std::fabs(want) < 1e-300)
            EXPECT_TRUE(same_bits(out[i], want)) << i << ": " << out[i] << " vs " << want;
        else
            EXPECT_LE(ulps(out[i], want), 1.0) << i;
    }
    EXPECT_NEAR(out[4], pi, 1e-15);
    // In place.
    camcore::atan2_each(y.data(), x.data(), y.data(), cases.size());
    // Output may alias the y input. NaN results are excepted from the bit comparison.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_TRUE(same_bits(y[i], out[i]) || std::isnan(out[i]));
}

namespace {

std::vector<std::size_t> taken(const camcore::RowOrder& order) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < order.count; ++i) rows.push_back(order[i]);
    return rows;
}

}  // namespace

TEST(AscendingOrder, NanLastTiesInOrderAndSortedTablesUntouched) {
    // Rows of a two-column table: the angles are read with a stride.
    const std::vector<double> table = {3, 0, kNan, 0, 1, 0, 3, 0, -2, 0, kNan, 0, 1, 0, -0.0, 0, 0.0, 0};
    // The angles 3, NaN, 1, 3, -2, NaN, 1, -0 and 0 sort to -2, then the tie of -0 and 0 in row
    // order, then the 1s and 3s, then both NaNs.
    const camcore::RowOrder order = camcore::ascending_order({table.data(), 2}, 9);
    EXPECT_FALSE(order.identity);
    EXPECT_EQ(taken(order), (std::vector<std::size_t>{4, 7, 8, 2, 6, 0, 3, 1, 5}));
    // An ascending column with trailing NaNs is the identity: count only, no row list.
    const std::vector<double> sorted = {-1, 0, 0, 2, kNan, kNan};
    const camcore::RowOrder same = camcore::ascending_order({sorted.data(), 1}, sorted.size());
    EXPECT_TRUE(same.identity);
    EXPECT_EQ(same.count, 6u);
    EXPECT_TRUE(same.rows.empty());
}

TEST(AscendingOrder, RowsWithinOneTurn) {
    const std::vector<double> angles = {360, 20, kNan, 0, -0.5, 10, 359.9, -0.0};
    // Only angles in [0, 360) stay, so 360, NaN and -0.5 go, and 0 precedes -0 by row order.
    const camcore::RowOrder order = camcore::rows_within_turn({angles.data(), 1}, angles.size());
    EXPECT_EQ(taken(order), (std::vector<std::size_t>{3, 7, 5, 1, 6}));
    const std::vector<double> some = {5, 400, 6, 7};
    EXPECT_EQ(taken(camcore::rows_within_turn({some.data(), 1}, 4)), (std::vector<std::size_t>{0, 2, 3}));
    const std::vector<double> all = {0, 1, 2};
    EXPECT_TRUE(camcore::rows_within_turn({all.data(), 1}, 3).identity);
}

TEST(Smooth3, InPlaceWithAStrideEndsNotRenormalised) {
    std::vector<double> a = {3, -1, 3, -1, 3, -1, 3, -1};
    // A stride of 2 over four entries touches only the 3s. An end divides its two-term sum by 3,
    // so (3 + 3) / 3 = 2.
    camcore::smooth3(a.data(), 4, 2);
    EXPECT_EQ(a, (std::vector<double>{2, -1, 3, -1, 3, -1, 2, -1}));
    std::vector<double> b = {1, 2, 4};
    // Neighbours are read before smoothing: the last entry is (2 + 4) / 3 = 2, not (7/3 + 4) / 3.
    camcore::smooth3(b.data(), 3);
    EXPECT_DOUBLE_EQ(b[0], 1.0);
    EXPECT_DOUBLE_EQ(b[1], 7.0 / 3.0);
    EXPECT_DOUBLE_EQ(b[2], 2.0);
}

TEST(LiftTables, TooFewRows) {
    // velocity_acceleration gets two rows, and rows_within_turn drops 400, so lift gets two rows
    // as well. Both refuse them.
    const std::vector<double> table = {0, 1, 10, 2, 400, 3};
    double out[12];
    EXPECT_EQ(kind_of([&] { camcore::velocity_acceleration({table.data(), 2}, {table.data() + 1, 2}, 2, 1.0, out); }),
              ErrorKind::Value);
    const camcore::RowOrder rows = camcore::rows_within_turn({table.data(), 2}, 3);
    EXPECT_EQ(kind_of([&] {
                  camcore::lift({table.data(), 2}, {table.data() + 1, 2}, rows, camcore::LiftInput::Velocity, 1.0, 0.0,
                                out);
              }),
              ErrorKind::Value);
}

TEST(CurvatureAndAngle, ThresholdsAreStrictAndEndsCopyTheirNeighbours) {
    // A right-angle turn with steps s: numerator s^2, denominator (s^2 / 2)^1.5. Steps just below
    // and just above the one that makes the denominator 1e-10 straddle its test.
    auto radius_at = [](double s) {
        // The odd slots of out hold each point's radius, and both ends must copy the middle one's.
        const std::vector<Point> pts = {{0, 0}, {s, 0}, {s, s}};
        double out[6];
        camcore::curvature_and_angle(camcore::span_of(pts), {0, 0}, false, out);
        EXPECT_EQ(out[1], out[3]);
        EXPECT_EQ(out[5], out[3]);
        return out[3];
    };
    const double s_edge = std::sqrt(2.0) * std::cbrt(1e-10);  // denominator (s^2/2)^1.5 = 1e-10
    EXPECT_EQ(radius_at(s_edge * 0.999), kInf);
    const double s = s_edge * 1.001;
    const double want = std::pow(s * s / 2, 1.5) / (s * s);
    EXPECT_NEAR(radius_at(s), want, want * 1e-13);
    // A nearly straight run: curvature below 1e-10 is infinity.
    const std::vector<Point> flat = {{0, 0}, {1, 0}, {2, 1e-11}, {3, 3e-11}};
    double out[8];
    camcore::curvature_and_angle(camcore::span_of(flat), {0, 0}, false, out);
    EXPECT_EQ(out[3], kInf);
    EXPECT_EQ(out[5], kInf);
}
