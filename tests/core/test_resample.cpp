#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/resample.hpp"
#include "test_support.hpp"

using camtest::kNan;

using camcore::Point;

namespace {

void expect_points(const std::vector<Point>& got, const std::vector<Point>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << "row " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << "row " << i;
    }
}

}  // namespace

TEST(InterpPoints, KnotsRepeatsOutsideAndNan) {
    // Knots 0, 1, 1, 3 (a repeated knot: two coincident path points).
    std::vector<double> xp{0, 1, 1, 3};
    std::vector<Point> f{{0, 0}, {10, 1}, {10, 1}, {30, 5}};
    std::vector<Point> got = camcore::interp_points({-1, 0, 0.5, 1, 2, 3, 4, kNan}, xp, camcore::span_of(f));
    std::vector<Point> want{{0, 0}, {0, 0}, {5, 0.5}, {10, 1}, {20, 3}, {30, 5}, {30, 5}};
    got.pop_back();
    expect_points(got, want);
    std::vector<Point> nan_row = camcore::interp_points({kNan}, xp, camcore::span_of(f));
    EXPECT_TRUE(std::isnan(nan_row[0].x) && std::isnan(nan_row[0].y));
    // A single knot gives its value everywhere.
    std::vector<Point> one{{7, 8}};
    expect_points(camcore::interp_points({-5, 0, 5}, {0}, camcore::span_of(one)), {{7, 8}, {7, 8}, {7, 8}});
}

TEST(InterpPoints, RisingQueriesFindTheSameKnotsAsUnorderedOnes) {
    // Rising queries take a shortcut; each must land where a lone query does, repeated knots
    // and queries far ahead of the previous one included.
    std::vector<double> xp;
    std::vector<Point> f;
    for (int i = 0; i < 400; ++i) {
        xp.push_back(i / 3);  // every knot three times
        f.push_back({static_cast<double>(i), static_cast<double>(i * i)});
    }
    std::vector<double> xq{-1, 0, 0, 0.5, 1, 1, 2.25, 40, 40.5, 132.999, 133, 200};
    std::vector<Point> got = camcore::interp_points(xq, xp, camcore::span_of(f));
    for (std::size_t i = 0; i < xq.size(); ++i) {
        // numpy's rule: the end values outside the knots, else the last knot not above the
        // query and a straight line to the next.
        const double x = xq[i];
        const auto j = x < xp.front()
                           ? 0
                           : static_cast<std::size_t>(std::upper_bound(xp.begin(), xp.end(), x) - xp.begin()) - 1;
        Point want = f[j];
        if (x > xp.front() && xp[j] != x && j + 1 < xp.size()) {
            const double t = (x - xp[j]) / (xp[j + 1] - xp[j]);
            want = {f[j].x + t * (f[j + 1].x - f[j].x), f[j].y + t * (f[j + 1].y - f[j].y)};
        }
        EXPECT_NEAR(got[i].x, want.x, 1e-9) << xq[i];
        EXPECT_NEAR(got[i].y, want.y, 1e-6) << xq[i];
    }
    EXPECT_EQ(got[1].x, 2.0);  // the last of the knots at 0
    EXPECT_EQ(got[10].x, 399.0);
}

TEST(InterpPoints, InfiniteFlatRunStaysFlat) {
    // The slope is inf - inf = NaN; a run that does not change keeps its value.
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Point> f{{inf, 1}, {inf, 2}};
    std::vector<Point> got = camcore::interp_points({0.5}, {0, 1}, camcore::span_of(f));
    EXPECT_EQ(got[0].x, inf);
    EXPECT_EQ(got[0].y, 1.5);
}

TEST(Resample, SinglePointAndEmptyPath) {
    std::vector<Point> one{{2, 3}}, none;
    expect_points(camcore::resample_closed(camcore::span_of(one), 3), {{2, 3}, {2, 3}, {2, 3}});
    expect_points(camcore::resample_open(camcore::span_of(one), 2), {{2, 3}, {2, 3}});
    EXPECT_THROW(camcore::resample_closed(camcore::span_of(none), 3), camcore::Error);
    EXPECT_THROW(camcore::resample_open(camcore::span_of(none), 0), camcore::Error);
}

TEST(Resample, CoincidentPointsKeepTheSpacingEven) {
    // A closed square with its corners doubled: the zero-length steps must not bunch the result.
    std::vector<Point> sq{{0, 0}, {0, 0}, {2, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 2}};
    expect_points(camcore::resample_closed(camcore::span_of(sq), 9),
                  {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}});
}

TEST(UniformSample, GridAndCut) {
    struct Case {
        std::size_t n, size;
        std::vector<std::size_t> want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {10, 3, {0, 3, 6}},  // the grid 0, 3, 6, 9 cut to three
             {10, 1, {0}},
             {5, 100, {0, 1, 2, 3, 4}},
             {7, 2, {0, 3}},
         }) {
        EXPECT_EQ(camcore::uniform_sample(c.n, c.size), c.want) << c.n << " / " << c.size;
    }
    EXPECT_EQ(camcore::uniform_sample(3600, 360).back(), 3590u);
    EXPECT_THROW(camcore::uniform_sample(0, 1), camcore::Error);
}
