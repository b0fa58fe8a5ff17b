#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/offset.hpp"
#include "test_support.hpp"

using camcore::kPi;
using camtest::kind_of;
using camtest::kInf;
using camtest::kNan;

using camcore::Error;
using camcore::ErrorKind;
using camcore::Point;
using camcore::span_of;

namespace {

// m samples of a circle, the first and the last at angle 0; clockwise when `clockwise`.
std::vector<Point> closed_circle(double cx, double cy, double r, std::size_t m, bool clockwise) {
    std::vector<Point> pts(m);
    for (std::size_t i = 0; i < m; ++i) {
        double a = 2 * kPi * static_cast<double>(i) / static_cast<double>(m - 1);
        if (clockwise) a = -a;
        pts[i] = {cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    pts[m - 1] = pts[0];
    return pts;
}

}  // namespace

TEST(SampleCounts, ParameterStepTruncatesThenAddsOne) {
    struct Case {
        double spacing;
        std::size_t count;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0.01, 101}, {0.03, 34}, {0.001, 1001}, {0.5, 3}, {0.4, 3}, {1.0, 2}, {2.0, 1}, {kInf, 1}}) {
        EXPECT_EQ(camcore::parameter_sample_count(c.spacing), c.count) << c.spacing;
    }
    EXPECT_EQ(kind_of([] { camcore::parameter_sample_count(0.0); }), ErrorKind::ZeroDivision);
    EXPECT_EQ(kind_of([] { camcore::parameter_sample_count(-0.01); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([] { camcore::parameter_sample_count(-2.0); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([] { camcore::parameter_sample_count(kNan); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([] { camcore::parameter_sample_count(1e-12); }), ErrorKind::Value);  // 1e12 samples
}

TEST(SampleCounts, SpacingCountAndItsGuards) {
    EXPECT_EQ(camcore::spacing_sample_count(62.8215, 0.5), 126u);
    EXPECT_EQ(camcore::spacing_sample_count(0.0, 0.5), 1u);
    EXPECT_EQ(camcore::spacing_sample_count(10.0, -20.0), 1u);  // int(-0.5) is 0
    EXPECT_EQ(kind_of([] { camcore::spacing_sample_count(10.0, 0.0); }), ErrorKind::ZeroDivision);
    EXPECT_EQ(kind_of([] { camcore::spacing_sample_count(10.0, -1.0); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([] { camcore::spacing_sample_count(kNan, 1.0); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([] { camcore::spacing_sample_count(1e300, 1e-10); }), ErrorKind::Overflow);
}

TEST(OpenPathLength, LeavesOutTheClosingDistance) {
    std::vector<Point> pts{{0, 0}, {3, 0}, {3, 4}};
    EXPECT_EQ(camcore::open_path_length(span_of(pts)), 7.0);
    std::vector<Point> one{{1, 1}};
    EXPECT_EQ(camcore::open_path_length(span_of(one)), 0.0);
}

TEST(Normals, CentralDifferencesAcrossTheSeam) {
    // Samples at equal angles on a circle: a central difference is exactly tangent, so every
    // normal, the seam rows included, is radial. Counter-clockwise travel: left is inwards.
    const std::vector<Point> ccw = closed_circle(2, -1, 5, 9, false);
    const std::vector<Point> n = camcore::closed_left_normals(span_of(ccw));
    for (std::size_t i = 0; i < ccw.size(); ++i) {
        EXPECT_NEAR(n[i].x, -(ccw[i].x - 2) / 5, 1e-14) << i;
        EXPECT_NEAR(n[i].y, -(ccw[i].y + 1) / 5, 1e-14) << i;
    }
    EXPECT_EQ(n.front().x, n.back().x);
    EXPECT_EQ(n.front().y, n.back().y);

    EXPECT_EQ(kind_of([] {
                  std::vector<Point> s{{1, 1}};
                  camcore::closed_left_normals(span_of(s));
              }),
              ErrorKind::Value);
}

TEST(Normals, ZeroTangentGivesANanRowWithoutError) {
    // Row 2's neighbours coincide.
    std::vector<Point> pts{{0, 0}, {1, 0}, {2, 1}, {1, 0}, {0, 1}, {0, 0}};
    const std::vector<Point> out = camcore::normal_offset(span_of(pts), 1.0);
    EXPECT_TRUE(std::isnan(out[2].x) && std::isnan(out[2].y));
    EXPECT_TRUE(std::isfinite(out[1].x) && std::isfinite(out[3].y));
}

TEST(NormalOffset, NegativeDistanceGoesOutsideAClockwiseContour) {
    const std::vector<Point> cw = closed_circle(3, 4, 10, 101, true);
    const std::vector<Point> ccw = closed_circle(3, 4, 10, 101, false);
    for (const auto& [pts, radius] : {std::pair{cw, 12.0}, std::pair{ccw, 8.0}}) {
        const std::vector<Point> out = camcore::normal_offset(span_of(pts), -2.0);
        ASSERT_EQ(out.size(), pts.size());
        for (const Point& p : out) EXPECT_NEAR(std::hypot(p.x - 3, p.y - 4), radius, 1e-12);
        EXPECT_NEAR(out.front().x, 3 + radius, 1e-12);
    }
}

TEST(RadialOffset, AwayFromTheCentreWhateverTheOrder) {
    std::vector<Point> pts{{4, 0}, {0, -4}, {-4, 0}, {1, 0}, {1, 0}};
    const std::vector<Point> out = camcore::radial_offset(span_of(pts), 2.0, Point{1, 0});
    EXPECT_EQ(out[0].x, 6);
    EXPECT_EQ(out[0].y, 0);
    EXPECT_NEAR(std::hypot(out[1].x - 1, out[1].y), std::hypot(1, 4) + 2, 1e-14);
    EXPECT_NEAR(out[1].x - 1, -1 * (std::hypot(1, 4) + 2) / std::hypot(1, 4), 1e-14);
    EXPECT_EQ(out[2].x, -6);
    EXPECT_TRUE(std::isnan(out[3].x) && std::isnan(out[4].y));  // on the centre
}

TEST(PeriodicChordParameter, RefusesWhatTheFitCannotTake) {
    std::vector<Point> ok{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {5, 5}};
    EXPECT_NO_THROW(camcore::check_periodic_chord_parameter(span_of(ok)));
    for (const std::vector<Point>& bad : std::initializer_list<std::vector<Point>>{
             {{0, 0}, {kNan, 0}, {1, 1}, {0, 1}, {0, 0}},
             {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, kNan}},  // the last row too, though the fit replaces it
             {{0, 0}, {1, -kInf}, {1, 1}, {0, 1}, {0, 0}},
             {{0, 0}, {1e300, 0}, {1e300, 1e300}, {0, 1e300}, {0, 0}},  // the chord lengths overflow
         }) {
        try {
            camcore::check_periodic_chord_parameter(span_of(bad));
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Value);
        }
    }
}

TEST(AxisCrossing, PresenceNeedsPositiveXAndExactHeight) {
    struct Case {
        std::vector<Point> pts;
        double y0;
        bool present;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{{1, 1}, {5, 0}, {1, -1}}, 0, true},
             {{{1, 1}, {0, 0}, {-5, 0}, {1, -1}}, 0, false},
             {{{1, 1}, {5, 1e-12}, {1, -1}}, 0, false},
             {{{1, 3}, {4, 2}}, 2, true},
             {{{-1, 3}, {-4, 2}}, 2, false},
         }) {
        EXPECT_EQ(camcore::has_positive_axis_point(span_of(c.pts), c.y0), c.present);
    }
}

TEST(AxisCrossing, NearestByHeightAmongPositiveX) {
    struct Case {
        std::vector<Point> pts;
        double y0;
        double x;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{{10, 1}, {8, -3}}, 0, 9.5},
             // farther rows and rows at x <= 0 closer to the axis play no part
             {{{20, 5}, {-1, 0.5}, {10, 1}, {0, -0.1}, {8, -3}, {7, -6}}, 0, 9.5},
             // equal heights: the earlier row wins
             {{{10, 1}, {2, 1}, {8, -3}, {4, -3}}, 0, 9.5},
             {{{4, 3}, {2, 1}}, 2, 3},
         }) {
        const Point p = camcore::positive_axis_crossing(span_of(c.pts), c.y0);
        EXPECT_DOUBLE_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y0);
    }
}

TEST(AxisCrossing, NoRowOnOneSideIsAnError) {
    for (const std::vector<Point>& pts :
         std::initializer_list<std::vector<Point>>{{}, {{-1, 1}, {-1, -1}}, {{1, 1}, {2, 3}}, {{1, -1}, {-1, 1}}}) {
        try {
            camcore::positive_axis_crossing(span_of(pts), 0.0);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Value);
            EXPECT_STREQ(e.what(), "无法找到适合的点来插入 y0 点");
        }
    }
}

TEST(OffsetParameterStep, AboutOneSampleEveryTenthOfAUnitOrEverySegmentLengthUnlessTheRequestIsFiner) {
    // A square of side 10: closed length 40, so 0.1 / 40 per sample of the parameter.
    const std::vector<Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_DOUBLE_EQ(camcore::closed_path_length(span_of(square)), 40.0);
    struct Case {
        std::vector<Point> contour;
        double requested;
        double expected;
    };
    const std::vector<Case> cases{
        {square, 0.01, 0.1 / 40.0},  // the length-based step is finer
        {square, 0.001, 0.001},      // the request is finer
        {{{1, 1}}, 0.01, 0.01},      // no length: the request stands
        {{{1, 1}, {1, 1}}, 0.01, 0.01},
        {{{0, 0}, {kInf, 0}}, 0.01, 0.01},
        {{{0, 0}, {kNan, 0}}, 0.01, 0.01},
        // A segment length above 0.1: one sample every segment length along the contour.
        {square, 0.5, 0.5 / 40.0},
        {{{0, 0}, {1e6, 0}, {1e6, 1e6}, {0, 1e6}}, 1.0, 1.0 / 4e6},
        {square, kInf, 0.1 / 40.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(camcore::offset_parameter_step(span_of(c.contour), c.requested), c.expected);
    EXPECT_TRUE(std::isnan(camcore::offset_parameter_step(span_of(square), kNan)));
}

namespace {

// A closed polygon through `corners`, sampled every `step` along its sides (each corner a row):
// its whole turn at each corner falls on a single row.
std::vector<Point> sampled_polygon(const std::vector<Point>& corners, double step) {
    std::vector<Point> out;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Point a = corners[k], b = corners[(k + 1) % corners.size()];
        const int n = static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step));
        for (int i = 0; i < n; ++i) out.push_back({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n});
    }
    out.push_back(out.front());
    return out;
}

// Every `every`-th row of a closed run, round to its last row.
std::vector<Point> every(const std::vector<Point>& run, std::size_t step) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < run.size(); i += step) out.push_back(run[i]);
    if ((run.size() - 1) % step != 0) out.push_back(run.back());
    return out;
}

}  // namespace

