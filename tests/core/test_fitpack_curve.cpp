#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "camcore/fitpack_curve.hpp"
#include "camcore/numeric.hpp"
#include "test_support.hpp"

using camcore::ErrorKind;
using camcore::FitpackCurve;
using camcore::Point;
using camtest::kind_of;
using camtest::kNan;
using camtest::same_bits;

namespace {

// Greville abscissae of the knots for degree k: coefficients that make the spline the line s(x) = x.
std::vector<double> greville(const std::vector<double>& t, int k) {
    std::vector<double> c(t.size() - static_cast<std::size_t>(k) - 1);
    for (std::size_t i = 0; i < c.size(); ++i) {
        double sum = 0.0;
        for (int j = 1; j <= k; ++j) sum += t[i + static_cast<std::size_t>(j)];
        c[i] = sum / k;
    }
    return c;
}

}  // namespace

TEST(FitpackCurve, PiecewiseLinearValuesAndTheEndPiecesContinued) {
    // Degree 1: the polygon through the coefficients at the inner knots; outside [0, 3] the end
    // segments go on.
    const FitpackCurve curve({0, 0, 1, 2, 3, 3}, {0, 2, 2, 5}, {1, 1, 1, 1}, 1);
    const double x[] = {-1.0, 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 4.0};
    const double want[] = {-2.0, 0.0, 1.0, 2.0, 2.0, 2.0, 3.5, 5.0, 8.0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(curve.at(x[i]).x, want[i]) << "x = " << x[i];
        EXPECT_EQ(curve.at(x[i]).y, 1.0) << "x = " << x[i];
    }
}

TEST(FitpackCurve, AJumpAtADoubleKnotTakesTheRightSide) {
    // A knot of multiplicity k + 1 cuts the curve; at the knot itself the piece to its right counts.
    const FitpackCurve curve({0, 0, 1, 1, 2, 2}, {0, 1, 5, 6}, {0, 0, 0, 0}, 1);
    EXPECT_EQ(curve.at(0.5).x, 0.5);
    EXPECT_EQ(curve.at(1.0).x, 5.0);
    EXPECT_EQ(curve.at(1.5).x, 5.5);
}

TEST(FitpackCurve, EveryDegreeReproducesALineAndOne) {
    // With Greville coefficients each degree gives s(x) = x, and all-one coefficients give 1, also
    // across knots of multiplicity k (where the recurrence meets coinciding knots) and outside the
    // spline's intervals.
    for (int k = FitpackCurve::kMinDegree; k <= FitpackCurve::kMaxDegree; ++k) {
        std::vector<double> t(static_cast<std::size_t>(k) + 1, -0.5);
        for (double v : {0.0, 0.1, 0.35, 0.5, 0.8, 1.0}) t.push_back(v);
        for (int j = 1; j < k; ++j) t.push_back(0.5);  // 0.5 now holds k times
        std::sort(t.begin(), t.end());
        for (int j = 0; j <= k; ++j) t.push_back(1.5);
        const std::vector<double> cx = greville(t, k);
        const FitpackCurve curve(t, cx, std::vector<double>(cx.size(), 1.0), k);
        for (double x = -0.7; x <= 1.7; x += 0.01) {
            const Point p = curve.at(x);
            EXPECT_NEAR(p.x, x, 1e-12) << "k = " << k << ", x = " << x;
            EXPECT_NEAR(p.y, 1.0, 1e-12) << "k = " << k << ", x = " << x;
        }
    }
}

TEST(FitpackCurve, ARunOverThreadsGivesEachPointsOwnBits) {
    // More points than one chunk, in no order, with repeats, points outside and a NaN: every
    // value is the one a single evaluation gives, whatever the chunk and the previous point.
    std::mt19937_64 rng(37);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> t = {0, 0, 0, 0};
    for (int i = 0; i < 200; ++i) t.push_back(unit(rng));
    for (int i = 0; i < 4; ++i) t.push_back(1.0);
    std::sort(t.begin(), t.end());
    std::vector<double> cx(t.size() - 4), cy(t.size() - 4);
    for (double& v : cx) v = unit(rng) * 100 - 50;
    for (double& v : cy) v = unit(rng) * 100 - 50;
    const FitpackCurve curve(t, cx, cy, 3);
    std::vector<double> x(100000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = i % 3 == 0 ? unit(rng) * 1.4 - 0.2 : double(i) / double(x.size());
    x[123] = kNan;
    x[50000] = x[49999];
    std::vector<Point> out(x.size());
    curve.evaluate(x.data(), x.size(), out.data());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const Point p = curve.at(x[i]);
        ASSERT_TRUE(same_bits(out[i].x, p.x) && same_bits(out[i].y, p.y)) << "x[" << i << "] = " << x[i];
    }
    EXPECT_TRUE(std::isnan(out[123].x) && std::isnan(out[123].y));

    // On an even grid, made point by point, the values are those at linspace's values.
    for (std::size_t m : {0u, 1u, 2u, 3u, 5000u, 100001u}) {
        const std::vector<double> grid = camcore::linspace(-0.1, 1.0, m);
        std::vector<Point> want(m), got(m);
        curve.evaluate(grid.data(), m, want.data());
        curve.evaluate_linspace(-0.1, 1.0, m, got.data());
        for (std::size_t i = 0; i < m; ++i)
            ASSERT_TRUE(same_bits(got[i].x, want[i].x) && same_bits(got[i].y, want[i].y)) << m << " points, " << i;
    }
}

