#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "camcore/numeric.hpp"
#include "camcore/errors.hpp"
#include "camcore/parallel.hpp"
#include "camcore/polar.hpp"

using camcore::Point;

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kTurn = 2 * camcore::kPi;

}  // namespace

TEST(ReduceTurn, SameBitsAsTheFlooredModulo) {
    const double cases[] = {0.0, -0.0, 1e-300, -1e-17, -1e-300, 1.0, -1.0, 3.0, -3.14159, kTurn - 1e-15, kTurn,
                            -kTurn, kTurn + 1.0, 2 * kTurn - 1e-9, 2 * kTurn, 5 * kTurn + 0.5, -7.5 * kTurn,
                            1e300, -1e300, std::numeric_limits<double>::infinity(), kNan};
    for (double a : cases) {
        const double want = camcore::floored_mod(a, kTurn), got = camcore::reduce_turn(a, kTurn);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << a;
        } else {
            EXPECT_EQ(got, want) << a;
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << a;
        }
    }
}

TEST(PolarAngle, CardinalPointsAndTheSeam) {
    struct Case {
        double x, y, ccw, cw;
    } cases[] = {
        {1, 0, 0, 0},
        {0, 1, camcore::kPi / 2, 3 * camcore::kPi / 2},
        {-1, 0, camcore::kPi, camcore::kPi},
        {0, -1, 3 * camcore::kPi / 2, camcore::kPi / 2},
        {0, 0, 0, 0},
        // atan2 is -1e-17, below the spacing of doubles at 2π: the remainder rounds to 2π itself.
        {1, -1e-17, kTurn, 1e-17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camcore::polar_angle(c.x, c.y, false), c.ccw) << c.x << ", " << c.y;
        EXPECT_EQ(camcore::polar_angle(c.x, c.y, true), c.cw) << c.x << ", " << c.y;
    }
    // A negative zero y gives atan2 = -π, which the modulo takes to π.
    EXPECT_EQ(camcore::polar_angle(-1, -0.0, false), camcore::kPi);
}

TEST(PolarConversion, RoundTripWithScalarsBroadcast) {
    const std::vector<double> angles = {0, 30, 90, 180, 270, 359.5, -45, 720.25};
    const double radius = 2.5;
    for (bool clockwise : {false, true}) {
        camcore::PolarUnits units;
        units.use_degrees = true;
        units.clockwise = clockwise;
        std::vector<Point> pts(angles.size());
        camcore::polar_to_cartesian({angles.data(), false}, {&radius, true}, angles.size(), units, pts.data());
        std::vector<double> x, y, theta(angles.size()), r(angles.size());
        for (const Point& p : pts) x.push_back(p.x), y.push_back(p.y);
        camcore::cartesian_to_polar({x.data(), false}, {y.data(), false}, x.size(), units, theta.data(), r.data());
        for (std::size_t i = 0; i < angles.size(); ++i) {
            EXPECT_NEAR(r[i], radius, 1e-12);
            const double want = camcore::floored_mod(angles[i], 360.0);
            EXPECT_NEAR(std::remainder(theta[i] - want, 360.0), 0.0, 1e-9) << angles[i];
        }
    }
}

TEST(RotateAndTranslate, QuarterTurnsInBothOrders) {
    const std::vector<Point> pts = {{1, 0}, {0, 1}};
    std::vector<Point> out(2);
    camcore::rotate_and_translate(camcore::span_of(pts), 90, 0, true, out.data());
    EXPECT_NEAR(out[0].x, 0, 1e-15);
    EXPECT_NEAR(out[0].y, -1, 1e-15);
    EXPECT_NEAR(out[1].x, 1, 1e-15);
    EXPECT_NEAR(out[1].y, 0, 1e-15);
    camcore::rotate_and_translate(camcore::span_of(pts), 90, 5, true, out.data());
    EXPECT_NEAR(out[0].x, 0, 1e-15);
    EXPECT_NEAR(out[0].y, 4, 1e-15);
    camcore::rotate_and_translate(camcore::span_of(pts), 90, 5, false, out.data());
    EXPECT_NEAR(out[0].x, 5, 1e-15);
    EXPECT_NEAR(out[0].y, -1, 1e-15);
    // Adding the shift's zero turns a negative zero into a positive one, as numpy's sum does.
    const std::vector<Point> neg = {{-0.0, -0.0}};
    camcore::rotate_and_translate(camcore::span_of(neg), 0, 0, true, out.data());
    EXPECT_FALSE(std::signbit(out[0].x));
    EXPECT_FALSE(std::signbit(out[0].y));
}

