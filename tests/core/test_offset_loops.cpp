// The loops of an offset run: found, measured against the contour, and cut out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "camcore/offset.hpp"
#include "camcore/offset_loops.hpp"
#include "camcore/resample.hpp"
#include "test_support.hpp"

using camcore::Point;
using camcore::span_of;

namespace {

constexpr double kPi = 3.14159265358979323846;

// An ellipse of half axes a = 10 and b = 4, counter-clockwise: its radius of curvature is 1.6 at
// the ends of its long axis, so its inward offset at 3 folds into a swallowtail at each end, whose
// two branches cross on the long axis at x = +-cos(t)(a - b^2 / a), where sin^2(t) =
// (d^2 a^2 / b^2 - b^2) / (a^2 - b^2).
constexpr double kA = 10.0, kB = 4.0;

Point on_ellipse(double t) { return {kA * std::cos(t), kB * std::sin(t)}; }

// The closed run of the ellipse's inward offset at `d`, m rows (the last the first again).
std::vector<Point> inward_offset(double d, int m) {
    std::vector<Point> run;
    for (int i = 0; i < m; ++i) {
        const double t = 2 * kPi * (i == m - 1 ? 0 : i) / (m - 1);
        const double nx = kB * std::cos(t), ny = kA * std::sin(t), len = std::hypot(nx, ny);
        const Point p = on_ellipse(t);
        run.push_back({p.x - d * nx / len, p.y - d * ny / len});
    }
    return run;
}

std::vector<Point> ellipse_polygon(int n) {
    std::vector<Point> v;
    for (int i = 0; i < n; ++i) v.push_back(on_ellipse(2 * kPi * i / n));
    return v;
}

double crossing_x(double d) {
    const double s2 = (d * d * kA * kA / (kB * kB) - kB * kB) / (kA * kA - kB * kB);
    return std::sqrt(1 - s2) * (kA - kB * kB / kA);
}

// Distance from p to the ellipse: the nearest of 720 samples, refined by ternary search.
double ellipse_distance(const Point& p) {
    auto dist = [&](double t) { return camcore::distance(p, on_ellipse(t)); };
    double best_t = 0, best = dist(0);
    for (int i = 1; i < 720; ++i)
        if (const double v = dist(2 * kPi * i / 720); v < best) best = v, best_t = 2 * kPi * i / 720;
    double lo = best_t - 2 * kPi / 720, hi = best_t + 2 * kPi / 720;
    for (int k = 0; k < 60; ++k) {
        const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
        if (dist(m1) < dist(m2))
            hi = m2;
        else
            lo = m1;
    }
    return std::min(best, dist((lo + hi) / 2));
}

// How many pairs of steps of the closed run cross properly.
int proper_crossings(const std::vector<Point>& run) {
    auto orient = [](const Point& a, const Point& b, const Point& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    int count = 0;
    const std::size_t n = run.size() - 1;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const Point &p0 = run[i], &p1 = run[i + 1], &q0 = run[j], &q1 = run[j + 1];
            if (orient(q0, q1, p0) * orient(q0, q1, p1) < 0 && orient(p0, p1, q0) * orient(p0, p1, q1) < 0) ++count;
        }
    return count;
}

}  // namespace

TEST(OffsetLoops, SwallowtailsFoundWhereTheirBranchesCross) {
    const std::vector<Point> run = inward_offset(3.0, 2001);
    const double step = camcore::closed_path_length(span_of(ellipse_polygon(2000))) / 2000;
    const camcore::RunTangles t = camcore::run_tangles(span_of(run), step);
    ASSERT_EQ(t.loops.size(), 2u);
    std::vector<double> xs;
    for (const camcore::RunLoop& l : t.loops) {
        EXPECT_NEAR(l.at.y, 0.0, 1e-9);
        xs.push_back(l.at.x);
    }
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], -crossing_x(3.0), 1e-4);
    EXPECT_NEAR(xs[1], crossing_x(3.0), 1e-4);
    // The inward offset that stays within the radius of curvature, and a circle: no tangles.
    EXPECT_TRUE(camcore::run_tangles(span_of(inward_offset(1.0, 2001)), step).empty());
    EXPECT_TRUE(camcore::run_tangles(span_of(camtest::arc_points(0, 0, 5, 0, 2 * kPi, 2001)), step).empty());
}

