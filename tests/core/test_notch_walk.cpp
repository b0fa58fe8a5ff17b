// A round notch the wheel fits, as the clearance and the row-motion measure see it: a row over
// the notch lies nearer to its far side than to the near side its walk along the contour comes
// from, and the nearest point must still be found; a row cleared out of one corner's reach must
// not run on across the notch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "camcore/clearance.hpp"
#include "camcore/row_motion.hpp"
#include "contour_walk.hpp"
#include "test_support.hpp"

using camcore::Point;

namespace {

// The distance from p to the closed polygon, edge by edge.
double plain_distance(const std::vector<Point>& c, const Point& p) {
    double best = camcore::distance(p, c[0]);
    for (std::size_t k = 0; k < c.size(); ++k)
        best = std::min(best, camcore::distance(p, camcore::nearest_on_segment(p, c[k], c[(k + 1) % c.size()])));
    return best;
}

// Rows across the notch of notched_circle(20, 1, ...) as a spline through a wheel's offset
// rounds it: on a bowl that dips into the notch by `dip` between the corners' offsets, so that
// the rows past the notch's middle lie inside the far corner's reach.
std::vector<Point> rows_over_notch(double radius, double dip, int count) {
    std::vector<Point> rows;
    for (int i = 0; i < count; ++i) {
        const double x = -1.5 + 3.0 * i / (count - 1);
        const double top = std::sqrt(std::pow(20 + radius, 2) - x * x);
        rows.push_back({x, top - dip * std::exp(-x * x / 0.25)});
    }
    return rows;
}

}  // namespace

TEST(NotchWalk, TheWalkFromTheNearSideFindsTheFarCorner) {
    const std::vector<Point> notched = camtest::notched_circle(20, 1, 0.01);
    const camcore::PointSpan contour = camcore::span_of(notched);
    const camcore::detail::WalkCheck check(contour);
    // Each row walked to from the one before, from the left of the notch to its right.
    const std::vector<Point> rows = rows_over_notch(1.0, 0.8, 61);
    std::size_t at = camcore::detail::nearest_point(contour, rows[0]);
    bool stopped_short = false;
    for (const Point& p : rows) {
        double plain2 = 0, d2 = 0;
        const std::size_t walked = camcore::detail::walk_to_point(contour, p, at, plain2);
        at = camcore::detail::walk_to_nearest_point(contour, p, at, d2, check);
        stopped_short = stopped_short || std::sqrt(plain2) > plain_distance(notched, p) + 0.01;
        EXPECT_NEAR(camcore::detail::foot_at_point(contour, p, at).distance, plain_distance(notched, p), 1e-9);
        (void)walked;
    }
    EXPECT_TRUE(stopped_short);  // the plain walk does stop on the near side
}

TEST(NotchWalk, RowsRoundedIntoTheFarCornerGoOutOntoTheWheelsReachNearby) {
    // Wheels as wide as the notch and a little narrower: every row deeper than the bound goes out
    // onto the wheel's reach, each no farther than the depth it lay at allows (never across the
    // notch to the circle beyond), and the rows clear of the contour stay.
    const std::vector<Point> notched = camtest::notched_circle(20, 1, 0.01);
    for (double radius : {1.0, 0.995, 0.9}) {
        const std::vector<Point> rows = rows_over_notch(radius, 0.8, 121);
        double before = 0;
        for (const Point& p : rows) before = std::max(before, radius - plain_distance(notched, p));
        ASSERT_GT(before, 0.01) << radius;
        const std::vector<Point> out = camcore::clear_of_contour(camcore::span_of(notched), radius,
                                                                 camcore::span_of(rows), 0.2, camcore::kMaxRowDepth);
        ASSERT_EQ(out.size(), rows.size()) << radius;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double was = plain_distance(notched, rows[i]), now = plain_distance(notched, out[i]);
            EXPECT_GT(now, radius - camcore::kMaxRowDepth) << radius << " " << i;
            EXPECT_LT(camcore::distance(out[i], rows[i]), 2 * std::max(radius - was, 0.0) + 1e-9) << radius << " " << i;
        }
    }
}

TEST(NotchWalk, TheMotionMeasureFindsTheFarSideWithoutTheHollows) {
    // The straight motion between two rows on either side of the notch's middle, both inside the
    // far corner's reach: measured with no hollow handed on (the wheel fits the notch), as deep as
    // the contour has it.
    const std::vector<Point> notched = camtest::notched_circle(20, 1, 0.01);
    const double radius = 1.0;
    const std::vector<Point> rows = rows_over_notch(radius, 0.8, 61);
    std::vector<camcore::AxisRow> axis;
    for (const Point& p : rows) axis.push_back(camcore::axis_row(p));
    double exact = 0;
    for (const Point& p : rows) exact = std::max(exact, radius - plain_distance(notched, p));
    const std::vector<camcore::ReachPocket> none;
    const camcore::ContourDistance contour(camcore::span_of(notched), radius, &none);
    EXPECT_GE(camcore::row_motion_depth(contour, radius, axis).depth, exact - 1e-9);
}