TEST(SharpTurns, StretchesThatTurnSharplyOverASmoothContour) {
    // A circle of radius 1 sampled every 0.01: a run of every ninth row turns 0.09 rad a step,
    // nearly twice the limit, over a smooth contour. On a circle of radius 4 a run of every tenth
    // row turns 0.025.
    const std::vector<Point> nose = closed_circle(0, 0, 1, 629, true);
    camcore::SharpTurns t = camcore::sharp_turns(span_of(nose), span_of(every(nose, 9)));
    EXPECT_EQ(t.factor, 2u);
    ASSERT_EQ(t.stretches.size(), every(nose, 9).size() - 1);
    EXPECT_TRUE(std::all_of(t.stretches.begin(), t.stretches.end(), [](char s) { return s != 0; }));

    const std::vector<Point> wide = closed_circle(0, 0, 4, 2514, true);
    EXPECT_EQ(camcore::sharp_turns(span_of(wide), span_of(every(wide, 10))).factor, 1u);

    // At most every second contour row: with five contour rows to a step, no more than twice.
    const std::vector<Point> tight = closed_circle(0, 0, 0.05, 101, true);  // 0.3 rad a step of 5 rows
    EXPECT_EQ(camcore::sharp_turns(span_of(tight), span_of(every(tight, 5))).factor, 2u);
    EXPECT_EQ(camcore::sharp_turns(span_of(tight), span_of(every(tight, 3))).factor, 1u);
}

