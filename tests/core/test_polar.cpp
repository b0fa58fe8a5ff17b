/*
 * Tests the polar helpers and the thread pool behind them. Angle conversion, round trips and
 * rotation are checked against worked values. distances_and_angles must give each row's (angle,
 * distance minus offset) in a stable angle order, with NaN angles last and the first extreme
 * winning ties, and bit for bit what one-row calls give. parallel_for must run every chunk exactly
 * once, raise the first error in the caller, stop on an interrupt that only the calling thread
 * polls, and stay in the caller when affinity allows one processor. set_interrupt_poll installs a
 * process-wide hook, so the test that sets it clears it again. sincos_each is held within one ulp
 * of std::sin and std::cos.
 */
#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "camcore/numeric.hpp"
#include "camcore/errors.hpp"
#include "camcore/parallel.hpp"
#include "camcore/polar.hpp"
#include "camcore/vector_math.hpp"
#include "test_support.hpp"

using camcore::Point;
using camtest::kNan;

namespace {

// One full turn in radians.
const double kTurn = 2 * camcore::kPi;

}  // namespace

// The clockwise angle is the counter-clockwise one measured the other way, so π/2 becomes 3π/2
// while 0 and π stay.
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

// Each input is passed with a flag; with true the single radius is used for every element.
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
            // want reduces each angle into [0, 360): -45 gives 315 and 720.25 gives 0.25. The
            // remainder check also accepts a result that wraps, such as 359.9999... against 0.
            const double want = camcore::floored_mod(angles[i], 360.0);
            EXPECT_NEAR(std::remainder(theta[i] - want, 360.0), 0.0, 1e-9) << angles[i];
        }
    }
}

// With 90 degrees, (1,0) turns to (0,-1). With true the shift is added to y after turning, giving
// (0,4); with false the point is first shifted to (1,5) and then turned to (5,-1).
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
    // Rows are (x, y) pairs, and each difference is the distance from the origin minus 1.0. So
    // (2,0) gives 1 at 0°, (0,1) gives 0 at 90°, (0,-1) gives 0 at 270° and (-0.5,0) gives -0.5 at
    // 180°. The two (2,0) rows keep their order, and the maximum reports the first one's angle.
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
    // With an offset of 0 and clockwise angles, the rows (1,0), (NaN,1) and (0,3) give angles 0,
    // NaN and 270.
    const auto u = camcore::distances_and_angles(with_nan.data(), 3, 2, 0.0, true);
    EXPECT_TRUE(std::isnan(u.max_distance));
    EXPECT_TRUE(std::isnan(u.min_distance));
    EXPECT_TRUE(std::isnan(u.sorted[2].x));
    EXPECT_EQ(u.sorted[0].x, 0);
    EXPECT_EQ(u.sorted[1].x, 270);

    // A table of zero rows is refused.
    EXPECT_THROW(camcore::distances_and_angles(rows.data(), 0, 2, 1.0, false), camcore::Error);
}

TEST(DistancesAndAngles, EveryColumnCountsInTheDistanceInNumpysOrder) {
    // numpy sums a row of eight squares pairwise: (1e16 + 1) + (0 + 0) ... keeps both ones.
    const double big = 1e8;
    // The distance takes all eight columns, while the expected angle comes from the first two
    // alone.
    const std::vector<double> row = {big, 1, 0, 0, 1, 1, 0, 0};
    const auto t = camcore::distances_and_angles(row.data(), 1, 8, 0.0, false);
    // Adding the ones one at a time to 1e16 would round each away, since doubles near 1e16 are 2
    // apart; only 1e16 + 2 survives.
    EXPECT_EQ(t.max_distance, std::sqrt(1e16 + 2));
    // The angle goes through (degrees + 360) mod 360, as numpy computes it.
    EXPECT_NEAR(t.max_distance_angle, (camcore::to_degrees(std::atan2(1.0, big)) + 360.0) - 360.0, 1e-12);
}

