#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "camcore/error_correction.hpp"
#include "test_support.hpp"

using camcore::ErrorPick;
using camcore::ErrorRange;
using camcore::ErrorRanges;
using camtest::kNan;
using camtest::same_bits;

namespace {

// Whole-degree ends make ties between ranges common; the last ranges of some tables reach 360,
// lie reversed, or hold NaN, which sends the fast choice back to the by-the-book one.
std::vector<ErrorRange> random_ranges(std::mt19937& rng, int count, bool odd_ends) {
    std::uniform_int_distribution<int> whole(0, 359);
    std::vector<ErrorRange> r;
    for (int k = 0; k < count; ++k) {
        double a = whole(rng), b = whole(rng);
        if (a > b && k % 3 != 0) std::swap(a, b);  // a third may stay reversed
        r.push_back({a, b, 0.01 * k, -0.02 * k});
    }
    if (odd_ends && count > 1) {
        r[0].end_angle = 360.0;
        r[1].start_angle = (rng() % 2) != 0 ? kNan : -15.0;
    }
    return r;
}

}  // namespace

TEST(ErrorRanges, FastChoiceEqualsTheStepByStepOne) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> any(-400.0, 800.0);
    std::uniform_int_distribution<int> whole(-360, 720);
    for (int table = 0; table < 200; ++table) {
        const std::vector<ErrorRange> list = random_ranges(rng, 1 + table % 12, table % 4 == 0);
        const ErrorRanges ranges(list);
        for (int i = 0; i < 400; ++i) {
            const double angle = i % 2 == 0 ? any(rng) : static_cast<double>(whole(rng)) + (i % 4 == 1 ? 0.5 : 0.0);
            const ErrorPick fast = ranges.pick(angle);
            const ErrorPick slow = camcore::pick_error(angle, ranges);
            ASSERT_EQ(fast.kind, slow.kind) << "table " << table << " angle " << angle;
            ASSERT_EQ(fast.record, slow.record) << "table " << table << " angle " << angle;
            ASSERT_TRUE(same_bits(ranges.value(fast), ranges.value(slow)));
        }
    }
}

TEST(ErrorRanges, ChoicesAtTheEdges) {
    struct Case {
        std::vector<ErrorRange> ranges;
        double angle;
        ErrorPick::Kind kind;
        std::size_t record;
    };
    using K = ErrorPick::Kind;
    const std::vector<Case> cases = {
        {{}, 12.0, K::None, 0},
        {{{0, 90, 1, 2}}, kNan, K::None, 0},
        {{{0, 90, 1, 2}, {90, 180, 3, 4}}, 90.0, K::Interpolated, 0},  // the first holder decides
        {{{0, 90, 1, 2}, {180, 270, 3, 4}}, 135.0, K::EndError, 0},    // a tie keeps the earlier range
        {{{300, 30, 1, 2}}, 0.0, K::EndError, 0},                        // a reversed range holds nothing
        {{{30, 30, 1, 2}}, 390.0, K::StartError, 0},                     // no width: the start error
        {{{10, 20, 1, 2}, {340, 350, 3, 4}}, 0.0, K::StartError, 0},     // 10 away either way: the first
        {{{10, 20, 1, 2}, {200, 360, 3, 4}}, 3.0, K::EndError, 1},       // 360 is 3 away, across 0
    };
    for (const Case& c : cases) {
        const ErrorRanges ranges(c.ranges);
        const ErrorPick pick = ranges.pick(c.angle);
        EXPECT_EQ(pick.kind, c.kind) << "angle " << c.angle;
        EXPECT_EQ(pick.record, c.record) << "angle " << c.angle;
    }
}

TEST(CyclicLeftNormals, CircleAndDegenerateRows) {
    const auto ccw = camtest::arc_points(0, 0, 10, 0, 2 * camcore::kPi * 35 / 36, 36);
    const auto normals = camcore::cyclic_left_normals(camcore::span_of(ccw));
    for (std::size_t i = 0; i < ccw.size(); ++i) {
        EXPECT_NEAR(normals[i].x, -ccw[i].x / 10, 1e-12);
        EXPECT_NEAR(normals[i].y, -ccw[i].y / 10, 1e-12);
    }
    const std::vector<camcore::Point> one = {{3, 4}};
    EXPECT_TRUE(std::isnan(camcore::cyclic_left_normals(camcore::span_of(one))[0].x));
    EXPECT_TRUE(camcore::cyclic_left_normals(camcore::PointSpan{}).empty());
}
