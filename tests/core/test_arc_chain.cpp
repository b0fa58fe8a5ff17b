#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "camcore/arc_chain.hpp"
#include "test_support.hpp"

using camcore::chain_pieces;
using camcore::ChainResult;
using camcore::PieceEnd;
using camcore::PieceKind;
using camcore::Point;
using camtest::kNan;

namespace {

// The plain rule: scan the remaining pieces in index order, take the first whose start or end
// equals the current end point (its start first), and start over.
ChainResult scan_reference(const std::vector<Point>& s, const std::vector<Point>& e, std::size_t first) {
    std::vector<std::size_t> pool;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != first) pool.push_back(i);
    ChainResult r;
    r.steps.push_back({first, false});
    Point end = e[first];
    while (!pool.empty()) {
        bool taken = false;
        for (std::size_t k = 0; k < pool.size(); ++k) {
            std::size_t i = pool[k];
            if (end == s[i] || end == e[i]) {
                bool rev = end != s[i];
                r.steps.push_back({i, rev});
                end = rev ? s[i] : e[i];
                pool.erase(pool.begin() + static_cast<long>(k));
                taken = true;
                break;
            }
        }
        if (!taken) {
            r.broken = true;
            break;
        }
    }
    return r;
}

void expect_same(const ChainResult& got, const ChainResult& want) {
    ASSERT_EQ(got.broken, want.broken);
    ASSERT_EQ(got.steps.size(), want.steps.size());
    for (std::size_t k = 0; k < got.steps.size(); ++k) {
        EXPECT_EQ(got.steps[k].piece, want.steps[k].piece) << "step " << k;
        EXPECT_EQ(got.steps[k].reversed, want.steps[k].reversed) << "step " << k;
    }
}

}  // namespace