TEST(DistancesAndAngles, StableOrderFirstExtremesAndNaN) {
    // Rows 0 and 2 share the angle 0 and the largest difference; row 3 shares the smallest with row 1.
    const std::vector<double> rows = {2, 0, 0, 1, 2, 0, 0, -1, -0.5, 0};
    const auto t = camcore::distances_and_angles(rows.data(), 5, 2, 1.0, false);
    ASSERT_EQ(t.sorted.size(), 5u);
    const double want_angles[] = {0, 0, 90, 180, 270};
    const double want_diffs[] = {1, 1, 0, -0.5, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t.sorted[i].x, want_angles[i]) << i;
        EXPECT_EQ(t.sorted[i].y, want_diffs[i]) << i;
    }
    EXPECT_EQ(t.max_distance, 1);
    EXPECT_EQ(t.max_distance_angle, 0);
    EXPECT_EQ(t.min_distance, -0.5);
    EXPECT_EQ(t.min_distance_angle, 180);

    // A NaN difference is both extremes (numpy's argmax and argmin pick the first NaN); a NaN
    // angle sorts last.
    const std::vector<double> with_nan = {1, 0, kNan, 1, 0, 3};
    const auto u = camcore::distances_and_angles(with_nan.data(), 3, 2, 0.0, true);
    EXPECT_TRUE(std::isnan(u.max_distance));
    EXPECT_TRUE(std::isnan(u.min_distance));
    EXPECT_TRUE(std::isnan(u.sorted[2].x));
    EXPECT_EQ(u.sorted[0].x, 0);
    EXPECT_EQ(u.sorted[1].x, 270);

    EXPECT_THROW(camcore::distances_and_angles(rows.data(), 0, 2, 1.0, false), camcore::Error);
}

TEST(DistancesAndAngles, EveryColumnCountsInTheDistanceInNumpysOrder) {
    // numpy sums a row of eight squares pairwise: (1e16 + 1) + (0 + 0) ... keeps both ones.
    const double big = 1e8;
    const std::vector<double> row = {big, 1, 0, 0, 1, 1, 0, 0};
    const auto t = camcore::distances_and_angles(row.data(), 1, 8, 0.0, false);
    EXPECT_EQ(t.max_distance, std::sqrt(1e16 + 2));
    // The angle goes through (degrees + 360) mod 360, as numpy computes it.
    EXPECT_EQ(t.max_distance_angle, (camcore::to_degrees(std::atan2(1.0, big)) + 360.0) - 360.0);
}

TEST(ParallelFor, EveryItemOnceAndTheFirstErrorRaisedInTheCaller) {
    const std::size_t n = 100003;
    std::vector<std::atomic<int>> seen(n);
    camcore::parallel_for(n, 1000, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) seen[i].fetch_add(1);
    });
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(seen[i].load(), 1) << i;

    // Chunks of 100 microseconds: once chunk 5 has failed, only chunks already running finish.
    std::atomic<int> started{0};
    EXPECT_THROW(camcore::parallel_for(n, 10,
                                       [&](std::size_t first, std::size_t) {
                                           started.fetch_add(1);
                                           if (first == 50) throw std::runtime_error("chunk failed");
                                           std::this_thread::sleep_for(std::chrono::microseconds(100));
                                       }),
                 std::runtime_error);
    EXPECT_LT(started.load(), 2000);
}

namespace {
std::atomic<int> g_polls{0};
bool interrupt_on_third_poll() { return g_polls.fetch_add(1) == 2; }
}  // namespace

TEST(ParallelFor, OnlyTheCallerPollsAndAnInterruptStopsTheWork) {
    g_polls = 0;
    camcore::set_interrupt_poll(&interrupt_on_third_poll);
    std::atomic<std::size_t> done{0};
    EXPECT_THROW(camcore::parallel_for(1u << 20, 1,
                                       [&](std::size_t, std::size_t) {
                                           camcore::poll_interrupt();  // a no-op in worker threads
                                           done.fetch_add(1);
                                       }),
                 camcore::Interrupted);
    camcore::set_interrupt_poll(nullptr);
    EXPECT_LT(done.load(), std::size_t{1} << 20);
}

namespace {
double ulps_apart(double got, double want) {
    const double spacing = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
    return std::fabs(got - want) / spacing;
}
}  // namespace

TEST(Atan2Fast, WithinTwoUlpsOfTheCLibraryOverEveryRegion) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    double worst = 0;
    for (int i = 0; i < 2000000; ++i) {
        double x = unit(gen), y = unit(gen);
        switch (i % 5) {
            case 1: y = x * 0.66 * (1 + 1e-4 * unit(gen)); break;  // where the reduction switches
            case 2: y = x * (1 + 1e-9 * unit(gen)); break;          // near the diagonal
            case 3: y = std::ldexp(y, -static_cast<int>(gen() % 1100)); break;
            case 4:
                x = std::ldexp(x, static_cast<int>(gen() % 2040) - 1020);
                y = std::ldexp(y, static_cast<int>(gen() % 2040) - 1020);
                break;
            default: break;
        }
        if (i % 2) std::swap(x, y);
        const double want = std::atan2(y, x);
        if (want == 0) {
            ASSERT_EQ(camcore::atan2_fast(y, x), 0.0);
            continue;
        }
        worst = std::max(worst, ulps_apart(camcore::atan2_fast(y, x), want));
    }
    EXPECT_LE(worst, 2.0);
}

