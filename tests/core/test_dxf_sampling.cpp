/*
 * Checks how DXF drawing entities become point lists. The entities covered are lines, arcs in
 * either sense, ARC entities on mirrored planes, circles, bulged polylines and B-spline curves,
 * together with the curve length estimate and the start, end and step descriptions of entities.
 * The samplers append points and leave out an entity's end point, except for splines. They either
 * fill a vector or, through PointOutput, only count points and length. One test runs both modes
 * side by side and requires equal counts and the same refusals. Printed gathers the lines sent
 * through a MessageSink, so warnings and progress lines can be compared word for word.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "camcore/bspline.hpp"
#include "camcore/dxf_sampling.hpp"
#include "camcore/errors.hpp"
#include "test_support.hpp"

using camcore::kPi;
using camtest::kind_of;

using camcore::BSplineCurve;
using camcore::ErrorKind;
using camcore::Point;

namespace {

struct Printed {
    std::vector<std::string> lines;
    // The sink captures this, so the Printed object must outlive every call through the sink. Each
    // test keeps it in scope for that reason.
    camcore::MessageSink sink() {
        return [this](const std::string& s) { lines.push_back(s); };
    }
};

// Angle of p about c in (-π, π], for comparing against angles reduced with std::remainder.
double angle_of(Point p, Point c) { return std::atan2(p.y - c.y, p.x - c.x); }

}  // namespace

TEST(LineSampling, EvenStepsWithoutTheEndPoint) {
    std::vector<Point> out;
    // 0.035 / 0.01 = 3.5 rounds up to 4 points of step 0.035 / 4 = 0.00875. The end point is left
    // out, so consecutive pieces do not repeat it.
    camcore::add_line_points({0, 0}, {0.035, 0}, 0.01, out);
    ASSERT_EQ(out.size(), 4u);
    const double xs[] = {0.0, 0.00875, 0.0175, 0.02625};
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(out[k].x, xs[k]);
        EXPECT_EQ(out[k].y, 0.0);
    }
    out.clear();
    camcore::add_line_points({1, 1}, {4, 5}, 0.5, out);  // length 5: 10 steps of exactly 0.5
    ASSERT_EQ(out.size(), 10u);
    EXPECT_DOUBLE_EQ(out[9].x, 1 + 0.9 * 3);
    EXPECT_DOUBLE_EQ(out[9].y, 1 + 0.9 * 4);
    out.clear();
    // A line of zero length adds no points.
    camcore::add_line_points({2, 2}, {2, 2}, 0.01, out);
    EXPECT_TRUE(out.empty());
}

TEST(LineSampling, CountsThatCannotBeAllocatedAreErrors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Point> out;
    // A zero step makes the count infinite and throws Overflow. A negative or NaN step throws
    // Value, and so does 1e6 / 1e-6 = 1e12 points.
    EXPECT_EQ(kind_of([&] { camcore::add_line_points({0, 0}, {1, 0}, 0.0, out); }), ErrorKind::Overflow);
    EXPECT_EQ(kind_of([&] { camcore::add_line_points({0, 0}, {1, 0}, -0.1, out); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([&] { camcore::add_line_points({0, 0}, {1, 0}, nan, out); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([&] { camcore::add_line_points({0, 0}, {1e6, 0}, 1e-6, out); }), ErrorKind::Value);
    // The limit holds for the whole result, not only for one piece.
    std::vector<Point> big(static_cast<std::size_t>(1e8) - 5);
    EXPECT_EQ(kind_of([&] { camcore::add_line_points({0, 0}, {1, 0}, 0.1, big); }), ErrorKind::Value);
    // None of the refused calls added anything to out.
    EXPECT_TRUE(out.empty());
}

TEST(LineSampling, PiecesPastTheDrawingsPointCapAreRefusedBeforeAllocating) {
    // 3e7 points of a mistyped line, 3e7 in each quarter of a circle: refused as TooManyPoints
    // (the reader names the entity), with nothing added or reserved.
    std::vector<Point> out;
    // Returns true only for TooManyPoints whose message names the cap. Any other exception
    // propagates and fails the test.
    auto refused = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const camcore::TooManyPoints& e) {
            return std::string(e.what()).find("too large (at most 20000000)") != std::string::npos;
        }
        return false;
    };
    EXPECT_TRUE(refused([&] { camcore::add_line_points({0, 0}, {3e5, 0}, 0.01, out); }));
    // The circumference 2π * 2e5 ≈ 1.26e6 at step 0.01 gives about 1.26e8 points, refused like the
    // line.
    EXPECT_TRUE(refused([&] { camcore::add_circle_points({0, 0}, 2e5, 0.01, out); }));
    EXPECT_TRUE(out.empty());
    // Capacity 0 shows that nothing was reserved before the refusal.
    EXPECT_EQ(out.capacity(), 0u);
    // After the refusals the vector is still usable, and 1 / 0.01 gives 100 points.
    camcore::add_line_points({0, 0}, {1, 0}, 0.01, out);
    EXPECT_EQ(out.size(), 100u);
}

TEST(ArcSampling, CounterClockwiseAcrossZeroAndClockwise) {
    const Point c{1, -2};
    std::vector<Point> out;
    camcore::add_arc_points(c, 2.0, 350 * kPi / 180, 10 * kPi / 180, 0.01, out);
    // 20 degrees of radius 2: ceil(0.698.../0.01) = 70 points from 350 degrees upwards.
    ASSERT_EQ(out.size(), 70u);
    const double step = (20 * kPi / 180) / 70;
    for (std::size_t k = 0; k < out.size(); ++k) {
        // std::remainder brings each expected angle into (-π, π], the range of atan2, so the
        // angles just below zero compare correctly.
        const double expected = std::remainder(-10 * kPi / 180 + static_cast<double>(k) * step, 2 * kPi);
        EXPECT_NEAR(angle_of(out[k], c), expected, 1e-12);
        EXPECT_NEAR(std::hypot(out[k].x - c.x, out[k].y - c.y), 2.0, 1e-12);
    }

    out.clear();
    // A quarter turn of radius 1 is π / 2 ≈ 1.5708 long, which needs 157.08, rounded up to 158
    // points. The angles must fall strictly from 90 degrees.
    camcore::add_arc_points_cw({0, 0}, 1.0, kPi / 2, 0.0, 0.01, out);  // 90 degrees down to 0
    ASSERT_EQ(out.size(), 158u);
    EXPECT_NEAR(out[0].x, 0.0, 1e-15);
    EXPECT_NEAR(out[0].y, 1.0, 1e-15);
    for (std::size_t k = 1; k < out.size(); ++k) EXPECT_LT(angle_of(out[k], {0, 0}), angle_of(out[k - 1], {0, 0}));

    // Shorter than one segment: the start and the point half way along.
    out.clear();
    // A sweep of 0.004 rad at radius 1 is shorter than 0.01, so two points are made, the second at
    // half the sweep, 0.002.
    camcore::add_arc_points({0, 0}, 1.0, 0.0, 0.004, 0.01, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(angle_of(out[1], {0, 0}), 0.002, 1e-15);
    // A negative segment_length still gives the minimum; a vanishing radius or sweep gives nothing.
    out.clear();
    // A negative segment length falls back to the same minimum of two points.
    camcore::add_arc_points({0, 0}, 1.0, 0.0, 1.0, -0.01, out);
    EXPECT_EQ(out.size(), 2u);
    out.clear();
    camcore::add_arc_points({0, 0}, 1e-11, 0.0, 1.0, 0.01, out);
    camcore::add_arc_points({0, 0}, 1.0, 1.0, 1.0 + 1e-11, 0.01, out);
    EXPECT_TRUE(out.empty());
}

TEST(ArcEntity, FullTurnsAndMirroredPlanes) {
    struct Case {
        double start, end;
        bool mirrored;
        double first_deg, sweep_deg;
    };
    // Each case gives the start and end in degrees, whether the plane is mirrored, and the
    // expected world start and sweep. Equal starts and ends give nothing. Ends one full turn apart
    // give a full circle. A mirrored plane sends angle a to 180 - a, so the quarter 0 to 90 runs
    // from 90 to 180 in world angles.
    for (const Case& k : {Case{0, 360, false, 0, 360}, Case{90, 450, false, 90, 360}, Case{-360, 0, false, 0, 360},
                          Case{30, 30, false, 0, 0}, Case{0, 90, true, 90, 90},  // mirrored quarter: world 90..180
                          Case{-360, 0, true, 180, 360},                         // still the full circle
                          Case{350, 10, false, 350, 20}}) {
        std::vector<Point> out;
        camcore::add_arc_entity_points({5, 5}, 1.0, k.start, k.end, k.mirrored, 0.01, out);
        // At radius 1 and step 0.01 the count is the sweep in radians times 100, rounded up.
        const std::size_t expected = k.sweep_deg == 0
                                         ? 0
                                         : static_cast<std::size_t>(std::ceil(k.sweep_deg * kPi / 180 / 0.01));
        ASSERT_EQ(out.size(), expected) << k.start << " " << k.end << " " << k.mirrored;
        if (out.empty()) continue;
        EXPECT_NEAR(out[0].x, 5 + std::cos(k.first_deg * kPi / 180), 1e-12);
        EXPECT_NEAR(out[0].y, 5 + std::sin(k.first_deg * kPi / 180), 1e-12);
        const double step = k.sweep_deg * kPi / 180 / static_cast<double>(out.size());
        const Point& last = out.back();
        // The last point is one step short of the sweep's end, since the end point is left out.
        const double last_angle = (k.first_deg * kPi / 180) + static_cast<double>(out.size() - 1) * step;
        EXPECT_NEAR(last.x, 5 + std::cos(last_angle), 1e-12);
        EXPECT_NEAR(last.y, 5 + std::sin(last_angle), 1e-12);
    }
}

TEST(BulgeToArc, CentreRadiusAndTurningSense) {
    struct Case {
        double bulge;
        Point center;
        double radius;
    };
    // The chord runs from (0, 0) to (2, 0), half length 1. Bulge 0.5 gives radius 2 * (1 + 0.25) /
    // (4 * 0.5) = 1.25, with the centre above the chord. Bulge ±1 is a half circle about the
    // midpoint. Bulge 2 gives the same 1.25 radius, but its centre lies on the far side because
    // the arc exceeds a half circle.
    for (const Case& k : {Case{0.5, {1, 0.75}, 1.25}, Case{-0.5, {1, -0.75}, 1.25}, Case{1, {1, 0}, 1},
                          Case{-1, {1, 0}, 1}, Case{2, {1, -0.75}, 1.25}, Case{-2, {1, 0.75}, 1.25}}) {
        Printed printed;
        const camcore::BulgeArc arc = camcore::bulge_to_arc({0, 0}, {2, 0}, k.bulge, printed.sink());
        EXPECT_NEAR(arc.center.x, k.center.x, 1e-15) << k.bulge;
        EXPECT_NEAR(arc.center.y, k.center.y, 1e-15) << k.bulge;
        EXPECT_NEAR(arc.radius, k.radius, 1e-15) << k.bulge;
        // The sweep is the included angle 4 atan(bulge), in the bulge's turning sense.
        EXPECT_NEAR(arc.end_angle - arc.start_angle, 4 * std::atan(k.bulge), 1e-12) << k.bulge;
        EXPECT_TRUE(printed.lines.empty());
    }
}

TEST(BulgeToArc, DegeneratePiecesGiveNoArc) {
    Printed printed;
    // Coincident ends give radius 0 and no warning.
    EXPECT_EQ(camcore::bulge_to_arc({3, 3}, {3, 3}, 0.5, printed.sink()).radius, 0.0);
    EXPECT_TRUE(printed.lines.empty());
    // An infinite bulge, or coordinates whose chord overflows: the radius is not finite.
    camcore::BulgeArc arc = camcore::bulge_to_arc({0, 0}, {2, 0}, std::numeric_limits<double>::infinity(),
                                                  printed.sink());
    EXPECT_EQ(arc.radius, 0.0);
    arc = camcore::bulge_to_arc({0, 0}, {1e200, 0}, 0.5, printed.sink());
    EXPECT_EQ(arc.radius, 0.0);
    ASSERT_EQ(printed.lines.size(), 2u);
    EXPECT_EQ(printed.lines[0], "Warning: Invalid radius calculated. chord: 2.0, sagitta: inf, bulge: inf");
    EXPECT_EQ(printed.lines[1], "Warning: Invalid radius calculated. chord: inf, sagitta: inf, bulge: 0.5");
    // The bad piece adds nothing; the pieces around it are still sampled.
    std::vector<Point> out;
    // The pieces are -1 to 0 (straight, 2 points), 0 to 2 (NaN bulge, warned and skipped) and (2,
    // 0) to (2, 1) (straight, 2 points). The third point is therefore (2, 0).
    camcore::add_polyline_points({{-1, 0, 0}, {0, 0, std::nan("")}, {2, 0, 0}, {2, 1, 0}}, false, {0, 0}, 0.5, out,
                                 printed.sink());
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(out[2].x, 2.0);
    EXPECT_EQ(printed.lines.back(), "Warning: Invalid radius calculated. chord: 2.0, sagitta: nan, bulge: nan");
}

TEST(Polyline, ClosedPolylineKeepsItsClosingPiece) {
    // Each unit edge at step 0.5 gives 2 points. Open has 3 edges, 6 points. Closed adds the edge
    // (0, 1) to (0, 0), shifted by (10, 20), for 8 points.
    const std::vector<camcore::PolylineVertex> square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Printed printed;
    std::vector<Point> open, closed;
    camcore::add_polyline_points(square, false, {10, 20}, 0.5, open, printed.sink());
    camcore::add_polyline_points(square, true, {10, 20}, 0.5, closed, printed.sink());
    ASSERT_EQ(open.size(), 6u);
    ASSERT_EQ(closed.size(), 8u);
    const Point tail[] = {{10, 21}, {10, 20.5}};
    for (int k = 0; k < 2; ++k) {
        EXPECT_DOUBLE_EQ(closed[6 + k].x, tail[k].x);
        EXPECT_DOUBLE_EQ(closed[6 + k].y, tail[k].y);
    }
    // A single vertex has no piece, closed or not.
    std::vector<Point> none;
    camcore::add_polyline_points({{1, 1, 1}}, true, {0, 0}, 0.5, none, printed.sink());
    EXPECT_TRUE(none.empty());
}

TEST(Extrusion, OnlyTheReversedZAxisFlips) {
    // Only x and y exactly 0 with z strictly negative count as flipped. Zero or NaN z does not.
    EXPECT_TRUE(camcore::is_flipped_extrusion(0, 0, -1));
    EXPECT_TRUE(camcore::is_flipped_extrusion(0, 0, -2.5));
    EXPECT_FALSE(camcore::is_flipped_extrusion(0, 0, 1));
    EXPECT_FALSE(camcore::is_flipped_extrusion(0.1, 0, -1));
    EXPECT_FALSE(camcore::is_flipped_extrusion(0, 0, 0));
    EXPECT_FALSE(camcore::is_flipped_extrusion(0, 0, std::nan("")));
}

// ---------------------------------------------------------------- B-splines

TEST(BSpline, ClampedCubicIsItsBezierCurve) {
    const std::vector<Point> p{{0, 0}, {1, 3}, {4, 3}, {5, -1}};
    // The knots 2 to 7 are clamped, and the curve's parameter 0 to 1 spans them. The expected
    // points use the cubic Bernstein weights a, b, c and d.
    BSplineCurve curve(3, p, {2, 2, 2, 2, 7, 7, 7, 7});  // any clamped range maps onto [0, 1]
    for (double u : {0.0, 0.1, 0.25, 0.5, 0.9, 1.0}) {
        const double a = (1 - u) * (1 - u) * (1 - u), b = 3 * u * (1 - u) * (1 - u), c = 3 * u * u * (1 - u),
                     d = u * u * u;
        const Point q = curve.at(u);
        EXPECT_NEAR(q.x, a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, 1e-14) << u;
        EXPECT_NEAR(q.y, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y, 1e-14) << u;
    }
    EXPECT_EQ(curve.at(0.0).x, 0.0);
    EXPECT_EQ(curve.at(1.0).y, -1.0);
}

TEST(BSpline, RationalQuarterCircleLiesOnTheCircle) {
    // Weight √0.5 on the middle point of a quadratic through (1, 0), (1, 1) and (0, 1) traces an
    // exact quarter of the unit circle.
    const double w = std::sqrt(0.5);
    BSplineCurve curve(2, {{1, 0}, {1, 1}, {0, 1}}, {0, 0, 0, 1, 1, 1}, {1, w, 1});
    ASSERT_TRUE(curve.rational());
    for (int i = 0; i <= 20; ++i) {
        const Point q = curve.at(i / 20.0);
        EXPECT_NEAR(std::hypot(q.x, q.y), 1.0, 1e-15) << i;
    }
    // Unit weights are the plain curve.
    EXPECT_FALSE(BSplineCurve(2, {{1, 0}, {1, 1}, {0, 1}}, {0, 0, 0, 1, 1, 1}, {1, 1, 1}).rational());
}

TEST(BSpline, HighestDegreeKeepsALineAndEvaluatesUnchanged) {
    // A clamped curve of the highest degree whose control points lie evenly along a line is that
    // line, run at even speed; a curve evaluated (through a const reference) changes nothing, so
    // one point asked for between others is the same.
    const int degree = camcore::kMaxSplineDegree;
    // Control points (i, 2i) with degree + 1 zeros and degree + 1 ones make a single Bezier piece.
    // Evenly spaced points give x = degree * u and y = 2 * degree * u. The equal weights of 2 give
    // the same curve as unit weights.
    std::vector<Point> p;
    std::vector<double> knots;
    for (int i = 0; i <= degree; ++i) p.push_back({static_cast<double>(i), 2.0 * i});
    for (int i = 0; i <= degree; ++i) knots.push_back(0.0);
    for (int i = 0; i <= degree; ++i) knots.push_back(1.0);
    const BSplineCurve curve(degree, p, knots, std::vector<double>(p.size(), 2.0));
    const Point middle = curve.at(0.5);
    for (double u : {0.0, 0.125, 0.5, 0.75, 1.0}) {
        const Point q = curve.at(u);
        EXPECT_NEAR(q.x, degree * u, 1e-12) << u;
        EXPECT_NEAR(q.y, 2 * degree * u, 1e-12) << u;
    }
    // A later call at 0.5 must equal the first one bit for bit, which shows that evaluation left
    // no state behind.
    EXPECT_EQ(curve.at(0.5), middle);
}

TEST(BSpline, UnclampedKnotsUseTheValidDomain) {
    // Uniform cubic: the valid domain is [knot 3, knot 5]; its ends are the familiar
    // (P0 + 4 P1 + P2) / 6 and (P2 + 4 P3 + P4) / 6.
    const std::vector<Point> p{{0, 0}, {1, 2}, {3, 2}, {4, 0}, {6, 1}};
    // Five points of degree 3 take 5 + 3 + 1 = 9 knots, and the valid domain is knot 3 to knot 5.
    // Parameter 0.5 maps to knot 4.
    BSplineCurve curve(3, p, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(curve.domain_start(), 3.0);
    EXPECT_EQ(curve.domain_end(), 5.0);
    const Point a = curve.at(0.0), b = curve.at(1.0), m = curve.at(0.5);
    EXPECT_NEAR(a.x, (p[0].x + 4 * p[1].x + p[2].x) / 6, 1e-15);
    EXPECT_NEAR(a.y, (p[0].y + 4 * p[1].y + p[2].y) / 6, 1e-15);
    EXPECT_NEAR(b.x, (p[2].x + 4 * p[3].x + p[4].x) / 6, 1e-15);
    EXPECT_NEAR(b.y, (p[2].y + 4 * p[3].y + p[4].y) / 6, 1e-15);
    // At the interior knot 4 as well.
    EXPECT_NEAR(m.x, (p[1].x + 4 * p[2].x + p[3].x) / 6, 1e-15);
    EXPECT_NEAR(m.y, (p[1].y + 4 * p[2].y + p[3].y) / 6, 1e-15);
}

TEST(BSpline, RepeatedLastKnotsStillReachTheEnd) {
    // The domain ends on a knot of multiplicity > 1 inside the vector: the last non-empty span
    // evaluates the end.
    BSplineCurve curve(1, {{0, 0}, {1, 0}, {1, 1}}, {0, 0, 1, 1, 1});
    const Point e = curve.at(1.0);
    EXPECT_EQ(e.x, 1.0);
    EXPECT_EQ(e.y, 0.0);
    const Point h = curve.at(0.5);
    EXPECT_EQ(h.x, 0.5);
}

TEST(BSpline, InvalidDefinitionsAreRefused) {
    const std::vector<Point> four{{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int degree;
        std::vector<Point> ctrl;
        std::vector<double> knots;
        std::vector<double> weights;
        const char* words;
    };
    // Each case must throw a Value error whose message contains the fragment. The rules are 4
    // control points for degree 3, 4 + 3 + 1 = 8 knots, knots that never decrease, finite knots, a
    // non-empty domain, one weight per control point, and a degree from 0 to 31.
    for (const Case& k : std::vector<Case>{
             {3, {{0, 0}, {1, 1}, {2, 0}}, {0, 0, 0, 0, 1, 1, 1}, {}, "needs at least 4 control points"},
             {3, four, {0, 0, 0, 1, 1, 1}, {}, "knot vector has 6 values"},
             {3, four, {0, 0, 0, 0, 1, 0.5, 1, 1}, {}, "decreases at knot 5"},
             {3, four, {0, 0, 0, 0, 1, 1, 1, inf}, {}, "not finite"},
             {3, four, {0, 0, 0, 0, 0, 0, 0, 0}, {}, "empty domain"},
             {3, four, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 2}, "2 weights for 4 control points"},
             {-1, four, {0, 0, 0, 1}, {}, "negative"},
             {32, four, {0, 0, 0, 1}, {}, "spline degree 32 is too large (at most 31)"},
         }) {
        try {
            BSplineCurve(k.degree, k.ctrl, k.knots, k.weights);
            ADD_FAILURE() << "accepted: " << k.words;
        } catch (const camcore::Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Value);
            EXPECT_NE(std::string(e.what()).find(k.words), std::string::npos) << e.what();
        }
    }
}

// ---------------------------------------------------------------- length estimate and sampling

TEST(LengthEstimate, HowTheRefinementEnds) {
    // The line is 10 long ((6, 8)). dot has all control points equal and so has length 0.
    BSplineCurve line(1, {{0, 0}, {6, 8}}, {0, 0, 1, 1});
    BSplineCurve bent(3, {{0, 0}, {1, 3}, {4, 3}, {5, -1}}, {0, 0, 0, 0, 1, 1, 1, 1});
    BSplineCurve dot(2, {{1, 1}, {1, 1}, {1, 1}}, {0, 0, 0, 1, 1, 1});
    // bent_100 is the length of the first polyline of 100 points. It is returned when the loop
    // stops before any refinement.
    const double bent_100 = camcore::polyline_length(bent, 100);
    struct Case {
        BSplineCurve* curve;
        std::size_t min_points, max_points;
        int max_iterations;
        const char* line;
        double expected;
    };
    // Each case expects one printed line naming how the loop stopped. The line converges after one
    // iteration. A 150-point cap leaves no room past 100. Zero iterations are allowed in one case.
    // The zero-length dot ends on the same line as the iteration cap.
    for (const Case& k : std::vector<Case>{
             {&line, 100, 100000, 20, "在 1 次迭代后收敛。", 10.0},
             {&bent, 100, 150, 20, "达到最大采样点数。结果可能尚未完全收敛。", bent_100},
             {&bent, 100, 100000, 0, "达到最大迭代次数。结果可能尚未完全收敛。", bent_100},
             {&dot, 100, 100000, 20, "达到最大迭代次数。结果可能尚未完全收敛。", 0.0},
         }) {
        Printed printed;
        const double length = camcore::estimate_curve_length(*k.curve, printed.sink(), k.min_points, k.max_points, 1e-6,
                                                             k.max_iterations);
        EXPECT_NEAR(length, k.expected, 1e-12);
        ASSERT_EQ(printed.lines.size(), 1u);
        EXPECT_EQ(printed.lines[0], k.line);
    }
}

TEST(LengthEstimate, ConvergesOnTheArcLength) {
    // A rational quadratic quarter circle of radius 2, whose arc length is π. It is checked with
    // the default limits.
    BSplineCurve quarter(2, {{2, 0}, {2, 2}, {0, 2}}, {0, 0, 0, 1, 1, 1}, {1, std::sqrt(0.5), 1});
    Printed printed;
    const double length = camcore::estimate_curve_length(quarter, printed.sink());
    EXPECT_NEAR(length, kPi, 1e-5);
    ASSERT_EQ(printed.lines.size(), 1u);
    const std::string& line = printed.lines[0];
    // The converged message starts with "在 " followed by the iteration count. The count is parsed
    // and must lie between 1 and 11.
    ASSERT_EQ(line.rfind("在 ", 0), 0u) << line;
    const int iteration = std::stoi(line.substr(std::string("在 ").size()));
    EXPECT_GE(iteration, 1);
    EXPECT_LE(iteration, 11);
}

TEST(SplineSampling, EqualParameterStepsAndShortCurves) {
    // Evenly spaced control points on the x axis make a straight line of length 10 traced at even
    // speed.
    BSplineCurve line(3, {{0, 0}, {10.0 / 3, 0}, {20.0 / 3, 0}, {10, 0}}, {0, 0, 0, 0, 1, 1, 1, 1});
    Printed printed;
    std::vector<Point> out;
    camcore::add_spline_points(line, 3.0, out, printed.sink());  // int(10 / 3) = 3 steps
    // Unlike lines, splines keep both ends: 3 steps give 4 points at 0, 10/3, 20/3 and 10.
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i].x, 10.0 * i / 3, 1e-12);

    out.clear();
    camcore::add_spline_points(line, 10.5, out, printed.sink());  // shorter than one segment
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 0.0);
    EXPECT_EQ(out[1].x, 10.0);

    // Zero and negative segment lengths are refused with the same kinds as add_line_points.
    EXPECT_EQ(kind_of([&] { camcore::add_spline_points(line, 0.0, out, printed.sink()); }), ErrorKind::Overflow);
    EXPECT_EQ(kind_of([&] { camcore::add_spline_points(line, -1.0, out, printed.sink()); }), ErrorKind::Value);
}

// The ends of an ARC entity are where its sampling starts and where it would end, mirrored or not.
TEST(ArcSampling, EntityEndsAreWhereTheSamplesRun) {
    for (bool mirrored : {false, true}) {
        std::vector<Point> out;
        const Point c{3, -2};
        // The arc runs from 20 to 110 degrees at radius 5. Mirrored, it becomes 70 to 160. The
        // first sample is the start, and the last sample lies within one step of the end, which is
        // left out.
        camcore::add_arc_entity_points(c, 5, 20, 110, mirrored, 0.01, out);
        const auto [start, end] = camcore::arc_entity_ends(c, 5, 20, 110, mirrored);
        EXPECT_NEAR(out.front().x, start.x, 1e-12);
        EXPECT_NEAR(out.front().y, start.y, 1e-12);
        EXPECT_LT(camcore::distance(out.back(), end), 0.01);
        const double degrees = mirrored ? 160.0 : 110.0;  // mirrored about the y axis: 180 - 20
        EXPECT_NEAR(end.x, c.x + 5 * std::cos(degrees * kPi / 180), 1e-12);
        EXPECT_NEAR(end.y, c.y + 5 * std::sin(degrees * kPi / 180), 1e-12);
    }
}

// A polyline runs from its first to its last vertex; its end steps are its straight end edges.
TEST(PolylineSampling, DescribedAsARunOrClosed) {
    // Offset (1, 1). A vertex's bulge shapes the edge leaving it. The straight first edge (0, 0)
    // to (3, 4) is 5 long, and the straight last edge (6, 4) to (6, 0) is 4 long.
    const std::vector<camcore::PolylineVertex> v{{0, 0, 0}, {3, 4, 0.5}, {6, 4, 0}, {6, 0, 0}};
    camcore::DrawnEntity open;
    camcore::describe_polyline(v, false, {1, 1}, open);
    EXPECT_EQ(open.shape, camcore::EntityShape::Run);
    EXPECT_EQ(open.start.x, 1.0);
    EXPECT_EQ(open.end.y, 1.0);
    EXPECT_EQ(open.start_step, 5.0);  // the straight first edge
    EXPECT_EQ(open.end_step, 4.0);
    camcore::DrawnEntity bulged;
    // Here the last edge leaves (3, 4) with bulge 0.5, so it is an arc and the end step is 0.
    camcore::describe_polyline({{0, 0, 0}, {3, 4, 0.5}, {6, 4, 0}}, false, {0, 0}, bulged);
    EXPECT_EQ(bulged.end_step, 0.0);  // ends on an arc
    camcore::DrawnEntity closed;
    camcore::describe_polyline(v, true, {0, 0}, closed);
    EXPECT_EQ(closed.shape, camcore::EntityShape::Closed);
}

// Counting runs the sampling's arithmetic and checks without making a point: each sampler counts
// what it makes, and its length, and refuses (with the same error) what it refuses.
TEST(PointCounting, EachSamplerCountsWhatItMakesAndRefusesWhatItRefuses) {
    BSplineCurve wave(3, {{0, 0}, {2, 3}, {4, -3}, {6, 0}}, {0, 0, 0, 0, 1, 1, 1, 1});
    using Sampler = std::function<void(camcore::PointOutput&)>;
    const std::vector<camcore::PolylineVertex> bulged{{0, 0, 0.4}, {1, 1, -2.5}, {2, 0, 0}, {2, -1, 1}};
    // The arc of bulge b over a chord c: radius c (1 + b^2) / (4 |b|), sweep 4 atan |b|.
    auto bulge_arc = [](double c, double b) {
        // Arc length = radius * sweep, with radius c (1 + b²) / (4 |b|) and sweep 4 atan |b|.
        return c * (1 + b * b) / (4 * std::fabs(b)) * 4 * std::atan(std::fabs(b));
    };
    const double root2 = std::sqrt(2.0), root5 = std::sqrt(5.0);
    struct Case {
        const char* name;
        Sampler sample;
        double length;
    };
    // The expected lengths are traced from the arguments. The arc from 5.9 to 0.3 wraps through
    // zero at radius 2. The clockwise arc from 2 to -1 sweeps 3 rad at radius 3, giving 9. The
    // full mirrored ARC is 2π. The circle of radius 7 is 14π. The closed polyline has edges with
    // chords √2, √2, 1 and √5. Both spline cases take 12.5 as their length, whatever the segment.
    const std::vector<Case> cases{
        {"line", [](camcore::PointOutput& o) { camcore::add_line_points({0, 0}, {1.234, 5}, 0.01, o); },
         std::hypot(1.234, 5)},
        {"arc", [](camcore::PointOutput& o) { camcore::add_arc_points({1, 1}, 2, 5.9, 0.3, 0.01, o); },
         2 * (0.3 + 2 * kPi - 5.9)},
        {"short arc", [](camcore::PointOutput& o) { camcore::add_arc_points({1, 1}, 2, 0, 1e-4, 0.01, o); }, 2e-4},
        {"clockwise arc", [](camcore::PointOutput& o) { camcore::add_arc_points_cw({0, 0}, 3, 2, -1, 0.01, o); }, 9.0},
        {"mirrored full ARC",
         [](camcore::PointOutput& o) { camcore::add_arc_entity_points({5, 5}, 1, 30, 390, true, 0.01, o); }, 2 * kPi},
        {"circle", [](camcore::PointOutput& o) { camcore::add_circle_points({0, 0}, 7, 0.03, o); }, 14 * kPi},
        {"bulged polyline",
         [&](camcore::PointOutput& o) { camcore::add_polyline_points(bulged, true, {3, 4}, 0.01, o, {}); },
         bulge_arc(root2, 0.4) + bulge_arc(root2, -2.5) + 1 + bulge_arc(root5, 1)},
        {"spline", [&](camcore::PointOutput& o) { camcore::add_spline_points(wave, 12.5, 0.01, o); }, 12.5},
        {"spline shorter than a segment",
         [&](camcore::PointOutput& o) { camcore::add_spline_points(wave, 12.5, 20, o); }, 12.5},
    };
    for (const Case& c : cases) {
        // Three points already present stand for earlier entities. count(3, 1.0) gives the counter
        // the same starting total and a length of 1.
        std::vector<Point> points(3);  // points of the entities before
        camcore::PointOutput made(points);
        c.sample(made);
        camcore::PointOutput counted;
        counted.count(3, 1.0);
        c.sample(counted);
        EXPECT_EQ(counted.size(), points.size()) << c.name;
        EXPECT_GT(points.size(), 3u) << c.name;
        // The counted length must be 1 plus the entity's own length, within a tolerance relative
        // to that length.
        EXPECT_NEAR(counted.length(), 1.0 + c.length, 1e-12 * c.length) << c.name;
    }

    auto error_of = [](const Sampler& sample, camcore::PointOutput& out) {
        try {
            sample(out);
        } catch (const camcore::Error& e) {
            return std::string(e.what());
        }
        // An empty string means the sampler threw nothing.
        return std::string();
    };
    const std::vector<Sampler> refused{
        [](camcore::PointOutput& o) { camcore::add_line_points({0, 0}, {3e5, 0}, 0.01, o); },  // 3e7 points
        [](camcore::PointOutput& o) { camcore::add_circle_points({0, 0}, 2e5, 0.01, o); },
        [](camcore::PointOutput& o) { camcore::add_line_points({0, 0}, {1, 0}, -0.5, o); },  // a negative count
        [](camcore::PointOutput& o) { camcore::add_arc_points({0, 0}, 1, 0, 1, 0.0, o); },   // an infinite one
    };
    for (const Sampler& sample : refused) {
        std::vector<Point> points;
        camcore::PointOutput made(points);
        camcore::PointOutput counted;
        // Counting and making must fail with the same message, and a refused count leaves the
        // counter at 0.
        const std::string error = error_of(sample, counted);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error_of(sample, made), error);
        EXPECT_EQ(counted.size(), 0u);
    }
}
