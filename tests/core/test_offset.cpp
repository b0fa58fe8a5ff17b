#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

TEST(OffsetParameterStep, AboutOneSampleEveryTenthOfAUnitUnlessTheRequestIsFiner) {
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
        {{{1, 1}, {1, 1}}, 0.01, 0.01}, {{{0, 0}, {kInf, 0}}, 0.01, 0.01}, {{{0, 0}, {kNan, 0}}, 0.01, 0.01},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(camcore::offset_parameter_step(span_of(c.contour), c.requested), c.expected);
    EXPECT_TRUE(std::isnan(camcore::offset_parameter_step(span_of(square), kNan)));
}
