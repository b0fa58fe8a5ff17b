/*
 * Checks the pieces that measure how far a sampled contour lies from a reference curve. These are
 * not-a-knot cubic splines, merging polar samples that share an angle, evenly spread sample
 * indices and rows, left normals of an open run of points, searches along those normals for where
 * a spline radius is crossed, nearest-row lookups, and the deviation table with its out-of-range
 * records. Each test builds small inputs whose answers are known in closed form, such as circles,
 * a cubic, or points on the axes. The tests then compare results exactly or within stated
 * tolerances. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "camcore/cubic_spline.hpp"
#include "camcore/deviation.hpp"
#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/offset.hpp"
#include "test_support.hpp"

using camcore::Point;
using camtest::kNan;

TEST(CubicSpline, ReproducesACubicEverywhereAndItsEndPiecesBeyond) {
    // Not-a-knot through samples of a cubic is that cubic, on uneven knots and outside them too.
    auto cubic = [](double x) { return ((0.5 * x - 2.0) * x + 1.0) * x - 3.0; };
    const std::vector<double> x = {-1.0, -0.2, 0.1, 1.5, 1.6, 3.0, 4.25};
    std::vector<double> y;
    for (double v : x) y.push_back(cubic(v));
    const camcore::CubicSpline s(x, y);
    std::vector<double> xs;
    // The evaluation points run from -3 to 6, past both end knots (-1 and 4.25), so the end pieces
    // are checked where they extrapolate.
    for (double v = -3.0; v <= 6.0; v += 0.37) xs.push_back(v);
    std::vector<double> got(xs.size());
    s.evaluate(xs.data(), xs.size(), got.data());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // The tolerance is relative, scaled by 1 + |value|, because the cubic grows large outside
        // the knots.
        EXPECT_NEAR(got[i], cubic(xs[i]), 1e-11 * (1 + std::fabs(cubic(xs[i])))) << xs[i];
        EXPECT_EQ(got[i], s(xs[i])) << xs[i];  // the hinted search finds the same piece
    }
    // Exactly four points, and NaN in, NaN out.
    const camcore::CubicSpline four({0, 1, 2, 3}, {cubic(0), cubic(1), cubic(2), cubic(3)});
    // Four knots is the smallest accepted set. At 10 the cubic is ((5 - 2) * 10 + 1) * 10 - 3 =
    // 307, far outside the knots, hence the looser bound.
    EXPECT_NEAR(four(10.0), cubic(10.0), 1e-9);
    EXPECT_TRUE(std::isnan(four(kNan)));
    // Three knots are fewer than not-a-knot needs, so construction throws.
    EXPECT_THROW(camcore::CubicSpline({0, 1, 2}, {1, 2, 3}), camcore::Error);
}

TEST(CubicSpline, InterpolatesTheKnots) {
    const std::vector<double> x = {0.0, 0.3, 0.31, 1.0, 2.5, 2.6, 4.0, 7.0};
    const std::vector<double> y = {1.0, -2.0, 0.5, 3.0, 3.0, -1.0, 0.0, 2.0};
    const camcore::CubicSpline s(x, y);
    // The knots include the close pair 0.3 and 0.31 with a jump from -2 to 0.5, so the fit is
    // stiff there. It must still pass through every knot.
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(s(x[i]), y[i], 1e-12) << i;
}

TEST(MergeEqualAngles, RoundsOrdersAndAveragesNaNLast) {
    // Angles are rounded to multiples of 1e-10, grouped, sorted ascending with NaN last, and the
    // radii in each group are averaged. Here 0.1 gives (2 + 6) / 2 = 4, 0.2 gives 4, 0.3 and 0.3 +
    // 2e-11 give (1 + 3) / 2 = 2, and the two NaN angles give (9 + 11) / 2 = 10.
    const std::vector<double> theta = {0.3, 0.1, 0.3 + 2e-11, kNan, 0.2, 0.1, kNan};
    const std::vector<double> r = {1.0, 2.0, 3.0, 9.0, 4.0, 6.0, 11.0};
    const camcore::PolarTable t = camcore::merge_equal_angles(theta.data(), r.data(), theta.size());
    ASSERT_EQ(t.theta.size(), 4u);
    EXPECT_EQ(t.theta[0], std::nearbyint(0.1 / 1e-10) * 1e-10);
    EXPECT_EQ(t.r[0], 4.0);  // (2 + 6) / 2
    EXPECT_EQ(t.r[1], 4.0);
    EXPECT_EQ(t.theta[2], std::nearbyint(0.3 / 1e-10) * 1e-10);
    EXPECT_EQ(t.r[2], 2.0);  // 0.3 and 0.3 + 2e-11 round alike
    // Both NaN angles fall into one trailing group rather than staying apart.
    EXPECT_TRUE(std::isnan(t.theta[3]));
    EXPECT_EQ(t.r[3], 10.0);

    const double one_t = 5.5, one_r = 2.0;
    const camcore::PolarTable single = camcore::merge_equal_angles(&one_t, &one_r, 1);
    EXPECT_EQ(single.theta, std::vector<double>{5.5});  // left as it is, not rounded
}

TEST(SampleIndices, AsNumpysLinspaceCutDown) {
    // The indices are linspace(0, n - 1, count) truncated. For (10, 4) the steps of 3 are already
    // whole.
    EXPECT_EQ(camcore::sample_indices(10, 4), (std::vector<std::size_t>{0, 3, 6, 9}));
    // For (361, 360) the step is 360 / 359 ≈ 1.0028, so index 1 truncates to 1 and the last index
    // is exactly 360.
    EXPECT_EQ(camcore::sample_indices(361, 360).back(), 360u);
    EXPECT_EQ(camcore::sample_indices(361, 360)[1], 1u);
    // The step 999 / 6 = 166.5 gives 166.5, 499.5 and 832.5, which truncate to 166, 499 and 832.
    EXPECT_EQ(camcore::sample_indices(1000, 7), (std::vector<std::size_t>{0, 166, 333, 499, 666, 832, 999}));
}

TEST(OpenLeftNormals, InwardForACounterClockwiseCircleAndNaNWithoutATangent) {
    std::vector<Point> s;
    // Twelve points run counterclockwise on a circle of radius 5. Their left normals point to the
    // centre, i.e. -s[i] / 5.
    for (int i = 0; i < 12; ++i) s.push_back({5 * std::cos(i * camcore::kPi / 6), 5 * std::sin(i * camcore::kPi / 6)});
    std::vector<Point> normals = camcore::open_left_normals(camcore::span_of(s));
    // Only interior points are checked. The two ends of the open run are left out.
    for (int i = 1; i < 11; ++i) {
        EXPECT_NEAR(normals[i].x, -s[i].x / 5, 1e-12);
        EXPECT_NEAR(normals[i].y, -s[i].y / 5, 1e-12);
    }
    // Repeating the first point gives sample 0 no tangent, so its normal is NaN. Sample 1 still
    // gets a normal.
    s[1] = s[0];
    normals = camcore::open_left_normals(camcore::span_of(s));
    EXPECT_TRUE(std::isnan(normals[0].x));
    EXPECT_FALSE(std::isnan(normals[1].x));
    // A single point has no neighbour to give a tangent and is refused.
    EXPECT_THROW(camcore::open_left_normals(camcore::span_of(std::vector<Point>{{1, 0}})), camcore::Error);
}

TEST(SearchCrossings, FindsACircleAlongTheNormalsBothWays) {
    std::vector<double> knots, radii;
    // f2 is a spline of constant radius 7.5 over angle knots. The samples lie on radius 7 and span
    // about 0.05 to 6.0 rad.
    for (int i = 0; i < 40; ++i) knots.push_back(i * 2 * camcore::kPi / 40), radii.push_back(7.5);
    const camcore::CubicSpline f2(knots, radii);
    std::vector<Point> samples;
    for (int i = 0; i < 36; ++i) samples.push_back({7 * std::cos(i * 0.17 + 0.05), 7 * std::sin(i * 0.17 + 0.05)});
    const std::vector<Point> normals = camcore::open_left_normals(camcore::span_of(samples));
    const std::vector<double> t = camcore::linspace(-1.0, 1.0, camcore::kSearchPoints);
    for (bool clockwise : {false, true}) {
        // The normals point inwards, so reaching radius 7.5 from radius 7 needs a step of -0.5
        // along them. The test expects this for both senses.
        const auto found = camcore::search_crossings(camcore::span_of(samples), normals, t, f2, clockwise);
        for (std::size_t i = 1; i + 1 < samples.size(); ++i) {
            EXPECT_NEAR(found[i].deviation, -0.5, 1.0 / 5999) << i;  // the normal points inwards
            EXPECT_FALSE(found[i].out_of_range());
            EXPECT_NEAR(std::hypot(found[i].point.x, found[i].point.y), 7.5, 1.0 / 5999);
        }
    }
    // Nothing within reach: the end of the segment that comes closest.
    const std::vector<double> short_t = camcore::linspace(-0.2, 0.2, camcore::kSearchPoints);
    // With t limited to [-0.2, 0.2], radius 7.5 is out of reach. The search returns search point 0
    // with deviation -0.2 and flags the result out of range.
    const auto far = camcore::search_crossings(camcore::span_of(samples), normals, short_t, f2, false);
    EXPECT_EQ(far[5].index, 0u);
    EXPECT_NEAR(far[5].deviation, -0.2, 1e-12);
    EXPECT_TRUE(far[5].out_of_range());
}

TEST(NearestRows, FirstOnTiesNaNWinsAndOnlyFiniteVectorsTakePart) {
    const std::vector<Point> rows = {{0, 0}, {2, 0}, {1, 1}, {1, -1}};
    // (1, 0) is exactly 1 from all four rows, so the tie goes to row 0.
    EXPECT_EQ(camcore::nearest_row(camcore::span_of(rows), {1, 0}), 0u);  // four at distance 1: the first
    EXPECT_EQ(camcore::nearest_row(camcore::span_of(rows), {1.9, 0.1}), 1u);
    const std::vector<Point> with_nan = {{0, 0}, {kNan, 0}, {5, 5}};
    // A row containing NaN is returned even though row 2 matches exactly.
    EXPECT_EQ(camcore::nearest_row(camcore::span_of(with_nan), {5, 5}), 1u);

    const std::vector<Point> samples = {{0, 0}, {10, 0}, {20, 0}};
    const std::vector<Point> vectors = {{kNan, kNan}, {1, 2}, {3, 4}};
    const std::vector<Point> third = {{-1, 0}, {15, 0}, {19, 0}};
    // Each point takes the vector of its nearest sample whose vector is finite. (-1, 0) skips
    // sample 0, whose vector is NaN, and takes sample 1. (15, 0) is equidistant from samples 1 and
    // 2 and takes sample 1. (19, 0) takes sample 2.
    const auto moves = camcore::nearest_sample_vectors(camcore::span_of(third), camcore::span_of(samples), vectors);
    EXPECT_EQ(moves[0].x, 1);  // sample 0 has no vector: the next nearest, sample 1
    EXPECT_EQ(moves[1].x, 1);  // halfway between samples 1 and 2: the earlier
    EXPECT_EQ(moves[2].x, 3);
    const std::vector<Point> none = {{kNan, 0}, {0, kNan}, {kNan, kNan}};
    // When no vector is fully finite, every move is zero rather than NaN.
    const auto still = camcore::nearest_sample_vectors(camcore::span_of(third), camcore::span_of(samples), none);
    for (const Point& m : still) EXPECT_TRUE(m.x == 0 && m.y == 0);
}

TEST(DeviationSamples, EveryRowUpToTheCountElseThinnedWithBothEnds) {
    std::vector<Point> rows;
    for (int i = 0; i < 11; ++i) rows.push_back({static_cast<double>(i), -static_cast<double>(i)});
    const camcore::PointSpan span = camcore::span_of(rows);
    struct Case {
        std::size_t num;
        std::vector<double> xs;
    };
    // The thinned rows follow sample_indices. For 10 the step is 10 / 9, giving 0 to 8 and then
    // 10. For 4 the step is 10 / 3, giving 0, 3, 6 and 10.
    const Case cases[] = {
        {11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // exactly as many: every row
        {500, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10}},  // one fewer: thinned, the last row kept
        {4, {0, 3, 6, 10}},
        {1, {0}},
        {0, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Point> got = camcore::deviation_samples(span, c.num);
        ASSERT_EQ(got.size(), c.xs.size()) << c.num;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, c.xs[i]) << c.num << " " << i;
            EXPECT_EQ(got[i].y, -c.xs[i]) << c.num << " " << i;
        }
    }
}

TEST(DeviationTable, DegreesVectorsAndOutOfRangeRecords) {
    // Three samples on the axes; the middle one's crossing lies at an end of its segment.
    const std::vector<Point> samples = {{2, 0}, {0, 2}, {-2, 0}};
    // The normals point at the origin. Each crossing holds a search index, a point and a
    // deviation. Index kSearchPoints - 1 is the last search point, so crossing 1 lies at an end of
    // its search segment.
    const std::vector<Point> normals = {{-1, 0}, {0, -1}, {1, 0}};
    std::vector<camcore::Crossing> crossings(3);
    crossings[0] = {17, {1.5, 0}, 0.5};
    crossings[1] = {camcore::kSearchPoints - 1, {0, 1}, 1.0};
    crossings[2] = {400, {-2.25, 0}, -0.25};
    const std::vector<Point> contour1 = {{2.1, 0}, {0, 2.5}, {0, 1.5}, {-2, 0.1}};
    const std::vector<Point> contour2 = {{1.5, 0}, {0, 0.75}, {0, 1.25}, {-2.25, 0}};
    const camcore::PointSpan s = camcore::span_of(samples), k1 = camcore::span_of(contour1),
                             k2 = camcore::span_of(contour2);
    for (bool clockwise : {false, true}) {
        const camcore::DeviationTable t = camcore::deviation_table(s, normals, crossings, k1, k2, clockwise);
        // The x of each difference is the sample's angle in degrees. Clockwise measures the other
        // way, so (0, 2) gives 270 instead of 90, while 0 and 180 stay unchanged.
        const double up = clockwise ? 270.0 : 90.0;
        ASSERT_EQ(t.differences.size(), 3u);
        EXPECT_EQ(t.differences[0].x, 0.0);
        EXPECT_EQ(t.differences[1].x, up);
        EXPECT_EQ(t.differences[2].x, 180.0);
        EXPECT_EQ(t.differences[0].y, 0.5);
        EXPECT_EQ(t.differences[2].y, -0.25);
        // Each vector is normal times deviation: (-1, 0) * 0.5, (0, -1) * 1 and (1, 0) * -0.25.
        EXPECT_EQ(t.vectors[0].x, -0.5);
        EXPECT_EQ(t.vectors[1].y, -1.0);
        EXPECT_EQ(t.vectors[2].x, -0.25);
        ASSERT_EQ(t.out_of_range.size(), 1u);
        const camcore::OutOfRange& r = t.out_of_range[0];
        // original1 is the nearest contour1 row to the sample (0, 2). original2 is the nearest
        // contour2 row to the crossing point (0, 1). The error is the deviation and x_position is
        // the angle.
        EXPECT_TRUE(r.original1.x == 0 && r.original1.y == 2.5);   // the first of two rows 0.5 away
        EXPECT_TRUE(r.original2.x == 0 && r.original2.y == 0.75);  // the first of two rows 0.25 away
        EXPECT_TRUE(r.sampled1.x == 0 && r.sampled1.y == 2);
        EXPECT_TRUE(r.sampled2.x == 0 && r.sampled2.y == 1);
        EXPECT_EQ(r.error, 1.0);
        EXPECT_EQ(r.x_position, up);
    }
    // The first search point is out of range too; a NaN deviation (no normal) gives NaN vectors.
    crossings[1].index = 0;
    crossings[0].deviation = kNan;
    const camcore::DeviationTable t = camcore::deviation_table(s, normals, crossings, k1, k2, false);
    EXPECT_EQ(t.out_of_range.size(), 1u);
    EXPECT_TRUE(std::isnan(t.vectors[0].x) && std::isnan(t.vectors[0].y));
}

TEST(CommonAngles, UpFromZeroOrDownFromAFullTurn) {
    // With 4 angles the step is a quarter turn. Counterclockwise counts up from exactly 0, and
    // clockwise counts down from exactly one full turn.
    const double step = 2 * camcore::kPi / 4;
    const std::vector<double> ccw = camcore::common_angles(4, false);
    const std::vector<double> cw = camcore::common_angles(4, true);
    ASSERT_EQ(ccw.size(), 4u);
    ASSERT_EQ(cw.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(ccw[i], step * static_cast<double>(i), 1e-15);
        EXPECT_NEAR(cw[i], 2 * camcore::kPi - step * static_cast<double>(i), 1e-15);
    }
    EXPECT_EQ(ccw[0], 0.0);
    EXPECT_EQ(cw[0], 2 * camcore::kPi);
    EXPECT_TRUE(camcore::common_angles(0, true).empty());
}
