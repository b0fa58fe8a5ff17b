#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/ordering.hpp"
#include "test_support.hpp"

using camtest::kind_of;
using camtest::kInf;
using camtest::kNan;

using camcore::Point;

TEST(CcwAngle, AxesQuadrantsAndTheFullTurn) {
    struct Case {
        double x, y, deg;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, 0, 0},
             {1, 0, 0},
             {0, 1, 90},
             {-1, 0, 180},
             {-1, -0.0, 180},  // atan2 gives -180 here; moved up to 180
             {0, -1, 270},
             {1, 1, 45},
             {1, -1, 315},
             {1, -1e-300, 360},  // a tiny negative angle rounds up to the full turn
         }) {
        EXPECT_EQ(camcore::ccw_angle_deg(c.x, c.y), c.deg) << c.x << ", " << c.y;
    }
}

TEST(Argsort, RisingWithTiesInRowOrderAndNanLast) {
    EXPECT_EQ(camcore::argsort({3, kNan, 1, -0.0, 0.0, 1, kNan, -kInf}),
              (std::vector<std::size_t>{7, 3, 4, 2, 5, 0, 1, 6}));
    EXPECT_TRUE(camcore::argsort({}).empty());
}

namespace {

// The rows of `keys` by a plain stable sort: ascending, NaN last, -0 equal to +0.
std::vector<std::size_t> stable_order(const std::vector<double>& keys) {
    std::vector<std::size_t> rows(keys.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
        if (std::isnan(keys[b])) return !std::isnan(keys[a]);
        return keys[a] < keys[b];
    });
    return rows;
}

}  // namespace

TEST(Argsort, RunsOfAContourAndShuffledKeysAgreeWithAPlainSort) {
    // Keys in runs as a drawing gives them (rising and falling stretches, ties across runs, a
    // NaN), and the same keys shuffled; the order must be the plain stable sort's.
    std::vector<double> runs;
    for (int i = 0; i < 500; ++i) runs.push_back(-0.25 * i);
    for (int i = 0; i < 300; ++i) runs.push_back(10.0 + 0.5 * i);
    for (int i = 0; i < 200; ++i) runs.push_back(-50.0 + 0.25 * i);  // ties with the first run
    runs.push_back(kNan);
    for (int i = 0; i < 7; ++i) runs.push_back(3.0);
    std::vector<double> shuffled = runs;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (const std::vector<double>& keys : {runs, shuffled}) EXPECT_EQ(camcore::argsort(keys), stable_order(keys));
}

// Long arrays without order take the radix sort; whatever the keys, the order must be the
// plain stable sort's: ties in row order, -0 and +0 as one value, NaNs (any sign or payload)
// last in row order.
struct LongKeys {
    const char* name;
    std::size_t n;
    std::function<double(std::mt19937_64&, std::size_t)> key;
};

class ArgsortLong : public ::testing::TestWithParam<LongKeys> {};

TEST_P(ArgsortLong, AgreesWithAStableSort) {
    const LongKeys& c = GetParam();
    std::mt19937_64 rng(11);
    std::vector<double> keys(c.n);
    for (std::size_t i = 0; i < c.n; ++i) keys[i] = c.key(rng, i);
    EXPECT_EQ(camcore::argsort(keys), stable_order(keys));
}

double pick(std::mt19937_64& rng, std::initializer_list<double> values) {
    return values.begin()[rng() % values.size()];
}

double angle(std::mt19937_64& rng) { return std::uniform_real_distribution<double>(0.0, 360.0)(rng); }

