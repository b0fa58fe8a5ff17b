#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camcore/conjugate.hpp"
#include "test_support.hpp"

using camcore::Point;
using camtest::kInf;
using camtest::kNan;

namespace {

std::vector<Point> on_x_axis(const std::vector<double>& xs) {
    std::vector<Point> v;
    for (double x : xs) v.push_back({x, 0.0});
    return v;
}

}  // namespace

TEST(DropOutliers, RowsAtTheBoundAreRemoved) {
    // Centroid 0, distances 3, 1, 1, 3: the median of an even count is the mean of the middle
    // two, 2.
    const auto pts = on_x_axis({-3, -1, 1, 3});
    EXPECT_EQ(camcore::drop_outliers(pts, 1.5).size(), 2u);  // 3 < 2 * 1.5 fails: removed
    EXPECT_EQ(camcore::drop_outliers(pts, 1.5000001).size(), 4u);
    const auto odd = on_x_axis({-4, -1, 0, 1, 4});  // median 1
    const auto kept = camcore::drop_outliers(odd, 4.0);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].x, -1.0);
    EXPECT_EQ(kept[2].x, 1.0);
}

TEST(DropOutliers, MedianZeroKeepsTheRowsOnTheCentroid) {
    EXPECT_EQ(camcore::drop_outliers({{2, 5}}, 2.0).size(), 1u);
    EXPECT_EQ(camcore::drop_outliers({{2, 5}, {2, 5}}, 2.0).size(), 2u);
    const auto kept = camcore::drop_outliers(on_x_axis({0, 0, 1, 0, -1}), 2.0);
    ASSERT_EQ(kept.size(), 3u);
    for (const Point& p : kept) EXPECT_EQ(p.x, 0.0);
    EXPECT_TRUE(camcore::drop_outliers({}, 2.0).empty());
    // A NaN row makes the centroid NaN: nothing is kept.
    EXPECT_TRUE(camcore::drop_outliers({{0, 0}, {kNan, 0}, {1, 1}}, 2.0).empty());
}

TEST(ArmCrossings, SignBitDecidesAndInterpolatesByDistance) {
    std::vector<Point> out;
    std::vector<double> scratch;
    // Distances from the origin 1, 3, 1 with L1 = 3: the middle point is exactly on the circle,
    // which counts as outside, so both segments cross and both give that point.
    const std::vector<Point> touch = {{1, 0}, {3, 0}, {1, 0.0}};
    camcore::arm_crossings(camcore::span_of(touch), {0, 0}, 3.0, out, scratch);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 3.0);
    EXPECT_EQ(out[1].x, 3.0);
    // A point just inside is inside: no crossing at all.
    camcore::arm_crossings(camcore::span_of(touch), {0, 0}, std::nextafter(3.0, 4.0), out, scratch);
    EXPECT_TRUE(out.empty());
    // Interpolation by distance along the segment, in segment order; the last segment too.
    const std::vector<Point> square = {{10, -1}, {10, 1}, {0, 1}, {0, -1}, {10, -1}};
    camcore::arm_crossings(camcore::span_of(square), {12, 0}, 5.0, out, scratch);
    ASSERT_EQ(out.size(), 2u);
    const double d_in = std::sqrt(5.0), d_out = std::sqrt(145.0);
    const double t = (5.0 - d_in) / (d_out - d_in);
    EXPECT_DOUBLE_EQ(out[0].x, 10.0 - 10.0 * t);
    EXPECT_EQ(out[0].y, 1.0);
    EXPECT_DOUBLE_EQ(out[1].x, 10.0 * (1 - t));
    EXPECT_EQ(out[1].y, -1.0);
    // Distances within 1e-9 of each other across the circle: the midpoint.
    const std::vector<Point> flat = {{-1, 5 - 1e-10}, {1, 5 + 1e-10}};
    camcore::arm_crossings(camcore::span_of(flat), {0, 0}, std::hypot(1.0, 5.0), out, scratch);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].x, 0.0);
}

TEST(ExtremeDirection, LargestAngleWithAndWithoutUnwrapping) {
    // Angles 0.5, 1.0, 2.5 and -1.9 from the origin: none below -2.0, so no unwrapping.
    auto at = [](std::vector<double> angles) {
        std::vector<Point> v;
        for (double a : angles) v.push_back({std::cos(a), std::sin(a)});
        return v;
    };
    EXPECT_EQ(camcore::extreme_direction(camcore::span_of(at({0.5, 1.0, 2.5, -1.9})), {0, 0}),
              std::atan2(std::sin(2.5), std::cos(2.5)));
    // 2.5 and -2.5 straddle pi: taken in [0, 2 pi) the largest is -2.5 + 2 pi, back to -2.5.
    const auto straddle = at({2.5, 3.0, -2.5, -3.0});
    const double a = std::atan2(std::sin(-2.5), std::cos(-2.5)) + 2 * camcore::kPi;
    EXPECT_EQ(camcore::extreme_direction(camcore::span_of(straddle), {0, 0}), std::atan2(std::sin(a), std::cos(a)));
    // Each point's own arctangent decides on the exact values, also across the sectors.
    for (double angle : {-2.0, -1.0, -0.0, 0.0, 1.0, 2.0, 3.0, camcore::kPi}) {
        const auto one = at({angle - 0.25, angle});
        const Point w = one[1];
        double expected = std::max(std::atan2(one[0].y, one[0].x), std::atan2(w.y, w.x));
        EXPECT_EQ(camcore::extreme_direction(camcore::span_of(one), {0, 0}), expected) << angle;
    }
    // A point on the centre (angle 0), or not finite: every arctangent is taken; NaN wins.
    EXPECT_EQ(camcore::extreme_direction(camcore::span_of(at({1.0, 0.5})), {std::cos(0.5), std::sin(0.5)}),
              std::atan2(std::sin(1.0) - std::sin(0.5), std::cos(1.0) - std::cos(0.5)));
    EXPECT_EQ(camcore::extreme_direction(camcore::span_of(at({0.5, 1.0})), {std::cos(1.0), std::sin(1.0)}), 0.0);
    EXPECT_TRUE(
        std::isnan(camcore::extreme_direction(camcore::span_of(std::vector<Point>{{1, 0}, {kNan, 1}}), {0, 0})));
    EXPECT_EQ(camcore::extreme_direction(camcore::span_of(std::vector<Point>{{1, 0}, {-kInf, 1}}), {0, 0}),
              camcore::kPi);
}