TEST(ChainPieces, TakesTheEarliestTouchingPieceInItsDirection) {
    struct Case {
        const char* what;
        std::vector<Point> starts, ends;
        std::vector<std::size_t> pieces;
        std::vector<bool> reversed;
        bool broken;
    };
    const std::vector<Case> cases{
        {"piece 1 touches only with its end",
         {{0, 0}, {2, 0}, {2, 0}},
         {{1, 0}, {1, 0}, {3, 0}},
         {0, 1, 2},
         {false, true, false},
         false},
        // From (1,0) piece 1 touches with its end, piece 2 with its start: the earlier one wins.
        {"earlier reversed before later forward",
         {{0, 0}, {5, 5}, {1, 0}},
         {{1, 0}, {1, 0}, {5, 5}},
         {0, 1, 2},
         {false, true, true},
         false},
        {"two separate chains", {{0, 0}, {1, 0}, {10, 0}}, {{1, 0}, {2, 0}, {11, 0}}, {0, 1}, {false, false}, true},
        {"a closed piece is taken forwards", {{0, 0}, {1, 0}}, {{1, 0}, {1, 0}}, {0, 1}, {false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChainResult r = chain_pieces(c.starts, c.ends, 0);
        EXPECT_EQ(r.broken, c.broken);
        ASSERT_EQ(r.steps.size(), c.pieces.size());
        for (std::size_t k = 0; k < r.steps.size(); ++k) {
            EXPECT_EQ(r.steps[k].piece, c.pieces[k]) << "step " << k;
            EXPECT_EQ(r.steps[k].reversed, c.reversed[k]) << "step " << k;
        }
    }
}

TEST(ChainPieces, ExactEqualityOnly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Signed zeros are equal; a step of one ulp and NaN break the chain.
    std::vector<Point> s{{1, 0}, {0.0, -0.0}}, e{{-0.0, 0.0}, {2, 2}};
    EXPECT_FALSE(chain_pieces(s, e, 0).broken);

    std::vector<Point> s2{{0, 0}, {std::nextafter(1.0, 2.0), 0}}, e2{{1, 0}, {2, 0}};
    ChainResult r2 = chain_pieces(s2, e2, 0);
    EXPECT_TRUE(r2.broken);
    EXPECT_EQ(r2.steps.size(), 1u);

    std::vector<Point> s3{{0, 0}, {nan, 0}}, e3{{nan, 0}, {0, 0}};
    ChainResult r3 = chain_pieces(s3, e3, 0);
    EXPECT_TRUE(r3.broken);
}

TEST(ChainPieces, AgreesWithThePlainScanOnCrowdedPools) {
    // Coordinates from a tiny grid make many pieces share points, so tie-breaks matter.
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> coord(0, 3);
    for (int trial = 0; trial < 2000; ++trial) {
        std::size_t n = 1 + static_cast<std::size_t>(trial % 12);
        std::vector<Point> s(n), e(n);
        for (std::size_t i = 0; i < n; ++i) {
            s[i] = {double(coord(gen)), double(coord(gen) % 2)};
            e[i] = {double(coord(gen)), double(coord(gen) % 2)};
        }
        std::size_t first = static_cast<std::size_t>(trial) % n;
        SCOPED_TRACE(trial);
        expect_same(chain_pieces(s, e, first), scan_reference(s, e, first));
    }
}

// ---------------------------------------------------------------- chaining by comparison, and segments

namespace {

// The comparison of chain_pieces_by for pieces given as points, with every call recorded.
struct Touches {
    const std::vector<Point>& starts;
    const std::vector<Point>& ends;
    std::vector<std::pair<std::size_t, std::size_t>>* calls = nullptr;  // (reached piece end, asked)

    bool operator()(const PieceEnd& a, const PieceEnd& b) const {
        if (calls != nullptr) calls->push_back({2 * a.piece + !a.start, 2 * b.piece + !b.start});
        const Point& p = a.start ? starts[a.piece] : ends[a.piece];
        const Point& q = b.start ? starts[b.piece] : ends[b.piece];
        return p == q;
    }
};

}  // namespace

TEST(ChainPiecesBy, AgreesWithTheNativeChainOnCrowdedPools) {
    // A tiny grid (with signed zeros and NaN among the values) makes many pieces share points,
    // so tie-breaks, reversals and breaks all come up.
    std::mt19937 gen(2024);
    const double values[] = {0.0, -0.0, 1.0, 2.0, kNan};
    std::uniform_int_distribution<int> pick(0, 4);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t n = 1 + static_cast<std::size_t>(trial % 11);
        std::vector<Point> s(n), e(n);
        for (std::size_t i = 0; i < n; ++i) {
            s[i] = {values[pick(gen)], values[pick(gen) % 3]};
            e[i] = {values[pick(gen)], values[pick(gen) % 3]};
        }
        const std::size_t first = static_cast<std::size_t>(trial) % n;
        SCOPED_TRACE(trial);
        expect_same(camcore::chain_pieces_by(n, first, Touches{s, e}), camcore::chain_pieces(s, e, first));
    }
}

TEST(ChainPiecesBy, AsksInIndexOrderStartBeforeEnd) {
    // Piece 0 ends at (1, 0); piece 1 touches it only with its end, piece 2 with its start.
    const std::vector<Point> s{{0, 0}, {5, 5}, {1, 0}}, e{{1, 0}, {1, 0}, {5, 5}};
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    const ChainResult r = camcore::chain_pieces_by(3, 0, Touches{s, e, &calls});
    // Ends numbered 2 piece + (0 start, 1 end): from the end of 0, piece 1's start then its end
    // (taken, reversed); from piece 1's start, piece 2's start then its end (taken, reversed).
    const std::vector<std::pair<std::size_t, std::size_t>> asked{{1, 2}, {1, 3}, {2, 4}, {2, 5}};
    EXPECT_EQ(calls, asked);
    ASSERT_EQ(r.steps.size(), 3u);
    EXPECT_FALSE(r.broken);
    EXPECT_TRUE(r.steps[1].reversed);
    EXPECT_TRUE(r.steps[2].reversed);

    // A failing comparison stops the chain with its own error.
    auto failing = [](const PieceEnd&, const PieceEnd&) -> bool { throw std::runtime_error("no compare"); };
    EXPECT_THROW(camcore::chain_pieces_by(2, 0, failing), std::runtime_error);
    EXPECT_EQ(camtest::kind_of([&] { camcore::chain_pieces_by(2, 2, Touches{s, e}); }), camcore::ErrorKind::Index);
}

TEST(ChainedSegments, KindsAndEndsAsTravelled) {
    // Two arcs (pieces 0 and 1), then a line; the second arc is met from its end.
    const std::vector<Point> s{{0, 0}, {3, 0}, {1, 0}}, e{{1, 0}, {2, 0}, {2, 0}};
    const ChainResult chain = camcore::chain_pieces(s, e, 0);
    const std::vector<camcore::Segment> segments = camcore::chained_segments(chain, s, e, 2);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_FALSE(chain.broken);
    const std::vector<PieceKind> kinds{PieceKind::Arc, PieceKind::Line, PieceKind::Arc};
    const std::vector<std::size_t> pieces{0, 2, 1};
    const std::vector<Point> starts{{0, 0}, {1, 0}, {2, 0}}, ends{{1, 0}, {2, 0}, {3, 0}};
    for (std::size_t k = 0; k < segments.size(); ++k) {
        EXPECT_EQ(segments[k].kind, kinds[k]) << k;
        EXPECT_EQ(segments[k].piece, pieces[k]) << k;
        EXPECT_EQ(segments[k].reversed, k == 2) << k;
        EXPECT_EQ(segments[k].start, starts[k]) << k;
        EXPECT_EQ(segments[k].end, ends[k]) << k;
    }
}
