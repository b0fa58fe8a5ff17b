#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/resample.hpp"
#include "test_support.hpp"

using camcore::kPi;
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

namespace {

// A square of side 40 with corners rounded to radius 0.1, clockwise, sampled about every 0.01.
std::vector<Point> rounded_square() {
    const double h = 20, r = 0.1;
    std::vector<Point> out;
    const Point centres[4] = {{h - r, -(h - r)}, {-(h - r), -(h - r)}, {-(h - r), h - r}, {h - r, h - r}};
    for (int k = 0; k < 4; ++k) {
        const double a0 = -kPi / 2 * k;  // clockwise: each corner turns from a0 to a0 - pi / 2
        const Point c = centres[k];
        for (int i = 0; i < 16; ++i) {
            const double a = a0 - (kPi / 2) * i / 16;
            out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
        }
        const Point from{c.x + r * std::cos(a0 - kPi / 2), c.y + r * std::sin(a0 - kPi / 2)};
        const Point to = centres[(k + 1) % 4];
        const Point end{to.x + r * std::cos(a0 - kPi / 2), to.y + r * std::sin(a0 - kPi / 2)};
        for (int i = 0; i < 3980; ++i)
            out.push_back({from.x + (end.x - from.x) * i / 3980, from.y + (end.y - from.y) * i / 3980});
    }
    return out;
}

// Largest distance of the path's points from the polyline through `rows`.
double largest_stray(const std::vector<Point>& path, const std::vector<Point>& rows) {
    double worst = 0;
    for (const Point& p : path) {
        double best = INFINITY;
        for (std::size_t k = 0; k + 1 < rows.size(); ++k) {
            const Point a = rows[k], b = rows[k + 1];
            const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
            const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
        }
        worst = std::max(worst, best);
    }
    return worst;
}

}  // namespace

TEST(TightTurns, RowsAddedWhereThePathLeavesTheChord) {
    // Rows 0.1 apart cut the corners of radius 0.1 by more than 10 um: rows come in there, graded
    // out along the sides, and nowhere else.
    const std::vector<Point> path = rounded_square();
    const std::vector<Point> rows = camcore::resample_closed(camcore::span_of(path), 1601);
    const std::vector<Point> dense = camcore::with_rows_at_tight_turns(camcore::span_of(path), camcore::span_of(rows),
                                                                       camcore::kMaxChordSag);
    ASSERT_GT(dense.size(), rows.size());
    EXPECT_GT(largest_stray(path, rows), 0.01);
    EXPECT_LE(largest_stray(path, dense), camcore::kMaxChordSag);

    // Every row of the resampling is there, in order; the added ones lie near the corners, and
    // the number of steps between two rows at most doubles from one pair of rows to the next.
    std::vector<std::size_t> steps;
    std::size_t k = 0;
    for (std::size_t j = 0; j < rows.size(); ++j) {
        std::size_t added = 0;
        while (dense[k] != rows[j]) {
            EXPECT_LT(std::hypot(std::abs(dense[k].x) - 19.9, std::abs(dense[k].y) - 19.9), 2.0) << "row " << k;
            ++added, ++k;
        }
        if (j > 0) steps.push_back(added + 1);
        ++k;
    }
    EXPECT_EQ(k, dense.size());
    for (std::size_t j = 0; j < steps.size(); ++j) {
        const std::size_t next = steps[(j + 1) % steps.size()];
        EXPECT_LE(steps[j], 2 * next) << j;
        EXPECT_LE(next, 2 * steps[j]) << j;
    }
}

TEST(TightTurns, NothingAddedToAGentlePathOrToOtherRows) {
    using camcore::span_of;
    std::vector<Point> circle;
    for (int i = 0; i < 6000; ++i) circle.push_back({30 * std::cos(-i * kPi / 3000), 30 * std::sin(-i * kPi / 3000)});
    const std::vector<Point> rows = camcore::resample_closed(span_of(circle), 3600);
    EXPECT_TRUE(camcore::with_rows_at_tight_turns(span_of(circle), span_of(rows), camcore::kMaxChordSag).empty());

    const std::vector<Point> path = rounded_square();
    std::vector<Point> moved = camcore::resample_closed(span_of(path), 1601);
    moved[7].x = std::nextafter(moved[7].x, 0.0);  // not the resampling of `path`
    EXPECT_TRUE(camcore::with_rows_at_tight_turns(span_of(path), span_of(moved), camcore::kMaxChordSag).empty());
}