TEST(ParallelFor, EveryItemOnceAndTheFirstErrorRaisedInTheCaller) {
    const std::size_t n = 100003;
    std::vector<std::atomic<int>> seen(n);
    // 100003 is not a multiple of 1000, so the last chunk is short and must still be covered
    // exactly once.
    camcore::parallel_for(n, 1000, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) seen[i].fetch_add(1);
    });
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(seen[i].load(), 1) << i;

    // Chunks of 100 microseconds: once chunk 5 has failed, only chunks already running finish.
    std::atomic<int> started{0};
    // A grain of 10 makes about 10001 chunks, and the chunk starting at 50 is the sixth. The limit
    // of 2000 started chunks shows the rest were skipped.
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
// Counts calls to the hook; g_fired tells the waiting workers that the interrupt has happened.
std::atomic<int> g_polls{0};
std::atomic<bool> g_fired{false};
bool interrupt_on_third_poll() {
    // fetch_add returns the old count, so the hook fires on the third call only.
    const bool fire = g_polls.fetch_add(1) == 2;
    if (fire) g_fired = true;
    return fire;
}
}  // namespace

TEST(ParallelFor, OnlyTheCallerPollsAndAnInterruptStopsTheWork) {
    g_polls = 0;
    g_fired = false;
    camcore::set_interrupt_poll(&interrupt_on_third_poll);
    std::atomic<std::size_t> done{0};
    const std::thread::id caller = std::this_thread::get_id();
    // 2^20 chunks of one item each give the caller many chances to poll.
    EXPECT_THROW(camcore::parallel_for(1u << 20, 1,
                                       [&](std::size_t, std::size_t) {
                                           camcore::poll_interrupt();  // a no-op in worker threads
                                           // Workers hold their chunk until the caller has been
                                           // interrupted: on a loaded machine they could otherwise
                                           // drain the work before the caller polls at all.
                                           for (int i = 0;
                                                i < 20000 && !g_fired && std::this_thread::get_id() != caller; ++i)
                                               std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                           done.fetch_add(1);
                                       }),
                 camcore::Interrupted);
    EXPECT_TRUE(g_fired.load());
    // The hook is cleared so that later tests run without it.
    camcore::set_interrupt_poll(nullptr);
    // Fewer chunks done than started shows the interrupt ended the work early.
    EXPECT_LT(done.load(), std::size_t{1} << 20);
}

