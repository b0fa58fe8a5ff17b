#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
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
    auto unit_points = [](std::vector<double> angles) {
        std::vector<Point> v;
        for (double a : angles) v.push_back({std::cos(a), std::sin(a)});
        return v;
    };
    EXPECT_EQ(camcore::extreme_direction(camcore::span_of(unit_points({0.5, 1.0, 2.5, -1.9})), {0, 0}),
              std::atan2(std::sin(2.5), std::cos(2.5)));
    // 2.5 and -2.5 straddle pi: taken in [0, 2 pi) the largest is -2.5 + 2 pi, back to -2.5.
    const auto straddle = unit_points({2.5, 3.0, -2.5, -3.0});
    const double a = std::atan2(std::sin(-2.5), std::cos(-2.5)) + 2 * camcore::kPi;
    EXPECT_EQ(camcore::extreme_direction(camcore::span_of(straddle), {0, 0}), std::atan2(std::sin(a), std::cos(a)));
    // Each point's own arctangent decides on the exact values, also across the sectors.
    for (double angle : {-2.0, -1.0, -0.0, 0.0, 1.0, 2.0, 3.0, camcore::kPi}) {
        const auto one = unit_points({angle - 0.25, angle});
        const Point w = one[1];
        double expected = std::max(std::atan2(one[0].y, one[0].x), std::atan2(w.y, w.x));
        EXPECT_EQ(camcore::extreme_direction(camcore::span_of(one), {0, 0}), expected) << angle;
    }
    // A point on the centre (angle 0), or not finite: every arctangent is taken; NaN wins.
    EXPECT_EQ(camcore::extreme_direction(camcore::span_of(unit_points({1.0, 0.5})), {std::cos(0.5), std::sin(0.5)}),
              std::atan2(std::sin(1.0) - std::sin(0.5), std::cos(1.0) - std::cos(0.5)));
    EXPECT_EQ(camcore::extreme_direction(camcore::span_of(unit_points({0.5, 1.0})), {std::cos(1.0), std::sin(1.0)}),
              0.0);
    EXPECT_TRUE(
        std::isnan(camcore::extreme_direction(camcore::span_of(std::vector<Point>{{1, 0}, {kNan, 1}}), {0, 0})));
    EXPECT_EQ(camcore::extreme_direction(camcore::span_of(std::vector<Point>{{1, 0}, {-kInf, 1}}), {0, 0}),
              camcore::kPi);
}

namespace {

// The largest polar angle by its definition: every point's arctangent, unwrapped into [0, 2 pi)
// when some lie above 2.0 and some below -2.0, the largest (numpy's max: a NaN wins) brought
// back into (-pi, pi].
double extreme_by_arctangents(const std::vector<Point>& pts, Point o) {
    std::vector<double> angles;
    bool above = false, below = false;
    for (const Point& p : pts) {
        angles.push_back(std::atan2(p.y - o.y, p.x - o.x));
        above = above || angles.back() > 2.0;
        below = below || angles.back() < -2.0;
    }
    const bool turn = above && below;
    double m = -kInf;
    for (double a : angles) {
        if (std::isnan(m)) break;
        if (turn && a < 0) a += camcore::kTwoPi;
        if (std::isnan(a) || a > m) m = a;
    }
    return turn ? std::atan2(std::sin(m), std::cos(m)) : m;
}

// Points at the given polar angles and radii about `o`.
std::vector<Point> rays(Point o, const std::vector<double>& angles, double radius = 1.0) {
    std::vector<Point> v;
    for (double a : angles) v.push_back({o.x + radius * std::cos(a), o.y + radius * std::sin(a)});
    return v;
}

}  // namespace

TEST(ExtremeDirection, EveryKernelGivesTheArctangentsMaximum) {
    // Each kernel against the definition, on clouds of every length up to 40 (every remainder of
    // the vector widths), and on points set to settle the bounds 2.0 and -2.0 within rounding:
    // the largest or smallest direction near a bound, one near a bound among others beyond it,
    // and both bounds at once.
    std::mt19937_64 rng(3);
    std::normal_distribution<double> coordinate(0.0, 10.0);
    std::vector<std::pair<std::vector<Point>, Point>> cases;
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<Point> cloud(static_cast<std::size_t>(trial % 40 + 1));
        for (Point& p : cloud) p = {coordinate(rng), coordinate(rng)};
        if (trial % 5 == 0) cloud.push_back(cloud.front());                     // a repeated point
        if (trial % 7 == 0) cloud.push_back({2 * cloud[0].x, 2 * cloud[0].y});  // a tie seen from the origin
        cases.push_back({cloud, trial % 3 == 0 ? Point{0, 0} : Point{coordinate(rng), coordinate(rng)}});
    }
    for (double d : {-1e-9, -1e-10, -1e-13, -1e-16, 0.0, 1e-16, 1e-13, 1e-10, 1e-9}) {
        for (const std::vector<double>& angles :
             std::vector<std::vector<double>>{{2.0 + d, -2.5, 0.3},
                                              {2.0 + d, 2.5, -2.5, 1.0, 1.5},
                                              {2.0 + d, 1.0, -2.5},
                                              {-2.0 + d, 2.5, 0.1},
                                              {-2.0 + d, -2.5, 2.5, -1.0},
                                              {-2.0 + d, 1.0},
                                              {2.0 + d, -2.0 - d, 0.5, 0.5, 0.5},
                                              {3.0, -3.1, -camcore::kPi, 2.0 + d, -2.0 + d}}) {
            cases.push_back({rays({0, 0}, angles), {0, 0}});
            cases.push_back({rays({1.5, -0.25}, angles, 7.0), {1.5, -0.25}});
        }
    }
    // Points whose pseudo-angle equals the bound's exactly while their arctangent lies beyond
    // 2.0 (or -2.0): only the arctangent tells that they straddle the direction pi with the
    // others.
    const Point above_two{-20.929873024208785, 45.73260689089808};
    const Point below_minus_two{-17.57984289549062, -38.41265751652178};
    for (Point p : {above_two, Point{2 * above_two.x, 2 * above_two.y}}) {
        auto with = [&](std::vector<double> angles) {
            std::vector<Point> v = rays({0, 0}, angles);
            v.insert(v.begin() + 1, p);
            return v;
        };
        cases.push_back({with({-2.5, 0.3}), {0, 0}});
        cases.push_back({with({-2.5, 2.5, 1.0}), {0, 0}});
    }
    cases.push_back({{below_minus_two, {std::cos(2.5), std::sin(2.5)}, {1, 0}}, {0, 0}});
    // A point on the centre, and points that are not numbers.
    cases.push_back({rays({0, 0}, {0.5, 1.0, 2.5, -2.5, 0.1, 0.2, 0.3, 0.4, 0.6}), {std::cos(0.5), std::sin(0.5)}});
    cases.push_back({{{1, 0}, {kNan, 1}, {0, 1}, {-1, 0}, {0, -1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, {0, 0}});
    cases.push_back({{{1, 0}, {-kInf, 1}, {0, 1}, {-1, 0}, {0, -1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, {0, 0}});
    for (camcore::ScanKernel kernel : camcore::scan_kernels()) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const auto& [cloud, o] = cases[k];
            EXPECT_TRUE(camtest::same_bits(camcore::extreme_direction(camcore::span_of(cloud), o, kernel),
                                           extreme_by_arctangents(cloud, o)))
                << "kernel " << static_cast<int>(kernel) << ", case " << k;
        }
    }
}