TEST(FitpackCurve, FormsOutsideFitpacksEvaluationAreRefused) {
    const std::vector<double> t = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};  // 9 knots, 5 coefficients for k = 3
    EXPECT_TRUE(FitpackCurve::evaluable(t, 3, 5, 5));
    EXPECT_TRUE(FitpackCurve::evaluable(t, 3, 9, 6));  // more coefficients than used
    EXPECT_FALSE(FitpackCurve::evaluable(t, 3, 4, 5));
    EXPECT_FALSE(FitpackCurve::evaluable(t, 3, 5, 4));
    EXPECT_FALSE(FitpackCurve::evaluable(t, 0, 8, 8));
    EXPECT_FALSE(FitpackCurve::evaluable(t, 6, 8, 8));
    EXPECT_FALSE(FitpackCurve::evaluable({0, 0, 0, 1, 1, 1, 1}, 3, 5, 5));  // fewer than 2k + 2 knots
    EXPECT_FALSE(FitpackCurve::evaluable({0, 0, 0, 0, 0.6, 0.5, 1, 1, 1, 1}, 3, 6, 6));
    EXPECT_FALSE(FitpackCurve::evaluable({0, 0, 0, 0, kNan, 1, 1, 1, 1}, 3, 5, 5));
    EXPECT_FALSE(FitpackCurve::evaluable({0, 0, 0, 0, 0.5, 1, 1, 1, camtest::kInf}, 3, 5, 5));
    EXPECT_EQ(kind_of([&] { FitpackCurve(t, {1, 2, 3}, {1, 2, 3, 4, 5}, 3); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([&] { FitpackCurve(t, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 7); }), ErrorKind::Value);
}

// ---------------------------------------------------------------- the closed fit's parameter

namespace {

using Rows = std::vector<std::size_t>;

// The square of half-side h about the origin, clockwise from (h, 0) in steps of `step`, closed by
// its first row again (as a resampled run ends).
std::vector<Point> square_run(double h, double step) {
    const Point corners[] = {{h, -h}, {-h, -h}, {-h, h}, {h, h}, {h, 0}};
    std::vector<Point> run{{h, 0}};
    for (const Point& to : corners) {
        const Point from = run.back();
        const double length = camcore::distance(from, to);
        const auto n = static_cast<int>(std::ceil(length / step));
        for (int i = 1; i <= n; ++i)
            run.push_back({from.x + (to.x - from.x) * i / n, from.y + (to.y - from.y) * i / n});
    }
    return run;
}

std::vector<Point> without(const std::vector<Point>& pts, const Rows& rows) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (std::find(rows.begin(), rows.end(), i) == rows.end()) out.push_back(pts[i]);
    return out;
}

bool increasing(const std::vector<double>& u) {
    return std::adjacent_find(u.begin(), u.end(), [](double a, double b) { return !(b > a); }) == u.end();
}

}  // namespace

TEST(ClosedFitParameter, TheChordSumsOverTheWholeWithTheLastRowTakenAsTheFirst) {
    // A unit square: the last row, whatever it holds, closes the fit at row 0.
    const std::vector<double> u = camcore::periodic_chord_parameter(
        camcore::span_of(std::vector<Point>{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {9, 9}}));
    EXPECT_EQ(u, (std::vector<double>{0.0, 0.25, 0.5, 0.75, 1.0}));
    // The chords in FITPACK's order, summed, then each sum divided by the whole: 0.3 - 0.1 is not
    // 0.2 in doubles, nor 0.1 + (0.3 - 0.1) 0.3.
    const std::vector<double> v = camcore::periodic_chord_parameter(
        camcore::span_of(std::vector<Point>{{0, 0}, {0.1, 0}, {0.3, 0}, {0, 0}}));
    const double sum = 0.1 + (0.3 - 0.1), whole = sum + 0.3;
    EXPECT_TRUE(same_bits(v[1], 0.1 / whole));
    EXPECT_TRUE(same_bits(v[2], sum / whole));
    EXPECT_TRUE(std::isnan(camcore::periodic_chord_parameter(
        camcore::span_of(std::vector<Point>{{2, 2}, {2, 2}, {2, 2}}))[1]));  // all one point
}

