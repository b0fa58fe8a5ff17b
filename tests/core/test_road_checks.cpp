#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "camcore/dxf_sampling.hpp"
#include "camcore/numeric.hpp"
#include "camcore/road_checks.hpp"
#include "drawn_entities.hpp"
#include "test_support.hpp"

using camcore::DrawingRefusal;
using camcore::kPi;
using camcore::Point;
using camtest::Drawing;
using camtest::kStep;
using camtest::polar;

namespace {

std::vector<Point> square(double h) { return {{h, h}, {-h, h}, {-h, -h}, {h, -h}}; }

// A drawing of POINTs only: the checks take its points in polar order.
Drawing points_drawing(const std::vector<Point>& points) {
    Drawing d;
    for (const Point& p : points) d.point(p);
    return d;
}

std::vector<Point> circle_points(double r, double step_deg) {
    std::vector<Point> out;
    for (double a = 0; a < 360; a += step_deg) out.push_back(polar(r, a));
    return out;
}

camcore::DrawingVerdict verdict(const Drawing& d, double segment = kStep, double wheel = 150.0) {
    camcore::DrawingReport r;
    r.entities = d.entities;
    return camcore::drawing_verdict(&r, camcore::span_of(d.points), segment, wheel);
}

}  // namespace

namespace {

Drawing circle_drawing(Point centre, double r) {
    Drawing d;
    d.circle(centre, r);
    return d;
}

Drawing polyline_drawing(const std::vector<Point>& vertices, double step = kStep) {
    Drawing d;
    d.polyline(vertices, true, step);
    return d;
}

// Three LINEs of a triangle and a fourth from its top corner: a branch.
Drawing branching(Drawing d = {}) {
    d.line({20, 0}, {0, 20});
    d.line({0, 20}, {-20, 0});
    d.line({-20, 0}, {20, 0});
    d.line({0, 20}, {0, 40});
    return d;
}

}  // namespace

// Each drawing gives one refusal; where a drawing has two faults, the earlier in the road's order
// is the one refused.
TEST(DrawingVerdict, RefusalsInTheRoadsOrder) {
    std::vector<Point> ring_and_far = circle_points(20, 2);
    ring_and_far.push_back({1e14, 0});
    Drawing flat_and_branch = circle_drawing({0, 0}, 0);
    flat_and_branch = branching(flat_and_branch);
    Drawing branch_and_stray = branching();
    branch_and_stray.point({1e14, 0});
    Drawing circle_and_stray = circle_drawing({0, 0}, 20);
    circle_and_stray.point({1e14, 0});
    Drawing three_arcs;
    for (double a : {0.0, 90.0, 180.0}) three_arcs.arc({0, 0}, 20, a, a + 90);
    struct Case {
        const char* name;
        Drawing drawing;
        double segment;
        DrawingRefusal refusal;
    };
    const std::vector<Case> cases{
        {"no entities", Drawing{}, kStep, DrawingRefusal::NoEntities},
        {"a circle of radius 0 and a branch", flat_and_branch, kStep, DrawingRefusal::NonpositiveRadius},
        {"two distinct points at 1e200", points_drawing({{1e200, 0}, {0, 1e200}, {1e200, 0}}), kStep,
         DrawingRefusal::TooFewPoints},
        {"a square of POINTs at 1e200", points_drawing(square(1e200)), kStep, DrawingRefusal::TooLarge},
        {"a square at 1e-160", polyline_drawing(square(1e-160)), kStep, DrawingRefusal::TooSmallForSegment},
        {"a square at 1e-160, segment 1e-162", polyline_drawing(square(1e-160), 1e-162), 1e-162,
         DrawingRefusal::TooSmall},
        {"a branch beside a stray", branch_and_stray, kStep, DrawingRefusal::Branches},
        {"a circle with a far stray POINT: a stray", circle_and_stray, kStep, DrawingRefusal::Strays},
        {"three arcs of four", three_arcs, kStep, DrawingRefusal::Gaps},
        {"POINTs of a circle and one far off", points_drawing(ring_and_far), kStep, DrawingRefusal::FarPoint},
        {"a circle beside the origin", circle_drawing({39, 0}, 38), kStep, DrawingRefusal::Outside},
        {"a contour through the origin", polyline_drawing({{0, 0}, {10, 0}, {10, 10}}), kStep, DrawingRefusal::Through},
        {"a contour folding back", polyline_drawing({{10, 0}, {0, 10}, {-10, 0}, {0, -10}, {8, -1}, {5, -1}}), kStep,
         DrawingRefusal::Folds},
        {"a circle at a segment length of 1e-5", circle_drawing({0, 0}, 20), 1e-5, DrawingRefusal::TooManySamples},
        {"a square at a segment length of a third of it", polyline_drawing(square(1), 8.0 / 3), 8.0 / 3,
         DrawingRefusal::TooFewSamples},
        {"a circle about the origin", circle_drawing({0, 0}, 20), kStep, DrawingRefusal::None},
    };
    for (const Case& c : cases) EXPECT_EQ(verdict(c.drawing, c.segment).refusal, c.refusal) << c.name;
}

