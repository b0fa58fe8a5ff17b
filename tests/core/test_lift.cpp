#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camcore/lift.hpp"
#include "camcore/numeric.hpp"
#include "test_support.hpp"

using camcore::ErrorKind;
using camcore::Point;
using camtest::kind_of;
using camtest::kNan;

TEST(ProfileBlock, ValuesKeepTheirAnglesWhateverTheDirection) {
    // 400 down to 355: the values written for 400..360 go with their angles.
    const std::vector<double> angles = camcore::arange(400, 355 - 1, -1);
    std::vector<double> values;
    for (int k = 0; k < 43; ++k) values.push_back(k);
    const camcore::ProfileBlock b = camcore::profile_block(angles, values, true, 2.0, 10.0, 0.5);
    EXPECT_EQ(b.angles, (std::vector<double>{359, 358, 357, 356, 355}));
    // ((value - shift) + base) + meas; the last value repeated past the end of the list.
    EXPECT_EQ(b.radii, (std::vector<double>{49.5, 50.5, 50.5, 50.5, 50.5}));
    EXPECT_EQ(kind_of([&] { camcore::profile_block(angles, {}, false, 0, 0, 0); }), ErrorKind::Value);
}

namespace {

struct Contour {
    std::vector<Point> points;
    camcore::LiftExtremes extremes;
};

Contour contour_of(const std::vector<double>& rows, double scale, bool clockwise, double step, double base) {
    camcore::LiftColumns cols{rows.data(), rows.data() + 1, 2, rows.size() / 2};
    const camcore::LiftSplit split = camcore::split_lift_table(cols, scale, clockwise);
    const std::vector<double> fill = split.fill_angles(step);
    Contour c;
    c.points.resize(camcore::lift_contour_rows(split, fill));
    c.extremes = camcore::lift_contour(cols, split, fill, base, c.points.data());
    return c;
}

}  // namespace

TEST(LiftContour, EmptyTableIsTheBaseCircleAndNoRowsAtAllIsAnError) {
    const Contour c = contour_of({}, 1.0, false, 0.1, 7.0);
    ASSERT_EQ(c.points.size(), 3599u);
    for (const Point& p : c.points) EXPECT_NEAR(std::hypot(p.x, p.y), 7.0, 1e-14);
    EXPECT_EQ(c.extremes.max_distance, 0.0);
    EXPECT_EQ(c.extremes.max_distance_angle, 0.1);
    EXPECT_EQ(kind_of([] { contour_of({}, 1.0, false, 360.0, 7.0); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([] { contour_of({0, 1, 300, 1}, 1.0, false, 0.0, 7.0); }), ErrorKind::ZeroDivision);
}

TEST(LiftContour, ExtremesAreTheFirstInOutputOrderAndNanWins) {
    // Input order -10, 20, 5: the output runs 20, 5, (fill), 350.
    Contour c = contour_of({-10, 9, 20, 9, 5, 1}, 1.0, false, 1000.0, 0.0);
    EXPECT_EQ(c.extremes.max_distance_angle, 20.0);
    EXPECT_EQ(c.extremes.min_distance_angle, 5.0);
    c = contour_of({0, 1, 10, 5, -10, kNan, -20, kNan}, 1.0, false, 1000.0, 0.0);
    EXPECT_TRUE(std::isnan(c.extremes.max_distance));
    EXPECT_EQ(c.extremes.max_distance_angle, 350.0);
    EXPECT_EQ(c.extremes.min_distance_angle, 350.0);
}