TEST(OffsetLoops, StallsAreStepsFarShorterThanTheContoursStep) {
    std::vector<Point> run = camtest::arc_points(0, 0, 5, 0, 2 * kPi, 201);
    // Rows 100..103 crowd within a few micrometres of row 100.
    for (int k = 1; k <= 3; ++k) run[100 + k] = {run[100].x + 1e-6 * k, run[100].y};
    const camcore::RunTangles t = camcore::run_tangles(span_of(run), 2 * kPi * 5 / 200);
    EXPECT_TRUE(t.loops.empty());
    EXPECT_EQ(t.stalls, (std::vector<std::size_t>{100, 101, 102}));
}

TEST(OffsetLoops, SplineCutsBesideTanglesMeasuredAgainstTheContour) {
    const std::vector<Point> contour = ellipse_polygon(4000);
    const std::vector<Point> run = inward_offset(3.0, 2001);
    const double step = camcore::closed_path_length(span_of(contour)) / 2000;
    const camcore::RunTangles t = camcore::run_tangles(span_of(run), step);
    // The run through its loops comes nearer the ellipse than 3 there; a wheel of radius 1.5
    // reaches nowhere near it.
    EXPECT_TRUE(camcore::cuts_beside_tangles(span_of(contour), 3.0, span_of(run), span_of(run), t, 5e-4));
    EXPECT_FALSE(camcore::cuts_beside_tangles(span_of(contour), 1.5, span_of(run), span_of(run), t, 5e-4));
    EXPECT_FALSE(camcore::cuts_beside_tangles(span_of(contour), 3.0, span_of(run), span_of(run), {}, 5e-4));
}

