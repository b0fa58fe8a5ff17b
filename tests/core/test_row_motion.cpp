#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "camcore/numeric.hpp"
#include "camcore/resample.hpp"
#include "camcore/row_motion.hpp"
#include "test_support.hpp"

using camcore::AxisRow;
using camcore::ContourDistance;
using camcore::kPi;
using camcore::Point;
using camtest::arc_points;

namespace {

// A closed polygon of `n` points on the circle about (cx, 0) of radius r: its chords lie within
// (2 pi r / n)^2 / (8 r) of the circle, well below a nanometre here.
std::vector<Point> circle(double cx, double r, int n) {
    std::vector<Point> v = arc_points(cx, 0, r, 0, 2 * kPi, n + 1);
    v.pop_back();
    return v;
}

// The radius of the circle about (c, 0) of radius big_r at the polar angle t (it holds the origin).
double circle_radius(double c, double big_r, double t) {
    return c * std::cos(t) + std::sqrt(big_r * big_r - c * c * std::sin(t) * std::sin(t));
}

AxisRow row_on(double c, double big_r, double t) { return AxisRow{circle_radius(c, big_r, t), t}; }

// The exact depth of the motion between two rows under a wheel of radius w round the circle about
// (c, 0) of radius a, at `samples` points of each step, and with `rounding` the most the written
// rows' rounding could add (the depth falls fastest straight away from the circle's centre).
double exact_depth(double c, double a, double w, const std::vector<AxisRow>& rows, bool rounding, int samples) {
    double deepest = -1e300;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const double dt = std::remainder(rows[i + 1].angle - rows[i].angle, 2 * kPi);
        for (int k = 0; k <= samples; ++k) {
            const double t = static_cast<double>(k) / samples;
            const double r = rows[i].radius + t * (rows[i + 1].radius - rows[i].radius), th = rows[i].angle + t * dt;
            const Point p{r * std::cos(th), r * std::sin(th)};
            const double from_centre = std::hypot(p.x - c, p.y);
            double depth = w - std::abs(from_centre - a);
            if (rounding) {
                const Point u{(p.x - c) / from_centre, p.y / from_centre};
                depth += std::abs(u.x * p.x + u.y * p.y) / r * camcore::kWrittenHalfDigit +
                         std::abs(u.y * p.x - u.x * p.y) * camcore::to_radians(camcore::kWrittenHalfDigit);
            }
            deepest = std::max(deepest, depth);
        }
    }
    return deepest;
}

// A disc of radius 30 with a V-notch at +Y, 90 degrees wide and 4 deep, that a wheel of radius 8
// bridges: past the notch the nearest point jumps to its other side.
std::vector<Point> notched_disc() {
    const double notch = camcore::to_radians(6.0);
    std::vector<Point> cam = arc_points(0, 0, 30, kPi / 2 + notch, kPi / 2 + 2 * kPi - notch, 4000);
    cam.push_back({0, 30 - 4});
    return cam;
}

// Rows along the path of that wheel round the disc from the right of the notch to its left, 38
// from the axis but 3 micrometres nearer just past the notch: measured only against the notch's
// right side, where the walk from the rows before it ends, they would lie far clear of the cam.
std::vector<AxisRow> rows_across_notch() {
    std::vector<AxisRow> rows;
    for (int i = 0; i <= 60; ++i) {
        const double t = kPi / 2 - 0.3 + 0.6 * i / 60;
        rows.push_back({t > kPi / 2 + 0.11 && t < kPi / 2 + 0.145 ? 38 - 0.003 : 38.0, t});
    }
    return rows;
}

}  // namespace

TEST(RowMotion, RowsOnACircleAboutTheAxisMoveOnIt) {
    // X stays, C turns: the wheel centre runs on the circle of the path itself.
    const std::vector<Point> cam = circle(0, 30, 20000);
    const ContourDistance contour(camcore::span_of(cam), 10);
    std::vector<AxisRow> rows;
    for (int i = 0; i <= 36; ++i) rows.push_back({40, -2 * kPi * i / 36});
    const camcore::MotionDepth m = camcore::row_motion_depth(contour, 10, rows);
    EXPECT_NEAR(m.depth, 0, 1e-7);
}

