#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "camcore/numeric.hpp"
#include "test_support.hpp"

using camcore::ErrorKind;
using camcore::Point;
using camtest::kind_of;
using camtest::kInf;
using camtest::kNan;

TEST(Linspace, CountsEndsAndTinyRanges) {
    EXPECT_TRUE(camcore::linspace(0, 1, 0).empty());
    EXPECT_EQ(camcore::linspace(2, 5, 1), std::vector<double>{2});
    EXPECT_EQ(camcore::linspace(0, 1, 5), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    // 0.1 * 3 rounds above 0.3: the last value is set to the stop exactly.
    EXPECT_EQ(camcore::linspace(0, 0.3, 4).back(), 0.3);
    // A step that underflows to zero still spreads the values over the range.
    const double tiny = 4 * std::numeric_limits<double>::denorm_min();
    EXPECT_EQ(camcore::linspace(0, tiny, 5), (std::vector<double>{0, tiny / 4, tiny / 2, 3 * tiny / 4, tiny}));
}

TEST(Linspace, WithoutTheEndpoint) {
    // Values numpy's linspace(..., endpoint=False) gives.
    EXPECT_TRUE(camcore::linspace_no_endpoint(0, 1, 0).empty());
    EXPECT_EQ(camcore::linspace_no_endpoint(2, 5, 1), std::vector<double>{2});
    EXPECT_EQ(camcore::linspace_no_endpoint(0, 1, 5), (std::vector<double>{0, 0.2, 0.4, 0.6000000000000001, 0.8}));
    EXPECT_EQ(camcore::linspace_no_endpoint(1, -1, 4), (std::vector<double>{1, 0.5, 0, -0.5}));
    const double tiny = 4 * std::numeric_limits<double>::denorm_min();
    EXPECT_EQ(camcore::linspace_no_endpoint(0, tiny, 4), (std::vector<double>{0, tiny / 4, tiny / 2, 3 * tiny / 4}));
    // The full turn without its repeated end: the last angle stays below 2 pi.
    std::vector<double> turn = camcore::linspace_no_endpoint(0, 2 * camcore::kPi, 360);
    EXPECT_EQ(turn[1], 2 * camcore::kPi / 360);
    EXPECT_LT(turn.back(), 2 * camcore::kPi);
}

TEST(Arange, NumpysCountAndValues) {
    // numpy's arange(0, 1, 0.1): ten values, the fourth 3 * 0.1 (above 0.3).
    std::vector<double> a = camcore::arange(0, 1, 0.1);
    ASSERT_EQ(a.size(), 10u);
    EXPECT_EQ(a[3], 0.30000000000000004);
    EXPECT_EQ(a[6], 0.6000000000000001);
    EXPECT_EQ(a[9], 0.9);
    struct Case {
        double start, stop, step;
        std::vector<double> values;
    };
    for (const Case& c : std::initializer_list<Case>{
             {0, 3, 1, {0, 1, 2}},
             {0, 3.5, 1, {0, 1, 2, 3}},  // the count rounds up
             {5, 2, -1.5, {5, 3.5}},     // falling
             {1, 0, 1, {}},              // a negative count: nothing
             {2, 2, 0.5, {}},            // a zero count: nothing
             {0, 1, kInf, {0}},          // one step covers it all
             {0, 1, -kInf, {}},
             {0, 1e-300, 1e300, {0}},  // the quotient underflows to 0
             {1e16, 1e16 + 8, 2, {1e16, 1e16 + 2, 1e16 + 4, 1e16 + 6}},
         }) {
        EXPECT_EQ(camcore::arange(c.start, c.stop, c.step), c.values) << c.start << " " << c.stop << " " << c.step;
    }
    // Beyond the second value numpy steps by (start + step) - start, not by step itself.
    const double start = 1.0, step = 1e-16 * 3;
    std::vector<double> b = camcore::arange(start, start + 1e-15, step);
    const double delta = (start + step) - start;
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(b[1], start + step);
    EXPECT_EQ(b[2], start + 2 * delta);
}

TEST(Arange, RefusesWhatHasNoCount) {
    EXPECT_EQ(kind_of([] { camcore::arange(0, 1, 0); }), ErrorKind::ZeroDivision);
    EXPECT_EQ(kind_of([] { camcore::arange(0, 1, kNan); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([] { camcore::arange(kNan, 1, 1); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([] { camcore::arange(0, 1e12, 1e-3); }), ErrorKind::Value);  // far too many
    EXPECT_EQ(kind_of([] { camcore::arange(0, 1e300, 1e-300); }), ErrorKind::Overflow);
    EXPECT_EQ(kind_of([] { camcore::arange(0, kInf, 1); }), ErrorKind::Overflow);
}

TEST(ArgmaxArgmin, FirstOccurrenceAndTheFirstNanWins) {
    struct Case {
        std::vector<double> v;
        std::size_t max, min;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{3}, 0, 0},
             {{1, 5, 5, -2, -2}, 1, 3},   // ties: the first one
             {{-0.0, 0.0}, 0, 0},         // equal values
             {{1, kNan, 3, kNan}, 1, 1},  // the first NaN, for both
             {{kNan, kInf, -kInf}, 0, 0},
             {{-kInf, 2, kInf}, 2, 0},
         }) {
        EXPECT_EQ(camcore::argmax(c.v), c.max);
        EXPECT_EQ(camcore::argmin(c.v), c.min);
    }
    EXPECT_EQ(kind_of([] { camcore::argmax(std::vector<double>{}); }), ErrorKind::Value);
    EXPECT_EQ(kind_of([] { camcore::argmin(nullptr, 0); }), ErrorKind::Value);
}

TEST(IsClose, RuntimeAndNumpyRules) {
    struct Case {
        double a, b;
        bool runtime;  // math.isclose(a, b) with its defaults
        bool numpy;    // numpy.isclose(a, b) with its defaults
    };
    for (const Case& c : std::initializer_list<Case>{
             {1.0, 1.0, true, true},
             {1.0, 1.0 + 1e-10, true, true},
             {1.0, 1.0 + 1e-6, false, true},
             {0.0, 1e-9, false, true},  // numpy's absolute tolerance 1e-8
             {0.0, 1e-7, false, false},
             {kInf, kInf, true, true},
             {kInf, 1e308, false, false},
             {1e308, kInf, false, false},  // an infinite reference is close only to itself
             {kNan, kNan, false, false},
             {-kInf, kInf, false, false},
         }) {
        EXPECT_EQ(camcore::isclose(c.a, c.b), c.runtime) << c.a << " " << c.b;
        EXPECT_EQ(camcore::np_isclose(c.a, c.b), c.numpy) << c.a << " " << c.b;
    }
    // numpy's test is relative to the second value only.
    EXPECT_TRUE(camcore::np_isclose(1.0, 1.0101, 0.01, 0.0));
    EXPECT_FALSE(camcore::np_isclose(1.0101, 1.0, 0.01, 0.0));
    // The runtime's test with an absolute tolerance.
    EXPECT_TRUE(camcore::isclose(1e-13, 0.0, 1e-9, 1e-12));
    EXPECT_FALSE(camcore::isclose(1e-11, 0.0, 1e-9, 1e-12));
}

TEST(ClosePath, AppendsTheFirstRowUnlessTheEndsAreClose) {
    struct Case {
        std::vector<Point> path;
        bool appended;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{{0, 0}, {1, 0}, {1, 1}}, true},
             {{{0, 0}, {1, 0}, {0, 0}}, false},
             {{{100, 5}, {1, 0}, {100.0005, 5}}, false},  // within rtol 1e-5 of the last row
             {{{100, 5}, {1, 0}, {100.01, 5}}, true},
             {{{0, 0}, {1, 0}, {5e-9, -5e-9}}, false},  // within atol 1e-8
             {{{0, 0}, {1, 0}, {0, 2e-8}}, true},
             {{{kNan, 0}, {1, 0}, {kNan, 0}}, true},  // NaN equals nothing
             {{{2, 3}}, false},                       // one row is its own last row
         }) {
        std::vector<Point> p = c.path;
        camcore::close_path(p);
        ASSERT_EQ(p.size(), c.path.size() + (c.appended ? 1 : 0));
        if (c.appended) {
            EXPECT_EQ(std::memcmp(&p.back(), &c.path.front(), sizeof(Point)), 0);
        }
    }
    EXPECT_EQ(kind_of([] {
                  std::vector<Point> empty;
                  camcore::close_path(empty);
              }),
              ErrorKind::Index);
}

TEST(PairwiseSum, AgreesWithNumpysSum) {
    // Sums numpy gives for these arrays; a plain running sum would give 1e16 for all of them.
    std::vector<double> a(16, 1.0);
    a[0] = 1e16;
    EXPECT_EQ(camcore::pairwise_sum(a.data(), 7), 1e16);
    EXPECT_EQ(camcore::pairwise_sum(a.data(), 16), 1.0000000000000014e16);
    std::vector<double> b(256, 1.0);
    b[0] = 1e16;
    EXPECT_EQ(camcore::pairwise_sum(b.data(), b.size()), 1.000000000000024e16);
    for (std::size_t i = 201; i < 256; ++i) b[i] = 3.0;
    EXPECT_EQ(camcore::pairwise_sum(b.data(), b.size()), 1.000000000000035e16);
}

TEST(FlooredMod, SignOfTheDivisorAndTheRoundedUpCase) {
    struct Case {
        double a, b, mod;
    };
    for (const Case& c : std::initializer_list<Case>{
             {370, 360, 10},
             {-10, 360, 350},
             {720, 360, 0},
             {-720, 360, 0},
             {-1e-15, 360, 360},  // fmod is -1e-15; adding 360 rounds to 360 itself
             {10, -360, -350},
         }) {
        EXPECT_EQ(camcore::floored_mod(c.a, c.b), c.mod) << c.a << " mod " << c.b;
    }
    EXPECT_FALSE(std::signbit(camcore::floored_mod(-720, 360)));
    EXPECT_TRUE(std::isnan(camcore::floored_mod(kNan, 360)));
}

TEST(ReduceTurn, SameBitsAsTheFlooredModulo) {
    // Radians and degrees: a full turn of each.
    for (const double turn : {2 * camcore::kPi, 360.0}) {
        const double cases[] = {0.0,      -0.0,           1e-300,       -1e-17, -1e-300, 1.0,        -1.0,
                                3.0,      -3.14159,       turn - 1e-15, turn,   -turn,   turn + 1.0, 2 * turn - 1e-9,
                                2 * turn, 5 * turn + 0.5, -7.5 * turn,  1e300,  -1e300,  kInf,       kNan};
        for (double a : cases) {
            const double want = camcore::floored_mod(a, turn), got = camcore::reduce_turn(a, turn);
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got)) << a;
            } else {
                EXPECT_EQ(got, want) << a << " mod " << turn;
                EXPECT_EQ(std::signbit(got), std::signbit(want)) << a << " mod " << turn;
            }
        }
    }
}

TEST(Angles, ShortArcForm) {
    struct Case {
        double s, e, want_s, want_e;
    };
    for (Case c : {Case{10, 350, 10, -10}, Case{350, 10, 350, 370}, Case{-90, 90, 270, 90}, Case{90, -90, 90, 270},
                   Case{0, 180, 0, 180}, Case{180, 0, 180, 0}, Case{720, 30, 0, 30}, Case{400, -400, 40, -40},
                   Case{-1e-14, 10, 360.0, 370.0}}) {
        auto [s, e] = camcore::optimize_angles(c.s, c.e);
        EXPECT_EQ(s, c.want_s) << c.s << " " << c.e;
        EXPECT_EQ(e, c.want_e) << c.s << " " << c.e;
    }
}