TEST(OffsetLoops, UntangledRunKeepsClearOfTheContourAndCrossesNowhere) {
    const std::vector<Point> run = inward_offset(3.0, 2001);
    const std::vector<Point> out = camcore::untangled_run(span_of(run));
    ASSERT_GT(out.size(), 1000u);
    EXPECT_TRUE(out.front() == out.back());
    EXPECT_EQ(proper_crossings(out), 0);
    EXPECT_GT(proper_crossings(run), 0);
    // Row 0 lies on a loop (the tip of the swallowtail at x = 7): the run starts past its kink.
    EXPECT_FALSE(out.front() == run.front());
    double nearest = INFINITY;
    for (const Point& p : out) nearest = std::min(nearest, ellipse_distance(p));
    EXPECT_GT(nearest, 3.0 - 1e-4);
    // The kinks where the loops were, the crossing points of their branches.
    for (const double x : {crossing_x(3.0), -crossing_x(3.0)}) {
        double best = INFINITY;
        for (const Point& p : out) best = std::min(best, std::hypot(p.x - x, p.y));
        EXPECT_LT(best, 1e-4) << x;
    }
    // A run too short to untangle, and one without loops, come back as they are.
    const std::vector<Point> short_run(run.begin(), run.begin() + 4);
    EXPECT_EQ(camcore::untangled_run(span_of(short_run)).size(), 4u);
    const std::vector<Point> plain = inward_offset(1.0, 501);
    const std::vector<Point> same = camcore::untangled_run(span_of(plain));
    ASSERT_EQ(same.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(same[i] == plain[i]) << i;
}

TEST(OffsetLoops, RowsAboutSharpKinksOnlyWhenAsked) {
    // A square of side 40 sampled every 0.01: its corners are kinks of the path. Asked for kinks,
    // the stretches about each corner get rows at the path's own spacing, corners included.
    std::vector<Point> path;
    const Point corners[] = {{20, 20}, {-20, 20}, {-20, -20}, {20, -20}};
    for (int side = 0; side < 4; ++side) {
        const Point a = corners[side], b = corners[(side + 1) % 4];
        for (int i = 0; i < 4000; ++i) path.push_back({a.x + (b.x - a.x) * i / 4000, a.y + (b.y - a.y) * i / 4000});
    }
    const std::vector<Point> rows = camcore::resample_closed(span_of(path), 1601);
    const std::vector<Point> kinked = camcore::with_rows_at_tight_turns(span_of(path), span_of(rows),
                                                                        camcore::kMaxChordSag, camcore::kSharpKink);
    ASSERT_GT(kinked.size(), rows.size());
    for (const Point& c : corners)
        EXPECT_TRUE(
            std::any_of(kinked.begin(), kinked.end(), [&](const Point& p) { return camcore::distance(p, c) < 1e-9; }))
            << c.x << " " << c.y;
    // Without: a corner sharper than the path's own points resolve gets no rows.
    EXPECT_TRUE(camcore::with_rows_at_tight_turns(span_of(path), span_of(rows), camcore::kMaxChordSag).empty());
}

TEST(OffsetLoops, CornersAtARowGetRowsAtThePathsSpacing) {
    // A regular 18-gon (turning 20 degrees at each corner) sampled every 0.01, its rows every 0.5
    // with a row on each corner: the chords between rows lie on its sides, so no stretch strays,
    // but an arc through a corner row and its neighbours would bulge 0.5 * tan(5 degrees) / 2
    // past the sides. Asked for corners, the stretches on either side of each corner row get rows
    // at the path's own spacing; nothing else changes.
    const int sides = 18;
    const double side = 10.0, step = 0.01, circum = side / (2 * std::sin(kPi / sides));
    std::vector<Point> corners, path;
    for (int k = 0; k < sides; ++k)
        corners.push_back({circum * std::cos(2 * kPi * k / sides), circum * std::sin(2 * kPi * k / sides)});
    const int per_side = static_cast<int>(std::lround(side / step));
    for (int k = 0; k < sides; ++k) {
        const Point a = corners[k], b = corners[(k + 1) % sides];
        for (int i = 0; i < per_side; ++i)
            path.push_back({a.x + (b.x - a.x) * i / per_side, a.y + (b.y - a.y) * i / per_side});
    }
    const std::vector<Point> rows = camcore::resample_closed(span_of(path), sides * 20 + 1);
    EXPECT_TRUE(camcore::with_rows_at_tight_turns(span_of(path), span_of(rows), camcore::kMaxChordSag).empty());
    const std::vector<Point> dense = camcore::with_rows_at_tight_turns(span_of(path), span_of(rows),
                                                                       camcore::kMaxChordSag, 0.0, camcore::kSharpKink);
    ASSERT_GT(dense.size(), rows.size());
    for (const Point& c : corners) {
        // The rows on either side of the corner lie a path step from it.
        std::vector<double> near;
        for (const Point& p : dense) near.push_back(camcore::distance(p, c));
        std::sort(near.begin(), near.end());
        EXPECT_LT(near[0], 1e-9);
        EXPECT_LT(near[2], 0.011);
    }
    // A corner the rows turn by less than the limit at gets nothing.
    EXPECT_TRUE(
        camcore::with_rows_at_tight_turns(span_of(path), span_of(rows), camcore::kMaxChordSag, 0.0, 25.0 * kPi / 180)
            .empty());
}

TEST(OffsetLoops, ACrowdOfSamplesBecomesOneKinkWhereItLies) {
    // Where the wheel is as wide as a concave stretch, the run stalls: 40 samples crowd within a
    // micrometre of one point, the cusp of the path, where it turns by 30 degrees. The row before
    // the crowd lies 5 micrometres short of it, nearer than thinning keeps rows apart: the
    // untangled run must still pass through the cusp, not cut across it.
    const Point cusp{0, 0};
    std::vector<Point> run;
    for (int i = 100; i >= 1; --i) run.push_back({-0.1 * i, 0.0});
    run.push_back({-0.005, 0.0});
    for (int i = 0; i < 40; ++i) run.push_back({cusp.x + 2.5e-8 * i, cusp.y + 1e-8 * i});
    const double turn = 30.0 * kPi / 180;
    for (int i = 1; i <= 100; ++i) run.push_back({0.1 * i * std::cos(turn), 0.1 * i * std::sin(turn)});
    // Closed round the far side, a half circle through both ends.
    const Point a = run.back(), b = run.front();
    const Point mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const double half = camcore::distance(a, b) / 2, from = std::atan2(a.y - mid.y, a.x - mid.x);
    for (int i = 1; i < 200; ++i) {
        const double t = from + kPi * i / 200;
        run.push_back({mid.x + half * std::cos(t), mid.y + half * std::sin(t)});
    }
    run.push_back(run.front());
    const std::vector<Point> out = camcore::untangled_run(span_of(run));
    double nearest = INFINITY;
    for (const Point& p : out) nearest = std::min(nearest, camcore::distance(p, cusp));
    EXPECT_LT(nearest, 1e-6);
    EXPECT_EQ(proper_crossings(out), 0);
}
