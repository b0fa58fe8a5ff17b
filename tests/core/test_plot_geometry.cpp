#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/plot_geometry.hpp"

using camcore::AxisRange;
using camcore::Extent;
using camcore::Point;

TEST(PlotExtent, MinMaxNanAndEmpty) {
    Extent e = camcore::extent_of({3, -1, 7, 2});
    EXPECT_EQ(e.min, -1);
    EXPECT_EQ(e.max, 7);
    // One NaN spoils the whole column, as numpy's reductions do.
    e = camcore::extent_of({1, std::nan(""), 5});
    EXPECT_TRUE(std::isnan(e.min));
    EXPECT_TRUE(std::isnan(e.max));
    EXPECT_EQ(camcore::span_of(e), 1.0);
    EXPECT_THROW(camcore::extent_of({}), camcore::Error);
}

TEST(PlotExtent, FlatColumnsGetUnitSpan) {
    EXPECT_EQ(camcore::span_of(Extent{4, 4}), 1.0);
    EXPECT_EQ(camcore::span_of(Extent{-2, 3}), 5.0);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(camcore::span_of(Extent{inf, inf}), 1.0);  // inf - inf is NaN
}

TEST(PlotRanges, EqualRangesShareTheLargestSpan) {
    // x spans 10 about 5, y spans 2 about -1, z is flat at 3.
    std::vector<AxisRange> r = camcore::equal_ranges({Extent{0, 10}, Extent{-2, 0}, Extent{3, 3}});
    ASSERT_EQ(r.size(), 3u);
    const double half = 1.1 * 10 / 2;
    EXPECT_DOUBLE_EQ(r[0].lo, 5 - half);
    EXPECT_DOUBLE_EQ(r[0].hi, 5 + half);
    EXPECT_DOUBLE_EQ(r[1].lo, -1 - half);
    EXPECT_DOUBLE_EQ(r[1].hi, -1 + half);
    EXPECT_DOUBLE_EQ(r[2].lo, 3 - half);
    EXPECT_DOUBLE_EQ(r[2].hi, 3 + half);
    // A single point: every span is 1.
    r = camcore::equal_ranges({Extent{2, 2}, Extent{-1, -1}});
    EXPECT_DOUBLE_EQ(r[0].hi - r[0].lo, 1.1);
    EXPECT_DOUBLE_EQ(r[1].hi - r[1].lo, 1.1);
}

TEST(PlotRanges, PaddedRange) {
    AxisRange r = camcore::padded_range(Extent{0, 20});
    EXPECT_DOUBLE_EQ(r.lo, -1);
    EXPECT_DOUBLE_EQ(r.hi, 21);
    r = camcore::padded_range(Extent{7, 7});
    EXPECT_DOUBLE_EQ(r.lo, 6.95);
    EXPECT_DOUBLE_EQ(r.hi, 7.05);
}

TEST(ArcSamples, FollowTheStoredDirection) {
    const Point c{1, -2};
    // 90 -> 0: clockwise from the top of the circle to its right-hand point.
    std::vector<Point> cw = camcore::arc_samples(c, 3, 90, 0, 100);
    ASSERT_EQ(cw.size(), 100u);
    EXPECT_NEAR(cw.front().x, 1, 1e-12);
    EXPECT_NEAR(cw.front().y, 1, 1e-12);
    EXPECT_NEAR(cw.back().x, 4, 1e-12);
    EXPECT_NEAR(cw.back().y, -2, 1e-12);
    std::vector<Point> ccw = camcore::arc_samples(c, 3, 0, 90, 100);
    for (std::size_t i = 0; i < 100; ++i) {
        EXPECT_NEAR(std::hypot(cw[i].x - c.x, cw[i].y - c.y), 3, 1e-12);
        // The same quarter circle, walked the other way.
        EXPECT_NEAR(cw[i].x, ccw[99 - i].x, 1e-12);
        EXPECT_NEAR(cw[i].y, ccw[99 - i].y, 1e-12);
    }
    // Equal angles: every sample is the same point.
    std::vector<Point> still = camcore::arc_samples(c, 2, 45, 45, 100);
    for (const Point& p : still) {
        EXPECT_EQ(p.x, still[0].x);
        EXPECT_EQ(p.y, still[0].y);
    }
}

TEST(ViewArithmetic, ZoomAboutTheCentre) {
    AxisRange r = camcore::zoom_about_centre(2, 10, 0.8);
    EXPECT_DOUBLE_EQ(r.lo, 2.8);
    EXPECT_DOUBLE_EQ(r.hi, 9.2);
    r = camcore::zoom_about_centre(2, 10, 1.25);
    EXPECT_DOUBLE_EQ(r.lo, 1);
    EXPECT_DOUBLE_EQ(r.hi, 11);
    // Inverted limits stay inverted.
    r = camcore::zoom_about_centre(10, 2, 0.8);
    EXPECT_DOUBLE_EQ(r.lo, 9.2);
    EXPECT_DOUBLE_EQ(r.hi, 2.8);
    // In and out again gives the span back.
    r = camcore::zoom_about_centre(-3.7, 12.1, 0.8);
    r = camcore::zoom_about_centre(r.lo, r.hi, 1.25);
    EXPECT_NEAR(r.lo, -3.7, 1e-12);
    EXPECT_NEAR(r.hi, 12.1, 1e-12);
}

TEST(ViewArithmetic, ZoomAboutThePointer) {
    // The position under the pointer keeps its relative place while the span scales.
    AxisRange r = camcore::zoom_about(0, 10, 2.5, 1 / 1.1);
    EXPECT_NEAR(r.hi - r.lo, 10 / 1.1, 1e-12);
    EXPECT_NEAR((2.5 - r.lo) / (r.hi - r.lo), 0.25, 1e-12);
    r = camcore::zoom_about(r.lo, r.hi, 2.5, 1.1);
    EXPECT_NEAR(r.lo, 0, 1e-12);
    EXPECT_NEAR(r.hi, 10, 1e-12);
}

TEST(ViewArithmetic, NearestPoint) {
    // Equal distances: the first wins.
    camcore::NearestPoint n = camcore::nearest_point({3, 1, -1, 1}, {0, 0, 0, 2}, 0, 1);
    EXPECT_EQ(n.index, 1u);
    EXPECT_DOUBLE_EQ(n.dist_sq, 2);
    // A NaN distance is what numpy's argmin picks; it then beats no comparison.
    n = camcore::nearest_point({5, std::nan(""), 0.1}, {0, 0, 0}, 0, 0);
    EXPECT_EQ(n.index, 1u);
    EXPECT_TRUE(std::isnan(n.dist_sq));
    EXPECT_THROW(camcore::nearest_point({}, {}, 0, 0), camcore::Error);
    EXPECT_THROW(camcore::nearest_point({1, 2}, {1}, 0, 0), camcore::Error);
}