TEST(Atan2Fast, SpecialValuesAsTheCLibraryGivesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, -0.0, 1.0, -1.0, inf, -inf, kNan, 1e-310, -1e-310, 1e308, -1e308, 1e-17};
    for (double y : values) {
        for (double x : values) {
            const double got = camcore::atan2_fast(y, x), want = std::atan2(y, x);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << y << ", " << x;
            } else {
                EXPECT_LE(std::fabs(got - want), 4.5e-16) << y << ", " << x;
                EXPECT_EQ(std::signbit(got), std::signbit(want)) << y << ", " << x;
            }
        }
    }
    // Exact on the axes.
    EXPECT_EQ(camcore::atan2_fast(0.0, -1.0), camcore::kPi);
    EXPECT_EQ(camcore::atan2_fast(-0.0, -1.0), -camcore::kPi);
    EXPECT_EQ(camcore::atan2_fast(1.0, 0.0), camcore::kPi / 2);
    EXPECT_EQ(camcore::atan2_fast(-3.0, 0.0), -camcore::kPi / 2);
    EXPECT_EQ(camcore::atan2_fast(-1e-17, 1.0), -1e-17);
}

TEST(PolarConversion, VectorisedRunGivesTheScalarBits) {
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> unit(-10, 10);
    const std::size_t n = 1003;
    std::vector<double> x(n), y(n), theta(n), r(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = unit(gen), y[i] = unit(gen);
    x[0] = 0, y[0] = -0.0;
    x[1] = 1, y[1] = -1e-17;
    x[2] = kNan;
    for (bool clockwise : {false, true}) {
        for (bool degrees : {false, true}) {
            camcore::detail::cartesian_to_polar_run(x.data(), y.data(), n, clockwise, degrees, theta.data(), r.data());
            for (std::size_t i = 3; i < n; ++i) {
                const double t = camcore::polar_angle(x[i], y[i], clockwise);
                ASSERT_EQ(theta[i], degrees ? camcore::to_degrees(t) : t) << i;
                ASSERT_EQ(r[i], std::sqrt(x[i] * x[i] + y[i] * y[i])) << i;
            }
            EXPECT_EQ(theta[0], 0.0);
            EXPECT_FALSE(std::signbit(theta[0]));
            EXPECT_EQ(theta[1], clockwise ? (degrees ? camcore::to_degrees(1e-17) : 1e-17) : (degrees ? 360.0 : kTurn));
            EXPECT_TRUE(std::isnan(theta[2]));
        }
    }
}

TEST(SinCosFast, WithinTwoUlpsAndTinyAbsoluteErrorsOverTheFastRange) {
    std::mt19937_64 gen(17);
    std::uniform_real_distribution<double> unit(-1, 1);
    double worst_ulps = 0, worst_abs = 0;
    for (int i = 0; i < 2000000; ++i) {
        const double a = std::ldexp(unit(gen), static_cast<int>(gen() % 40) - 20);
        if (std::fabs(a) > camcore::kSinCosFastLimit) continue;
        const camcore::SinCos v = camcore::sincos_fast(a);
        const double s = std::sin(a), c = std::cos(a);
        worst_abs = std::max({worst_abs, std::fabs(v.sin - s), std::fabs(v.cos - c)});
        // Near a zero of the function the absolute error is what counts.
        if (std::fabs(s) > 1e-3) worst_ulps = std::max(worst_ulps, ulps_apart(v.sin, s));
        if (std::fabs(c) > 1e-3) worst_ulps = std::max(worst_ulps, ulps_apart(v.cos, c));
    }
    EXPECT_LE(worst_ulps, 2.0);
    EXPECT_LE(worst_abs, 2.3e-16);

    for (double a : {0.0, -0.0, 1e-300, -1e-17}) {
        const camcore::SinCos v = camcore::sincos_fast(a);
        EXPECT_EQ(v.sin, a);
        EXPECT_EQ(std::signbit(v.sin), std::signbit(a));
        EXPECT_EQ(v.cos, 1.0);
    }
}

TEST(PolarConversion, AnglesBeyondTheFastRangeTakeTheCLibrarys) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> angles = {2e6, -3e9, 1e300, inf, -inf, kNan, 0.5};
    const std::vector<double> radii(angles.size(), 3.0);
    std::vector<Point> out(angles.size());
    camcore::polar_to_cartesian({angles.data(), false}, {radii.data(), false}, angles.size(), {}, out.data());
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const double x = 3.0 * std::cos(angles[i]), y = 3.0 * std::sin(angles[i]);
        if (std::isnan(x)) {
            EXPECT_TRUE(std::isnan(out[i].x) && std::isnan(out[i].y)) << angles[i];
        } else {
            EXPECT_NEAR(out[i].x, x, i + 1 == angles.size() ? 1e-15 : 0.0) << angles[i];
            EXPECT_NEAR(out[i].y, y, i + 1 == angles.size() ? 1e-15 : 0.0) << angles[i];
        }
    }
}