TEST(RowMotion, TheMiddleOfASymmetricStepCutsByTheDropOfTheRadius) {
    // Rows at -delta and +delta on the path about (15, 0) of radius 45 have the same radius: the
    // motion between them is the circle of that radius about the axis, which at angle 0 lies
    // r(0) - r(delta) inside the path, straight towards the cam's centre.
    const double c = 15, a = 20, w = 25;
    const std::vector<Point> cam = circle(c, a, 200000);
    const ContourDistance contour(camcore::span_of(cam), w);
    for (double delta : {0.5, 1.0, 3.0}) {
        const double t = camcore::to_radians(delta);
        const std::vector<AxisRow> rows{row_on(c, a + w, -t), row_on(c, a + w, t)};
        const camcore::MotionDepth m = camcore::row_motion_depth(contour, w, rows);
        const double exact = circle_radius(c, a + w, 0) - circle_radius(c, a + w, t);
        EXPECT_NEAR(m.depth, exact, 1e-9 + 1e-6 * exact) << delta;
        EXPECT_EQ(m.step, 0u);
        EXPECT_NEAR(m.at.y, 0, 1e-9);
    }
}

TEST(RowMotion, UnevenStepsAreMeasuredAtTheTopOfTheirCut) {
    // Steps that end at different radii: the deepest point lies off their middles.
    const double c = 15, a = 20, w = 10;
    const std::vector<Point> cam = circle(c, a, 200000);
    const ContourDistance contour(camcore::span_of(cam), w);
    std::vector<AxisRow> rows;
    for (double deg : {-7.0, -4.5, -1.0, 2.5, 3.0, 6.5}) rows.push_back(row_on(c, a + w, camcore::to_radians(deg)));
    for (bool rounding : {false, true}) {
        const double exact = exact_depth(c, a, w, rows, rounding, 4000);
        EXPECT_NEAR(camcore::row_motion_depth(contour, w, rows, rounding).depth, exact, 0.01 * exact) << rounding;
    }
}

TEST(RowMotion, AHollowTheWheelBridgesIsMeasuredOnBothSides) {
    // Rows straight across the notch: measured against every segment.
    const std::vector<Point> cam = notched_disc();
    const ContourDistance contour(camcore::span_of(cam), 8);
    const std::vector<AxisRow> rows = rows_across_notch();
    double exact = -1e300;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        for (int k = 0; k <= 400; ++k) {
            const double s = k / 400.0, r = rows[i].radius + s * (rows[i + 1].radius - rows[i].radius);
            const double th = rows[i].angle + s * (rows[i + 1].angle - rows[i].angle);
            const Point p{r * std::cos(th), r * std::sin(th)};
            double d = 1e300;
            for (std::size_t j = 0; j < cam.size(); ++j) {
                const Point a = cam[j], b = cam[(j + 1) % cam.size()];
                const double ex = b.x - a.x, ey = b.y - a.y;
                const double u = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
                d = std::min(d, std::hypot(p.x - a.x - u * ex, p.y - a.y - u * ey));
            }
            exact = std::max(exact, 8 - d);
        }
    EXPECT_NEAR(exact, 0.003, 1e-4);
    EXPECT_NEAR(camcore::row_motion_depth(contour, 8, rows).depth, exact, 1e-6);
}

TEST(RowMotion, TheHollowsHandedOnAreTakenWhereNoPointWasDropped) {
    // The wheel's hollows as the caller measured them give the measure's own figures to the bit.
    // Handed on a list without the notch, the walk from the notch's right side alone stops there,
    // and the check of where it stopped against the whole contour still finds the left side the
    // rows come near. Where a point of the drawn
    // contour is dropped (a closing point that repeats the first), the indices of the list no
    // longer hold and the hollows are measured again.
    const std::vector<Point> cam = notched_disc();
    const std::vector<AxisRow> rows = rows_across_notch();
    const std::vector<camcore::ReachPocket> pockets = camcore::wheel_reach(camcore::span_of(cam), 8);
    const std::vector<camcore::ReachPocket> none;
    ASSERT_EQ(pockets.size(), 1u);
    const camcore::MotionDepth fresh = camcore::row_motion_depth(ContourDistance(camcore::span_of(cam), 8), 8, rows);
    const camcore::MotionDepth handed = camcore::row_motion_depth(ContourDistance(camcore::span_of(cam), 8, &pockets),
                                                                  8, rows);
    EXPECT_TRUE(camtest::same_bits(handed.depth, fresh.depth));
    EXPECT_TRUE(camtest::same_bits(handed.at.x, fresh.at.x) && camtest::same_bits(handed.at.y, fresh.at.y));
    EXPECT_EQ(handed.step, fresh.step);
    EXPECT_NEAR(fresh.depth, 0.003, 1e-4);
    EXPECT_NEAR(camcore::row_motion_depth(ContourDistance(camcore::span_of(cam), 8, &none), 8, rows).depth, fresh.depth,
                1e-9);
    std::vector<Point> closed = cam;
    closed.push_back(cam.front());
    const camcore::MotionDepth measured_again = camcore::row_motion_depth(ContourDistance(camcore::span_of(closed), 8,
                                                                                          &none),
                                                                          8, rows);
    EXPECT_TRUE(camtest::same_bits(measured_again.depth, fresh.depth));
}