TEST(SincosEach, WithinAnUlpOfTheCLibraryWhereverAValueSits) {
    std::mt19937_64 gen(17);
    std::uniform_real_distribution<double> unit(-1, 1);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> a = {0.0, -0.0, 1e-300, -1e-17, camcore::kPi, 1e22, inf, -inf, kNan};
    while (a.size() < 20011) a.push_back(std::ldexp(unit(gen), static_cast<int>(gen() % 60) - 20));
    std::vector<double> s(a.size()), c(a.size());
    camcore::sincos_each(a.data(), s.data(), c.data(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double ws = std::sin(a[i]), wc = std::cos(a[i]);
        if (std::isnan(ws)) {
            EXPECT_TRUE(std::isnan(s[i]) && std::isnan(c[i])) << a[i];
            continue;
        }
        // The allowed error is the gap from |sin| to the next double above it.
        EXPECT_LE(std::fabs(s[i] - ws), std::nextafter(std::fabs(ws), inf) - std::fabs(ws)) << a[i];
        EXPECT_LE(std::fabs(c[i] - wc), std::nextafter(std::fabs(wc), inf) - std::fabs(wc)) << a[i];
    }
    // sin(-0.0) must keep the negative sign.
    EXPECT_TRUE(std::signbit(s[1]));
    EXPECT_EQ(c[0], 1.0);
    // A value gives the same result alone (the padded tail) as inside a run.
    for (std::size_t i : {0u, 3u, 5u, 20010u}) {
        double s1, c1;
        camcore::sincos_each(&a[i], &s1, &c1, 1);
        EXPECT_EQ(s1, s[i]);
        EXPECT_EQ(c1, c[i]);
    }
}

TEST(PolarConversion, LargeArraysSplitOverThreadsGiveTheSameValues) {
    const std::size_t n = 200003;
    std::vector<double> x(n), y(n), theta(n), r(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto k = static_cast<double>(i);
        // The different factors on x and y make the radius vary from row to row.
        x[i] = std::cos(0.001 * k) * static_cast<double>(1 + i % 7);
        y[i] = std::sin(0.001 * k) * static_cast<double>(1 + i % 5);
    }
    camcore::PolarUnits units;
    units.clockwise = true;
    camcore::cartesian_to_polar({x.data(), false}, {y.data(), false}, n, units, theta.data(), r.data());
    for (std::size_t i = 0; i < n; i += 997) {
        // Rows split across threads must match the scalar polar_angle and the plain sqrt bit for
        // bit.
        EXPECT_EQ(theta[i], camcore::polar_angle(x[i], y[i], true)) << i;
        EXPECT_EQ(r[i], std::sqrt(x[i] * x[i] + y[i] * y[i])) << i;
    }
}

namespace {

// Rows of (x, y) whose polar angles spread as named: over the whole turn, on a few values, in
// clusters far narrower than a bucket, on subnormal angles, with NaN rows.
std::vector<double> table_rows_of(const std::string& family, std::size_t n) {
    // A fixed seed gives every call the same rows for a given family and n.
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> rows(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        double x = 50 * u(gen), y = 50 * u(gen);
        if (family == "few angles") {
            // Rounding gives integer coordinates from -3 to 3, so many rows share an angle, and
            // (0,0) rows occur.
            x = std::round(3 * u(gen));
            y = std::round(3 * u(gen));
        } else if (family == "narrow clusters") {  // around 10 and 200 degrees, 1e-9 wide
            // Rows with i % 3 nonzero sit near 10°, the others near 200°, jittered by up to 1e-11
            // radians.
            const double a = (i % 3 ? 10.0 : 200.0) * camcore::kPi / 180 + 1e-11 * u(gen);
            x = 20 * std::cos(a);
            y = 20 * std::sin(a);
        } else if (family == "subnormal angles") {
            // A subnormal y over x = 1 gives an angle too small for a normal double.
            y = 1e-310 * u(gen);
            x = 1.0;
        } else if (family == "halving angles") {  // each a bucket of its own range's end
            // The angles run 1, 1/2, 1/4 and so on down to 2^-59 radians, then repeat.
            const double a = std::ldexp(1.0, -static_cast<int>(i % 60));
            x = std::cos(a);
            y = std::sin(a);
        } else if (family == "nan rows" && i % 7 == 3) {
            (i % 2 ? x : y) = kNan;
        }
        rows[2 * i] = x;
        rows[2 * i + 1] = y;
    }
    return rows;
}

// Bitwise equality tells -0.0 from 0.0 and treats a NaN as equal to an identical NaN, which ==
// cannot.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(DistancesAndAngles, RowsStandAsAStableSortOfTheirAnglesPutsThem) {
    for (const std::string family :
         {"spread", "few angles", "narrow clusters", "subnormal angles", "halving angles", "nan rows"}) {
        for (const std::size_t n : {std::size_t{5}, std::size_t{3000}, std::size_t{200000}}) {
            for (const bool clockwise : {false, true}) {
                const std::vector<double> rows = table_rows_of(family, n);
                const auto t = camcore::distances_and_angles(rows.data(), n, 2, 3.0, clockwise);
                // Each row alone gives its own (angle, difference); a stable sort of those by
                // angle, NaN last, is the order wanted.
                std::vector<Point> alone(n);
                for (std::size_t i = 0; i < n; ++i) {
                    // One row alone involves no sort, so its result is that row's own value.
                    const auto one = camcore::distances_and_angles(rows.data() + 2 * i, 1, 2, 3.0, clockwise);
                    alone[i] = one.sorted[0];
                }
                // The comparator puts NaN angles after every number, and stable_sort keeps equal
                // angles in row order.
                std::stable_sort(alone.begin(), alone.end(), [](const Point& a, const Point& b) {
                    return a.x < b.x || (!std::isnan(a.x) && std::isnan(b.x));
                });
                ASSERT_EQ(t.sorted.size(), n);
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(same_bits(t.sorted[i].x, alone[i].x) && same_bits(t.sorted[i].y, alone[i].y))
                        << family << " n " << n << (clockwise ? " clockwise" : "") << " row " << i;
            }
        }
    }
}

#ifdef __linux__
TEST(ParallelFor, StaysInTheCallingThreadWhenTheCallerAllowsOneProcessor) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // The first processor in the current affinity set becomes the only one allowed.
    int cpu = 0;
    while (!CPU_ISSET(cpu, &before)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // hardware_threads follows the affinity mask, not just the machine's core count.
    EXPECT_EQ(camcore::hardware_threads(), 1u);
    std::atomic<int> elsewhere{0};
    const std::thread::id caller = std::this_thread::get_id();
    camcore::parallel_for(1u << 16, 16, [&](std::size_t, std::size_t) {
        if (std::this_thread::get_id() != caller) elsewhere.fetch_add(1);
    });
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(elsewhere.load(), 0);
    // After the mask is restored, the count is the smaller of hardware_concurrency (at least 1)
    // and the number of processors in the original set.
    EXPECT_EQ(camcore::hardware_threads(), std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()),
                                                              static_cast<unsigned>(CPU_COUNT(&before))));
}
#endif
