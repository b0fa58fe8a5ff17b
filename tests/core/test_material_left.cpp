#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "camcore/material_left.hpp"
#include "camcore/numeric.hpp"
#include "camcore/wheel_reach.hpp"

using camcore::kPi;
using camcore::Point;

namespace {

// A 10 x 10 square, counter-clockwise, with a round notch of radius 1 in its top edge centred at
// (5, 10), sampled about every 0.01; the notch's bottom (5, 9) is one of the points.
std::vector<Point> notched_square() {
    std::vector<Point> pts;
    auto line = [&](Point a, Point b) {
        const int n = static_cast<int>(std::ceil(camcore::distance(a, b) / 0.01));
        for (int k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) / n;
            pts.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    };
    line({0, 0}, {10, 0});
    line({10, 0}, {10, 10});
    line({10, 10}, {6, 10});
    for (int k = 0; k < 314; ++k) {  // clockwise from 0 to -pi about (5, 10): the notch
        const double a = -kPi * k / 314;
        pts.push_back({5 + std::cos(a), 10 + std::sin(a)});
    }
    line({4, 10}, {0, 10});
    return pts;
}

// The square's outline grown by `r`, its corners cut: a wheel-centre path that runs straight
// across the notch at the height of the top edge's path.
std::vector<Point> path_across(double r) {
    return {{0, -r}, {10, -r}, {10 + r, 0}, {10 + r, 10}, {10, 10 + r}, {0, 10 + r}, {-r, 10}, {-r, 0}};
}

TEST(MaterialLeft, MeasuresTheNotchBottomAPathPassesOver) {
    const std::vector<Point> contour = notched_square();
    const double r = 0.95;
    // The wheel fits the notch: it bridges nothing there, but a wheel twice as wide does.
    for (const camcore::ReachPocket& p : camcore::wheel_reach(camcore::span_of(contour), r)) EXPECT_LE(p.depth, 1e-4);
    const std::vector<camcore::ReachPocket> hollows = camcore::material_hollows(camcore::span_of(contour), r);
    ASSERT_EQ(hollows.size(), 1U);
    // A wheel wider than the notch bridges it: the checks judge that hollow.
    EXPECT_TRUE(camcore::material_hollows(camcore::span_of(contour), 1.05).empty());

    const std::vector<Point> across = path_across(r);
    const camcore::MaterialLeft m = camcore::material_left(camcore::span_of(contour), hollows, camcore::span_of(across),
                                                           r);
    EXPECT_NEAR(m.depth, 1.0, 1e-12);  // the bottom (5, 9) lies 1 + r below the straight path
    EXPECT_NEAR(m.at.x, 5, 1e-12);
    EXPECT_NEAR(m.at.y, 9, 1e-12);
    EXPECT_EQ(contour[m.point].x, m.at.x);
}

TEST(MaterialLeft, APathThatFollowsTheNotchLeavesOnlyTheSagOfItsChords) {
    const std::vector<Point> contour = notched_square();
    const double r = 0.95;
    // The exact path into the notch, sampled every degree: round the corner (6, 10) at r, the arc
    // of radius 1 - r about the notch's centre (touching the corners' arcs on the top edge's
    // line), round the corner (4, 10).
    std::vector<Point> path = path_across(r);
    std::vector<Point> dip;
    auto arc = [&](Point c, double radius, int from, int to) {
        for (int k = from; k != to; k += to > from ? 1 : -1)
            dip.push_back({c.x + radius * std::cos(kPi * k / 180), c.y + radius * std::sin(kPi * k / 180)});
    };
    arc({6, 10}, r, 90, 180);
    arc({5, 10}, 1 - r, 360, 180);
    arc({4, 10}, r, 0, 90);
    path.insert(path.begin() + 5, dip.begin(), dip.end());
    const camcore::MaterialLeft m = camcore::material_left(camcore::span_of(contour),
                                                           camcore::material_hollows(camcore::span_of(contour), r),
                                                           camcore::span_of(path), r);
    const double sag = (1 - r) * (1 - std::cos(kPi / 360));
    EXPECT_GT(m.depth, -1e-12);
    EXPECT_LE(m.depth, sag + 1e-12);
}

TEST(MaterialLeft, AConvexContourHasNoHollowsToMeasure) {
    std::vector<Point> circle;
    circle.reserve(720);
    for (int k = 0; k < 720; ++k) circle.push_back({20 * std::cos(kPi * k / 360), 20 * std::sin(kPi * k / 360)});
    const std::vector<camcore::ReachPocket> hollows = camcore::material_hollows(camcore::span_of(circle), 5);
    EXPECT_TRUE(hollows.empty());
    const std::vector<Point> far{{100, 100}, {101, 100}, {100, 101}};
    EXPECT_EQ(camcore::material_left(camcore::span_of(circle), hollows, camcore::span_of(far), 5).depth,
              -std::numeric_limits<double>::infinity());
}

}  // namespace