TEST(SharpTurns, NoneAtAPolygonsCornersOrWhereTheRunFolds) {
    // An octagon's corners turn 45 degrees each on a single row of the contour: finer samples
    // would follow the spline's ringing there.
    std::vector<Point> corners;
    for (int k = 0; k < 8; ++k) corners.push_back({10 * std::cos(-k * kPi / 4), 10 * std::sin(-k * kPi / 4)});
    const std::vector<Point> octagon = sampled_polygon(corners, 0.01);
    const std::vector<Point> run = every(octagon, 10);
    EXPECT_EQ(camcore::sharp_turns(span_of(octagon), span_of(run)).factor, 1u);

    // A run that goes back and forth turns by about half a turn: a fold, not a sharp turn.
    const std::vector<Point> circle = closed_circle(0, 0, 20, 12567, true);
    std::vector<Point> folded = every(circle, 10);
    std::swap(folded[40], folded[41]);
    EXPECT_EQ(camcore::sharp_turns(span_of(circle), span_of(folded)).factor, 1u);
}

TEST(SharpTurns, FineStretchesReplaceTheCoarseOnes) {
    const std::vector<Point> coarse = closed_circle(0, 0, 1, 41, true);
    const std::vector<Point> fine = closed_circle(0, 0, 1, 121, true);  // three times finer
    camcore::SharpTurns t;
    t.factor = 3;
    t.stretches.assign(40, 0);
    t.stretches[10] = t.stretches[11] = t.stretches[0] = 1;
    const std::vector<Point> out = camcore::with_fine_stretches(span_of(coarse), span_of(fine), t);
    ASSERT_EQ(out.size(), coarse.size() + 3 * 2);
    // Stretch 0 and the seam: rows 0 and the last from the fine run, with fine rows 1 and 2.
    EXPECT_TRUE(out[0] == fine[0] && out[1] == fine[1] && out[2] == fine[2] && out[3] == fine[3]);
    EXPECT_TRUE(out.back() == fine.back());
    EXPECT_TRUE(out[4] == coarse[2] && out[11] == coarse[9]);
    // Stretches 10 and 11: rows 10 to 12 and everything between from the fine run.
    for (std::size_t r = 0; r <= 6; ++r) EXPECT_TRUE(out[12 + r] == fine[30 + r]) << r;
    EXPECT_TRUE(out[19] == coarse[13]);

    // A fine stretch running backwards keeps its coarse rows; a fine run of another length
    // changes nothing.
    std::vector<Point> backwards = fine;
    std::swap(backwards[31], backwards[32]);
    t.stretches[0] = 0;
    t.stretches[11] = 0;
    const std::vector<Point> kept = camcore::with_fine_stretches(span_of(coarse), span_of(backwards), t);
    ASSERT_EQ(kept.size(), coarse.size());
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(kept[i] == coarse[i]) << i;
    const std::vector<Point> other = camcore::with_fine_stretches(span_of(coarse), span_of(coarse), t);
    ASSERT_EQ(other.size(), coarse.size());
}