TEST(RowMotion, TheFewestRowsThatKeepWithinTheBound) {
    // The path round a circle far off the axis: its far side bends sharply in polar terms. The
    // count found keeps the exact motion of its rows, with their rounding, within the bound; one
    // row fewer does not.
    const double c = 200, a = 210, w = 10, bound = 0.5e-3;
    const std::vector<Point> cam = circle(c, a, 400000);
    const std::vector<Point> path = circle(c, a + w, 400000);
    const ContourDistance contour(camcore::span_of(cam), w);
    const std::size_t found = camcore::rows_within(contour, w, camcore::span_of(path), 500, bound, 500 * 64);
    auto exact_at = [&](std::size_t count) {
        std::vector<AxisRow> rows;
        for (const Point& p : camcore::resample_closed(camcore::span_of(path), count))
            rows.push_back(camcore::axis_row(p));
        return exact_depth(c, a, w, rows, true, 64);
    };
    ASSERT_GT(found, 500u);
    EXPECT_LE(exact_at(found), bound * (1 + 1e-3));
    EXPECT_GT(exact_at(found - 1), bound * (1 - 1e-3));
    EXPECT_LE(exact_at(found + 50), bound);
    // Where even the limit does not keep within the bound: none.
    EXPECT_EQ(camcore::rows_within(contour, w, camcore::span_of(path), 100, bound, 400), 0u);
}

TEST(RowMotion, NothingToMeasure) {
    const std::vector<Point> two{{1, 0}, {0, 1}};
    EXPECT_TRUE(ContourDistance(camcore::span_of(two), 1).empty());
    const std::vector<Point> cam = circle(0, 30, 100);
    const ContourDistance contour(camcore::span_of(cam), 5);
    EXPECT_FALSE(contour.empty());
    EXPECT_EQ(camcore::row_motion_depth(contour, 5, {{35, 0}}).depth, -camtest::kInf);
    EXPECT_EQ(camcore::row_motion_depth(contour, 5, {{35, 0}, {camtest::kNan, 1}}).depth, -camtest::kInf);
    EXPECT_EQ(camcore::row_motion_depth(contour, camtest::kNan, {{35, 0}, {35, 1}}).depth, -camtest::kInf);
}

TEST(RowMotion, TheBlockRowsAsPlacedAndAsWritten) {
    // C turns the cam clockwise: the cam point under the wheel lies at the polar angle -C.
    const double radii[] = {30.0, 30.5, 31.0}, c[] = {0.0, 90.0, 180.0};
    const std::vector<AxisRow> placed = camcore::placed_rows(radii, c, 3);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[1].radius, 30.5);
    EXPECT_DOUBLE_EQ(placed[1].angle, -kPi / 2);
    // Written, X is the radius less the first row's; the rows then lie where they were placed.
    const double x[] = {0.0, 0.5, 1.0};
    auto read = [&](std::size_t i, double& xi, double& ci) {
        xi = x[i], ci = c[i];
        return true;
    };
    const auto written = camcore::written_rows(30.0, 3, read);
    ASSERT_TRUE(written.has_value());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ((*written)[i].radius, placed[i].radius) << i;
        EXPECT_EQ((*written)[i].angle, placed[i].angle) << i;
    }
    // A row whose written value reads as no number: no rows, and no row read after it.
    std::size_t asked = 0;
    auto refused_at_1 = [&](std::size_t i, double& xi, double& ci) {
        ++asked;
        xi = x[i], ci = c[i];
        return i != 1;
    };
    EXPECT_FALSE(camcore::written_rows(30.0, 3, refused_at_1).has_value());
    EXPECT_EQ(asked, 2u);
}