TEST(ClosedFitParameter, RowsThatDoNotAdvanceItAreTheOnesDropped) {
    // The offset run of a large square whose sample count lands on its node count: it ends on its
    // first point twice, 1e-10 apart at a scale of 1e6, which the parameter cannot tell apart.
    std::vector<Point> large = square_run(1e6, 1000);
    large.back() = {large[0].x, -1.7448e-11};
    large[0].y = -1.7510e-11;
    large.push_back({large[0].x, -1.7504e-11});
    EXPECT_FALSE(increasing(camcore::periodic_chord_parameter(camcore::span_of(large))));
    EXPECT_EQ(camcore::rows_the_closed_fit_cannot_separate(camcore::span_of(large)), Rows{large.size() - 1});

    // A row repeated inside the run, and one repeated twice; a step too small for the sum before
    // it, and the same step at the start, where the sum is small enough to take it.
    const std::vector<Point> run = square_run(1e6, 1000);
    std::vector<Point> twice = run, thrice = run, vanishing = run, early = run;
    twice.insert(twice.begin() + 100, run[99]);
    thrice.insert(thrice.begin() + 5000, 2, run[4999]);
    vanishing.insert(vanishing.begin() + 7000, Point{run[6999].x + 1e-10, run[6999].y});
    early.insert(early.begin() + 1, Point{run[0].x, run[0].y - 1e-10});
    EXPECT_EQ(camcore::rows_the_closed_fit_cannot_separate(camcore::span_of(run)), Rows{});
    EXPECT_EQ(camcore::rows_the_closed_fit_cannot_separate(camcore::span_of(twice)), Rows{100});
    EXPECT_EQ(camcore::rows_the_closed_fit_cannot_separate(camcore::span_of(thrice)), (Rows{5000, 5001}));
    EXPECT_EQ(camcore::rows_the_closed_fit_cannot_separate(camcore::span_of(vanishing)), Rows{7000});
    EXPECT_EQ(camcore::rows_the_closed_fit_cannot_separate(camcore::span_of(early)), Rows{});

    // What is left, the fit takes: every other row, in order.
    for (const std::vector<Point>* pts : {&large, &twice, &thrice, &vanishing}) {
        const Rows dropped = camcore::rows_the_closed_fit_cannot_separate(camcore::span_of(*pts));
        EXPECT_TRUE(increasing(camcore::periodic_chord_parameter(camcore::span_of(without(*pts, dropped)))));
        const Rows kept = camcore::rows_the_closed_fit_takes(camcore::span_of(*pts));
        Rows both(pts->size()), every(pts->size());
        std::merge(kept.begin(), kept.end(), dropped.begin(), dropped.end(), both.begin());
        std::iota(every.begin(), every.end(), std::size_t{0});
        EXPECT_EQ(both, every);
    }
}

TEST(ClosedFitParameter, RunsTheFitTakesOrRefusesForAnotherCauseAreLeftWhole) {
    // Every sample of a small circle, a polygon at a scale of 1e6: their parameter increases.
    EXPECT_EQ(camcore::rows_the_closed_fit_cannot_separate(
                  camcore::span_of(camtest::arc_points(0, 0, 20, 0, 2 * camcore::kPi, 3601))),
              Rows{});
    EXPECT_EQ(camcore::rows_the_closed_fit_cannot_separate(camcore::span_of(square_run(1e6, 1e3))), Rows{});
    // No numbers to compare (a row not finite, all rows one point) or too few rows to fit: the fit
    // says what is wrong (the repeated rows beside them stay).
    const std::vector<std::vector<Point>> others = {
        {{0, 0}, {1, 0}, {1, 0}, {kNan, 1}, {0, 0}},
        {{1, 0}, {1, 0}, {1, 0}},
        {{0, 0}, {1, 0}, {1, 0}, {camtest::kInf, 1}, {2, 0}},
        {{1, 0}},
        {},
    };
    for (const std::vector<Point>& pts : others) {
        EXPECT_EQ(camcore::rows_the_closed_fit_cannot_separate(camcore::span_of(pts)), Rows{}) << pts.size();
        EXPECT_EQ(camcore::rows_the_closed_fit_takes(camcore::span_of(pts)), Rows{}) << pts.size();
    }
    EXPECT_EQ(camcore::rows_the_closed_fit_takes(camcore::span_of(square_run(1e6, 1e3))), Rows{});
}