double any_bits(std::mt19937_64& rng) {
    const std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

const double kMinSub = std::numeric_limits<double>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Keys, ArgsortLong,
    ::testing::Values(
        LongKeys{"angles", 1u << 20, [](std::mt19937_64& r, std::size_t) { return angle(r); }},
        LongKeys{"angles_at_the_threshold", 1u << 15, [](std::mt19937_64& r, std::size_t) { return angle(r); }},
        LongKeys{"whole_degrees", 300000, [](std::mt19937_64& r, std::size_t) { return std::floor(angle(r)); }},
        LongKeys{"three_values", 100000,
                 [](std::mt19937_64& r, std::size_t) { return pick(r, {2.0, 1.0, 2.0 + 1e-15}); }},
        LongKeys{"zeros_subnormals_and_specials", 200000,
                 [](std::mt19937_64& r, std::size_t) {
                     return pick(r, {0.0, -0.0, kMinSub, -kMinSub, 1e-310, -1e-310, 2.2250738585072014e-308, kInf,
                                     -kInf, kNan, -kNan, 1.0, -1.0, 359.99999999999994});
                 }},
        LongKeys{"any_bit_pattern", 200000, [](std::mt19937_64& r, std::size_t) { return any_bits(r); }},
        LongKeys{"nan_among_angles", 100000,
                 [](std::mt19937_64& r, std::size_t) { return r() % 4 == 0 ? kNan : angle(r); }},
        LongKeys{"all_nan", 50000, [](std::mt19937_64&, std::size_t) { return kNan; }},
        LongKeys{"all_equal", 50000, [](std::mt19937_64&, std::size_t) { return -0.0; }},
        // A crowd of distinct keys closer together than the rest's spread lets the radix sort
        // tell apart, shuffled, beside keys spread over a wide range.
        LongKeys{"crowd_beside_a_wide_spread", 100000,
                 [](std::mt19937_64& r, std::size_t) {
                     return r() % 2 ? 1.0 + 1e-12 * static_cast<double>(r() % 100000)
                                    : std::uniform_real_distribution<double>(-1e300, 1e300)(r);
                 }},
        // Long rising and falling stretches: merged as runs, not sorted by radix.
        LongKeys{"long_runs", 200000,
                 [](std::mt19937_64&, std::size_t i) {
                     return i < 120000 ? 0.001 * static_cast<double>(i) : 500.0 - 0.002 * static_cast<double>(i);
                 }}),
    [](const ::testing::TestParamInfo<LongKeys>& p) { return std::string(p.param.name); });

TEST(PolarOrder, NeverReportsAFullTurn) {
    // Not snapped here: a point a hair below +X has the counter-clockwise angle 360.
    std::vector<Point> pts{{1, -1e-300}, {0, 1}, {-1, 0}, {0, -1}};
    for (bool clockwise : {true, false}) {
        camcore::PolarOrder r = camcore::polar_order(camcore::span_of(pts), clockwise, true);
        for (double a : r.angles) {
            EXPECT_GE(a, 0.0);
            EXPECT_LT(a, 360.0);
        }
        for (double a : r.angle_diffs) {
            EXPECT_GE(a, 0.0);
            EXPECT_LT(a, 360.0);
        }
    }
}

TEST(PolarOrder, NeedsTwoRows) {
    std::vector<Point> none, one{{1, 0}};
    EXPECT_EQ(kind_of([&] { camcore::polar_order(camcore::span_of(none), true, false); }), camcore::ErrorKind::Value);
    EXPECT_EQ(kind_of([&] { camcore::polar_order(camcore::span_of(one), true, false); }), camcore::ErrorKind::Index);
}