// The offset run's rows follow the road's own resampling, not the contour's length: a square read
// as its four corners becomes one diagonal there and back.
TEST(OffsetRunSamples, TheRoadsCountOfTheOffsetRun) {
    // The square's diagonal there and back is 5.66 long, not its 8 round.
    const std::vector<Point> corners = square(1);
    EXPECT_EQ(camcore::offset_run_samples(camcore::span_of(corners), 2.0), 3);  // 5.66 / 2 = 2.83
    EXPECT_EQ(camcore::offset_run_samples(camcore::span_of(corners), 1.5), 4);  // 3.77
    EXPECT_EQ(camcore::offset_run_samples(camcore::span_of(corners), 0.3), 19);
    // The rows in any order give the same run.
    const std::vector<Point> shuffled{{-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
    EXPECT_EQ(camcore::offset_run_samples(camcore::span_of(shuffled), 2.0), 3);
    // Never fewer than int(1 / segment_length) + 1, the parameter step's own count.
    const std::vector<Point> tiny = {{0.1, 0.1}, {-0.1, 0.1}, {-0.1, -0.1}, {0.1, -0.1}};
    EXPECT_EQ(camcore::offset_run_samples(camcore::span_of(tiny), 0.3), 4);  // int(1 / 0.3) + 1
}

TEST(DrawingVerdict, TheNumbersOfEachRefusal) {
    // Another reader's points: no record.
    EXPECT_EQ(camcore::drawing_verdict(nullptr, {}, kStep, 150).refusal, DrawingRefusal::NoPoints);

    Drawing flat;
    flat.circle({0, 0}, 5);
    flat.circle({0, 0}, -1);
    EXPECT_EQ(verdict(flat).flat, (std::vector<std::size_t>{1}));

    camcore::DrawingVerdict v = verdict(points_drawing(square(1e200)));
    EXPECT_EQ(v.point.x, 1e200);
    EXPECT_EQ(v.point.y, 1e200);

    Drawing tiny;
    tiny.polyline(square(1e-160), true);
    v = verdict(tiny);
    EXPECT_EQ(v.hi.x - v.lo.x, 2e-160);
    EXPECT_EQ(v.tolerance, kStep);

    std::vector<Point> ring = circle_points(20, 2);
    ring.push_back({1e14, 0});
    v = verdict(points_drawing(ring));
    EXPECT_EQ(v.point.x, 1e14);
    EXPECT_EQ(v.distance, 1e14);
    EXPECT_NEAR(v.median, 20, 1e-12);

    // The contour's length and the samples along the wheel-centre path of a wheel of radius 1500.
    Drawing circle;
    circle.circle({0, 0}, 20);
    v = verdict(circle, 1e-4, 1500);
    ASSERT_EQ(v.refusal, DrawingRefusal::TooManySamples);
    EXPECT_NEAR(v.length, 2 * kPi * 20, 1e-5);  // the polygon of its samples
    EXPECT_NEAR(v.samples, (v.length + 2 * kPi * 1500) / 1e-4, 1.0);
    EXPECT_FALSE(v.on_contour);
    EXPECT_EQ(v.limit, camcore::kMaxPathSamples);
    // A contour of more rows than the road fits splines through.
    Drawing dense;
    dense.circle({0, 0}, 20, 2e-5);
    v = verdict(dense, 2e-5, 10);
    ASSERT_EQ(v.refusal, DrawingRefusal::TooManySamples);
    EXPECT_TRUE(v.on_contour);
    EXPECT_EQ(v.samples, static_cast<double>(dense.points.size()));
    EXPECT_EQ(v.limit, camcore::kMaxContourSamples);
    // The same drawing with a small wheel: within the bound.
    EXPECT_EQ(verdict(circle, 1e-4, 10).refusal, DrawingRefusal::None);

    // An offset run of too few rows for the smoothing spline: a 12-gon of radius 1 (6.21 round) at
    // a segment length of 2.05 is read as its 12 corners, resampled as 11 rows round, 6.05 long,
    // and offset at int(6.05 / 2.05) + 1 = 3 rows; at 1.9, 4 rows.
    std::vector<Point> corners;
    for (int i = 0; i < 12; ++i) corners.push_back(polar(1, 30.0 * i));
    v = verdict(polyline_drawing(corners, 2.05), 2.05);
    ASSERT_EQ(v.refusal, DrawingRefusal::TooFewSamples);
    EXPECT_NEAR(v.length, 12 * 2 * std::sin(kPi / 12), 1e-12);
    EXPECT_EQ(v.samples, 3);
    EXPECT_EQ(v.limit, camcore::kMinOffsetSamples);
    EXPECT_EQ(verdict(polyline_drawing(corners, 1.9), 1.9).refusal, DrawingRefusal::None);

    // Accepted: the chain in travel order, the join's chain moved into it.
    v = verdict(circle);
    EXPECT_EQ(v.chain.size(), circle.points.size());
    EXPECT_TRUE(v.join.chain.empty());
    // Points only: their polar order.
    v = verdict(points_drawing({{0, -1}, {-1, 0}, {2, 0}, {0, 1}}));
    EXPECT_EQ(v.refusal, DrawingRefusal::None);
    EXPECT_EQ(v.chain.size(), 4u);
    EXPECT_EQ(v.chain[0].y, -1.0);
}

TEST(DrawingVerdict, TheJoiningToleranceIsAPositiveFiniteSegmentLengthOrNothing) {
    for (double bad : {0.0, -1.0, camtest::kNan, camtest::kInf}) EXPECT_EQ(camcore::joining_tolerance(bad), 0.0);
    EXPECT_EQ(camcore::joining_tolerance(0.25), 0.25);
    // Without a tolerance nothing is too small for it, and no samples are counted.
    Drawing tiny;
    tiny.polyline(square(1e-3), true);
    EXPECT_EQ(verdict(tiny, camtest::kNan).refusal, DrawingRefusal::None);
}

TEST(FarPoint, OnlyFarBeyondTheMedian) {
    std::vector<Point> ring = circle_points(20, 10);
    EXPECT_EQ(camcore::far_point(camcore::span_of(ring)).distance, 0.0);
    ring.push_back({20000, 0});  // exactly 1000 times
    EXPECT_EQ(camcore::far_point(camcore::span_of(ring)).distance, 0.0);
    ring.back() = {0, -20001};
    const camcore::FarPoint far = camcore::far_point(camcore::span_of(ring));
    EXPECT_EQ(far.distance, 20001.0);
    EXPECT_EQ(far.at.y, -20001.0);
    // Most points on the origin: that is a contour through it, not a far point.
    const std::vector<Point> centred{{0, 0}, {0, 0}, {0, 0}, {1e9, 0}};
    EXPECT_EQ(camcore::far_point(camcore::span_of(centred)).distance, 0.0);
}

TEST(RoadSamples, TheOffsetsAndThePathsSamples) {
    const std::vector<Point> sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    camcore::RoadSamples s = camcore::road_samples(camcore::span_of(sq), 0.01, 150);
    EXPECT_EQ(s.length, 40.0);
    EXPECT_EQ(s.contour, 4.0);
    EXPECT_EQ(s.offset, std::floor(40.0 / 0.1) + 1);
    EXPECT_EQ(s.path, std::floor((40.0 + 2 * kPi * 150) / 0.01) + 1);
    // A large contour at a long segment: one offset sample every segment length.
    const std::vector<Point> large{{0, 0}, {1e6, 0}, {1e6, 1e6}, {0, 1e6}};
    s = camcore::road_samples(camcore::span_of(large), 1.0, 0);
    EXPECT_EQ(s.offset, 4e6 + 1);
    EXPECT_EQ(s.path, 4e6 + 1);
}

namespace {

// A quarter of the circle of radius r about the origin from the angle a (degrees), as the cubic
// Bezier that CAD programs draw for it, read as a SPLINE (drawn backwards where `reversed`): both
// its ends are among its rows.
void quarter_spline(Drawing& d, double r, double a, bool reversed = false) {
    const double k = 4.0 / 3.0 * std::tan(kPi / 8) * r;
    const Point p0 = polar(r, a), p3 = polar(r, a + 90);
    const Point t0 = polar(k, a + 90), t3 = polar(k, a);
    std::vector<Point> control{p0, p0 + t0, p3 + t3, p3};
    if (reversed) std::reverse(control.begin(), control.end());
    const camcore::BSplineCurve curve(3, control, {0, 0, 0, 0, 1, 1, 1, 1});
    camcore::DrawnEntity& e = d.add("SPLINE", camcore::EntityShape::Run);
    camcore::add_spline_points(curve, kStep, d.points, [](const std::string&) {});
    e.start = curve.at(0.0);
    e.end = curve.at(1.0);
    d.done();
}

}  // namespace

// The reader counts every entity's rows before it makes any; the road counts those of the
// contour joined from them. Of an accepted drawing every entity is the contour's, and each loses
// at most two of its rows where it meets the pieces beside it, so the road's count is never below
// fewest_contour_rows: a drawing refused from the reader's count is one the road refuses.
TEST(ContourRows, TheJoinedContourKeepsAllButTwoRowsOfEachPiece) {
    struct Case {
        const char* name;
        Drawing d;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, const std::function<void(Drawing&)>& fill) {
        cases.push_back({name, {}});
        fill(cases.back().d);
    };
    const std::vector<Point> sq = square(20);
    add("square of LINEs", [&](Drawing& d) {
        for (std::size_t k = 0; k < 4; ++k) d.line(sq[k], sq[(k + 1) % 4]);
    });
    add("square of LINEs drawn each the other way", [&](Drawing& d) {
        for (std::size_t k = 0; k < 4; ++k) d.line(sq[(k + 1) % 4], sq[k]);
    });
    add("square of LINEs shorter than a segment", [&](Drawing& d) {
        for (int k = 0; k < 360; ++k) d.line(polar(0.5, k), polar(0.5, k + 1));
    });
    add("arcs and LINEs", [&](Drawing& d) {
        d.arc({0, 0}, 20, 0, 180);
        d.line({-20, 0}, {-20, -10});
        d.arc({0, -10}, 20, 180, 360);
        d.line({20, -10}, {20, 0});
    });
    add("closed polyline", [&](Drawing& d) { d.polyline(sq, true); });
    add("open polyline closed by a LINE", [&](Drawing& d) {
        d.polyline(sq, false);
        d.line(sq[3], sq[0]);
    });
    add("circle", [&](Drawing& d) { d.circle({1, 2}, 20); });
    add("quarter splines end to end", [&](Drawing& d) {
        for (int k = 0; k < 4; ++k) quarter_spline(d, 20, 90.0 * k);
    });
    add("quarter splines, every other reversed", [&](Drawing& d) {
        for (int k = 0; k < 4; ++k) quarter_spline(d, 20, 90.0 * k, k % 2 == 1);
    });
    for (const Case& c : cases) {
        ASSERT_EQ(verdict(c.d).refusal, DrawingRefusal::None) << c.name;
        const double rows = static_cast<double>(c.d.join().chain.size());
        const double fewest = camcore::fewest_contour_rows(static_cast<double>(c.d.points.size()), c.d.entities.size());
        EXPECT_GE(rows, fewest) << c.name;
        EXPECT_LE(rows, static_cast<double>(c.d.points.size())) << c.name;
    }
}

TEST(ContourRows, BeyondTheRoadsSamplesOnlyPastWhatTheJoinsMayTake) {
    const double limit = camcore::kMaxContourSamples;
    EXPECT_FALSE(camcore::beyond_contour_samples(limit + 8, 4, 0.01));
    EXPECT_TRUE(camcore::beyond_contour_samples(limit + 9, 4, 0.01));
    EXPECT_FALSE(camcore::beyond_contour_samples(limit + 2e6, 1e6, 0.01));  // a million pieces
    EXPECT_TRUE(camcore::beyond_contour_samples(12'566'372, 1, 0.01));      // a circle of radius 20,000
    // Where the segment length gives no joining tolerance, the road counts no samples.
    for (double segment : {0.0, -0.01, camtest::kNan, camtest::kInf})
        EXPECT_FALSE(camcore::beyond_contour_samples(1e9, 1, segment)) << segment;
}

TEST(StrayTally, EveryStrayCountedByLayerAndTypeNamesOnTheContoursLayer) {
    Drawing d;
    d.layer = "DIM";
    for (int k = 0; k < 3; ++k) d.line({40, 1.0 * k}, {50, 1.0 * k});
    d.layer = "CAM";
    for (double a : {0.0, 90.0, 180.0, 270.0}) d.arc({0, 0}, 20, a, a + 90);
    for (int k = 0; k < 12; ++k) d.point({1.0 * k, 0});
    d.circle({0, 0}, 4);
    d.layer = "DIM";
    d.point({60, 0});
    const camcore::ContourJoin join = d.join();
    ASSERT_EQ(join.strays.size(), 17u);
    const std::vector<camcore::StrayLayer> tally = camcore::tally_strays(d.entities, join);
    ASSERT_EQ(tally.size(), 2u);
    EXPECT_EQ(tally[0].layer, "CAM");
    EXPECT_TRUE(tally[0].contours);
    ASSERT_EQ(tally[0].kinds.size(), 2u);
    EXPECT_EQ(tally[0].kinds[0].type, "POINT");
    EXPECT_EQ(tally[0].kinds[0].count, 12u);
    EXPECT_EQ(tally[0].kinds[0].named, (std::vector<std::size_t>{7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(tally[0].kinds[1].type, "CIRCLE");
    EXPECT_EQ(tally[0].kinds[1].named, (std::vector<std::size_t>{19}));
    EXPECT_EQ(tally[1].layer, "DIM");
    EXPECT_FALSE(tally[1].contours);
    ASSERT_EQ(tally[1].kinds.size(), 2u);
    EXPECT_EQ(tally[1].kinds[0].count, 3u);
    EXPECT_TRUE(tally[1].kinds[0].named.empty());
    EXPECT_EQ(tally[1].kinds[1].type, "POINT");
    EXPECT_EQ(tally[1].kinds[1].count, 1u);
}

namespace {

// A closed polygon through `corners`, counter-clockwise, sampled every kStep.
std::vector<Point> outline(const std::vector<Point>& corners) {
    std::vector<Point> out;
    for (std::size_t k = 0; k < corners.size(); ++k)
        camcore::add_line_points(corners[k], corners[(k + 1) % corners.size()], kStep, out);
    return out;
}

// A 100 x 100 square about the origin with a slot of half-width `half` down from its top edge
// about x = `at`, `depth` deep, ending in a half circle.
void slot(std::vector<Point>& out, double at, double half, double depth) {
    camcore::add_line_points({at + half, 50}, {at + half, 50 - depth + half}, kStep, out);
    camcore::add_arc_points_cw({at, 50 - depth + half}, half, 0, -kPi, kStep, out);
    camcore::add_line_points({at - half, 50 - depth + half}, {at - half, 50}, kStep, out);
}

std::vector<Point> slotted_square(const std::vector<std::vector<double>>& slots) {
    std::vector<Point> out;
    camcore::add_line_points({50, -50}, {50, 50}, kStep, out);
    double x = 50;
    for (const auto& s : slots) {  // from right to left: at, half, depth
        camcore::add_line_points({x, 50}, {s[0] + s[1], 50}, kStep, out);
        slot(out, s[0], s[1], s[2]);
        x = s[0] - s[1];
    }
    camcore::add_line_points({x, 50}, {-50, 50}, kStep, out);
    camcore::add_line_points({-50, 50}, {-50, -50}, kStep, out);
    camcore::add_line_points({-50, -50}, {50, -50}, kStep, out);
    return out;
}

}  // namespace

TEST(WheelVerdict, TheDeepestHollowAndTheLargestWheelThatFits) {
    // A wheel that reaches everything, and no wheel to measure.
    const std::vector<Point> plain = outline(square(50));
    EXPECT_TRUE(camcore::wheel_verdict(camcore::span_of(plain), 150, 0.8).fits);
    const std::vector<Point> one = slotted_square({{0, 5, 20}});
    for (double r : {0.0, -1.0, camtest::kNan, camtest::kInf})
        EXPECT_TRUE(camcore::wheel_verdict(camcore::span_of(one), r, 0.8).fits);

    // One slot: it is the deepest hollow and sets the largest wheel (its radius, 5).
    camcore::WheelVerdict w = camcore::wheel_verdict(camcore::span_of(one), 150, 0.8);
    ASSERT_FALSE(w.fits);
    EXPECT_FALSE(w.cause.corner);
    EXPECT_NEAR(w.cause.radius, 5, 1e-6);
    EXPECT_NEAR(w.fitting, 5, 1e-3);
    EXPECT_EQ(w.largest, std::floor((2 * w.fitting - 0.8) * 1e4) / 1e4);
    EXPECT_FALSE(w.set_elsewhere);

    // A deep wide slot and a shallow narrow one: the wide one is the deepest hollow, the narrow
    // one sets the largest wheel.
    const std::vector<Point> two = slotted_square({{20, 8, 30}, {-20, 1, 3}});
    w = camcore::wheel_verdict(camcore::span_of(two), 150, 0.0);
    ASSERT_FALSE(w.fits);
    EXPECT_NEAR(w.cause.radius, 8, 1e-6);
    EXPECT_NEAR(two[w.worst.deepest].x, 20, kStep);
    EXPECT_NEAR(w.fitting, 1, 1e-3);
    ASSERT_TRUE(w.set_elsewhere);
    EXPECT_NEAR(two[w.limit.deepest].x, -20, kStep);
    EXPECT_NEAR(w.limit_cause.radius, 1, 1e-6);
    // A wheel the wide slot lets in: the narrow one is now the deepest hollow too.
    w = camcore::wheel_verdict(camcore::span_of(two), 6, 0.0);
    ASSERT_FALSE(w.fits);
    EXPECT_NEAR(w.cause.radius, 1, 1e-6);
    EXPECT_FALSE(w.set_elsewhere);

    // A V notch: its corner lets in less than the points can show, and sets the wheel itself.
    const std::vector<Point> notch = outline(
        {{50, -50}, {50, 50}, {10, 50}, {0, 20}, {-10, 50}, {-50, 50}, {-50, -50}});
    w = camcore::wheel_verdict(camcore::span_of(notch), 150, 0.0);
    ASSERT_FALSE(w.fits);
    ASSERT_TRUE(w.cause.corner);
    EXPECT_EQ(w.fitting, camcore::corner_fitting_radius(w.cause.angle, camcore::kMaxMaterial));
    EXPECT_FALSE(w.set_elsewhere);
}

TEST(WheelVerdict, TheMaterialFigureReadsAboveTheLimit) {
    struct Case {
        double value;
        int decimals;
    };
    for (const Case& c : std::vector<Case>{{0.51, 2}, {0.56, 1}, {0.55, 1}, {7.4, 1}, {0.5000001, 7}, {0.54, 2}})
        EXPECT_EQ(camcore::decimals_above(c.value, 0.5, 1), c.decimals) << c.value;
    // Never more than 17 decimals, even where no number of them shows a difference.
    EXPECT_EQ(camcore::decimals_above(0.5, 0.5, 1), 17);
}