TEST(SnapToXAxis, StrictThresholdAndRowsReported) {
    std::vector<Point> pts{{1, 4e-6}, {2, -9e-6}, {3, 1e-5}, {4, -0.0}, {5, 0.5}};
    EXPECT_EQ(camcore::snap_to_x_axis(pts), (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(pts[0].y, 0.0);
    EXPECT_EQ(pts[1].y, 0.0);
    EXPECT_EQ(pts[2].y, 1e-5);
    EXPECT_FALSE(std::signbit(pts[3].y));
    EXPECT_EQ(pts[4].y, 0.5);
}

TEST(OrderByX, NanRowsLeftOutAndDescendingReversesTies) {
    // x:            0   1     2    3  4     5
    std::vector<double> x{2, kNan, -1, 2, -1.5, 0};
    EXPECT_EQ(camcore::order_by_x(x, 0, camcore::XOrder::Asc), (std::vector<std::size_t>{4, 2, 5, 0, 3}));
    EXPECT_EQ(camcore::order_by_x(x, 0, camcore::XOrder::Desc), (std::vector<std::size_t>{3, 0, 5, 2, 4}));
    EXPECT_EQ(camcore::order_by_x(x, 0, camcore::XOrder::Apart), (std::vector<std::size_t>{5, 0, 3, 2, 4}));
    EXPECT_TRUE(camcore::order_by_x(x, kNan, camcore::XOrder::Asc).empty());
}

TEST(LookupX, ExactHitNearestAndNan) {
    EXPECT_TRUE(camcore::lookup_x({3, -0.0, 1}, 0).present);
    EXPECT_FALSE(camcore::lookup_x({1e-7, 2}, 0).present);
    EXPECT_EQ(camcore::lookup_x({-1, 1, 0.5}, 0).nearest, 2u);
    EXPECT_EQ(camcore::lookup_x({-1, 1}, 0).nearest, 0u);          // first of equally near rows
    EXPECT_EQ(camcore::lookup_x({-1, kNan, 0.1}, 0).nearest, 1u);  // NaN counts as nearest
    EXPECT_EQ(kind_of([] { camcore::lookup_x({}, 0); }), camcore::ErrorKind::Value);
}

// ---------------------------------------------------------------- nearest-neighbour chain

namespace {

// The chain grown the plain way: every remaining row measured at every step.
std::vector<std::size_t> brute_chain(const std::vector<double>& rows, std::size_t n, std::size_t k, double gap) {
    std::vector<std::size_t> remaining;
    for (std::size_t i = 1; i < n; ++i) remaining.push_back(i);
    std::vector<std::size_t> chain{0};
    auto dist = [&](std::size_t a, std::size_t b) {
        double s = (rows[a * k] - rows[b * k]) * (rows[a * k] - rows[b * k]);
        for (std::size_t c = 1; c < k; ++c)
            s += (rows[a * k + c] - rows[b * k + c]) * (rows[a * k + c] - rows[b * k + c]);
        return std::sqrt(s);
    };
    auto equal = [&](std::size_t a, std::size_t b) {
        for (std::size_t c = 0; c < k; ++c)
            if (rows[a * k + c] != rows[b * k + c]) return false;
        return true;
    };
    while (!remaining.empty()) {
        std::size_t si = 0, ei = 0;
        for (std::size_t i = 1; i < remaining.size(); ++i) {
            if (dist(remaining[i], chain.front()) < dist(remaining[si], chain.front())) si = i;
            if (dist(remaining[i], chain.back()) < dist(remaining[ei], chain.back())) ei = i;
        }
        const double sd = dist(remaining[si], chain.front()), ed = dist(remaining[ei], chain.back());
        if (sd < gap && sd <= ed) {
            const std::size_t row = remaining[si];
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(si));
            if (!equal(row, chain.front())) chain.insert(chain.begin(), row);
        } else if (ed < gap && ed <= sd) {
            const std::size_t row = remaining[ei];
            remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(ei));
            if (!equal(row, chain.back())) chain.push_back(row);
        } else {
            break;
        }
    }
    return chain;
}

}  // namespace

TEST(ChainNearest, AgreesWithTheStepByStepChainOnRandomClouds) {
    std::mt19937_64 gen(7);
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t n = 1 + gen() % 400, k = 1 + gen() % 3;
        std::vector<double> rows(n * k);
        const int kind = trial % 4;
        std::uniform_real_distribution<double> spread(0.0, kind == 1 ? 1.0 : 3.0);
        // Exact repeats of a few rows, with rows whose distance from them rounds to 0 without
        // being equal (squares below the smallest double) and -0 beside 0.
        static const double few[] = {0.0, -0.0, 1e-200, 0.1, 0.15};
        for (double& v : rows) {
            if (kind == 0)
                v = 0.1 * static_cast<double>(gen() % 15);  // a lattice: many exact ties and duplicates
            else if (kind == 3)
                v = few[gen() % 5];
            else
                v = spread(gen);
        }
        EXPECT_EQ(camcore::chain_nearest(rows, n, k), brute_chain(rows, n, k, 0.2)) << "trial " << trial;
    }
}

TEST(ChainNearest, NonFiniteRows) {
    // Any NaN: its distance wins the argmin and fails every test, so the chain stays at row 0.
    EXPECT_EQ(camcore::chain_nearest({0, 0, 0.1, 0, kNan, 5}, 3, 2), (std::vector<std::size_t>{0}));
    // An infinite row is never within reach; the rest still chain.
    EXPECT_EQ(camcore::chain_nearest({0, 0, kInf, 0, 0.1, 0}, 3, 2), (std::vector<std::size_t>{2, 0}));
    // Nothing is within reach of an infinite first row.
    EXPECT_EQ(camcore::chain_nearest({kInf, 0, kInf, 0.1}, 2, 2), (std::vector<std::size_t>{0}));
    // Rows without columns are all equal to the first.
    EXPECT_EQ(camcore::chain_nearest({}, 3, 0), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(camcore::chain_nearest({}, 0, 2).empty());
}
