/*
 * Checks PointTree by comparing each nearest query with a brute-force scan, every_point, over
 * random clouds from which points leave play one by one. A vector in_play mirrors what the tree
 * should hold, so both sides see the same points after each removal. A tree is built from the
 * points and a membership predicate: non-members are never in it, and NaN points are left out.
 * remove takes points out of nearest queries but not out of each_within, and several tests depend
 * on that. Further tests cover distances over more coordinates than the tree stores, each_within,
 * empty trees, and radii that admit nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "camcore/geometry.hpp"
#include "point_tree.hpp"

using camcore::Point;
using camcore::detail::LowestIndex;
using camcore::detail::PointTree;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// npos is the index a query returns when no point qualifies.
constexpr std::size_t npos = PointTree::npos;

// Points of a few kinds: spread out, on a coarse lattice (many exact ties and repeats), or a few
// spots with -0 beside 0 and distances whose squares vanish; some NaN and infinite points.
std::vector<Point> cloud(std::mt19937_64& gen, int kind, std::size_t n) {
    std::uniform_real_distribution<double> spread(-5.0, 5.0);
    // 1e-200 squared underflows to 0 in double, and -0.0 equals 0.0, so the few-spots kind mixes
    // exact ties with near-ties.
    static const double few[] = {0.0, -0.0, 1e-200, 0.5, 1.0};
    std::vector<Point> at(n);
    for (Point& p : at) {
        // Kind 0 is a 9 by 9 lattice with steps of 0.5, from 0 to 4 on each axis.
        if (kind == 0)
            p = {0.5 * static_cast<double>(gen() % 9), 0.5 * static_cast<double>(gen() % 9)};
        else if (kind == 1)
            p = {few[gen() % 5], few[gen() % 5]};
        else
            p = {spread(gen), spread(gen)};
        // About one point in 40 gets a NaN x and, independently, about one in 40 an infinite y of
        // random sign.
        if (gen() % 40 == 0) p.x = kNan;
        if (gen() % 40 == 0) p.y = (gen() % 2 == 0) ? kInf : -kInf;
    }
    return at;
}

// The answer of a comparison with every point: in play, taken, within the radius, nearest, and
// of equally near ones the first by `before`.
template <class Take, class Before, class HowFar>
PointTree::Nearest every_point(const std::vector<char>& in_play, double radius, Take take, Before before,
                               HowFar how_far) {
    // best starts with the default index, which the check below treats as npos, and with the
    // radius as the distance to beat.
    PointTree::Nearest best;
    best.distance = radius;
    for (std::size_t j = 0; j < in_play.size(); ++j) {
        if (!in_play[j] || !take(j)) continue;
        const double d = how_far(j);
        // The negated test rejects NaN distances as well as those beyond the radius, so a NaN
        // radius admits nothing.
        if (!(d <= best.distance)) continue;
        // A point at the same distance replaces the current best only when before ranks it first,
        // so with LowestIndex the first point scanned keeps the tie.
        if (best.index == npos || d < best.distance || before(j, best.index)) best = {j, d};
    }
    return best;
}

}  // namespace

TEST(PointTree, NearestAsAComparisonWithEveryPointWhilePointsLeavePlay) {
    std::mt19937_64 gen(12);
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t n = 1 + gen() % 300;
        const std::vector<Point> at = cloud(gen, trial % 3, n);
        // Every index with i % 7 == 3 is kept out of the tree from the start.
        auto member = [](std::size_t i) { return i % 7 != 3; };
        PointTree tree(at, member);
        std::vector<char> in_play(n);
        // Infinite coordinates stay in play; only members with a NaN coordinate are dropped.
        for (std::size_t i = 0; i < n; ++i) in_play[i] = member(i) && !std::isnan(at[i].x) && !std::isnan(at[i].y);
        // Radius 0 admits only points lying exactly on the query.
        const double radius = std::vector<double>{kInf, 1.0, 0.5, 0.0}[trial % 4];
        // Ties to the lowest index, or to the highest (any strict order the caller gives).
        auto highest = [](std::size_t a, std::size_t b) { return a > b; };
        auto even = [](std::size_t j) { return j % 2 == 0; };
        auto all = [](std::size_t) { return true; };
        std::vector<std::size_t> leaving(n);
        for (std::size_t i = 0; i < n; ++i) leaving[i] = i;
        // The shuffled indices give the order in which points leave play.
        std::shuffle(leaving.begin(), leaving.end(), gen);
        // The loop runs to step n so that the last query is made after every point has been
        // removed, and then stops at the break below.
        for (std::size_t step = 0; step <= n; ++step) {
            // Every fifth step queries at the very point about to leave, so a hit at distance 0 is
            // tested. Other steps draw a fresh point of the same kind.
            const Point q = step % 5 == 0 && step < n ? at[leaving[step]] : cloud(gen, trial % 3, 1)[0];
            auto plain = [&](std::size_t j) { return camcore::distance(q, at[j]); };
            const PointTree::Nearest a = tree.nearest(q, radius, all, LowestIndex{});
            const PointTree::Nearest b = every_point(in_play, radius, all, LowestIndex{}, plain);
            const PointTree::Nearest c = tree.nearest(q, radius, even, highest);
            const PointTree::Nearest d = every_point(in_play, radius, even, highest, plain);
            if (std::isnan(q.x) || std::isnan(q.y)) {
                EXPECT_EQ(a.index, npos);  // nothing is near a NaN point
                EXPECT_EQ(c.index, npos);
            } else {
                ASSERT_EQ(a.index, b.index) << "trial " << trial << " step " << step;
                ASSERT_EQ(c.index, d.index) << "trial " << trial << " step " << step;
                // The brute-force distance is only meaningful when some point was found.
                if (a.index != npos) {
                    EXPECT_EQ(a.distance, b.distance);
                }
            }
            std::size_t counted = 0;
            for (char p : in_play) counted += p != 0;
            ASSERT_EQ(tree.in_play(), counted);
            if (step == n) break;
            const std::size_t gone = leaving[step];
            tree.remove(gone);
            // Removing a point twice must leave the count unchanged; the count check on the next
            // step catches any drift.
            tree.remove(gone);  // again: nothing more happens
            in_play[gone] = 0;
            EXPECT_FALSE(tree.present(gone));
        }
    }
}

TEST(PointTree, NearestOverMoreCoordinatesThanTheTreeHolds) {
    // Rows of three coordinates: the tree holds the first two, which bound the whole distance.
    std::mt19937_64 gen(5);
    for (int trial = 0; trial < 100; ++trial) {
        const std::size_t n = 1 + gen() % 200;
        std::vector<double> z(n);
        std::vector<Point> at = cloud(gen, trial % 2, n);
        for (std::size_t i = 0; i < n; ++i) {
            // NaN and infinite coordinates are replaced by 0: NaN fails fabs(x) < kInf just as an
            // infinity does, so how_far stays finite.
            at[i] = {std::fabs(at[i].x) < kInf ? at[i].x : 0.0, std::isfinite(at[i].y) ? at[i].y : 0.0};
            // z takes one of 0, 0.5, 1 or 1.5, so ties in the full distance remain common.
            z[i] = 0.5 * static_cast<double>(gen() % 4);
        }
        PointTree tree(at, [](std::size_t) { return true; });
        std::vector<char> in_play(n, 1);
        for (std::size_t step = 0; step < n; ++step) {
            // The query starts from a random row; others keeps that row from finding itself,
            // whether or not it is still in play.
            const std::size_t from = gen() % n;
            auto how_far = [&](std::size_t j) {
                const double dx = at[j].x - at[from].x, dy = at[j].y - at[from].y, dz = z[j] - z[from];
                return std::sqrt(dx * dx + dy * dy + dz * dz);
            };
            auto others = [&](std::size_t j) { return j != from; };
            const PointTree::Nearest a = tree.nearest(at[from], 1.0, others, LowestIndex{}, how_far);
            const PointTree::Nearest b = every_point(in_play, 1.0, others, LowestIndex{}, how_far);
            ASSERT_EQ(a.index, b.index) << "trial " << trial << " step " << step;
            if (a.index == npos) continue;
            // The found point leaves both the tree and the mirror, so later steps search an ever
            // smaller set.
            tree.remove(a.index);
            in_play[a.index] = 0;
        }
    }
}

TEST(PointTree, EveryPointWithinARadius) {
    std::mt19937_64 gen(8);
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t n = 1 + gen() % 200;
        const std::vector<Point> at = cloud(gen, trial % 3, n);
        PointTree tree(at, [](std::size_t i) { return i % 5 != 1; });
        // Removing every third index must not change the result, because expected below ignores
        // removal and excludes only non-members.
        for (std::size_t i = 0; i < n; i += 3) tree.remove(i);  // points out of play are still found
        const Point q = cloud(gen, trial % 3, 1)[0];
        const double radius = std::vector<double>{0.0, 0.5, 2.0, kInf}[trial % 4];
        std::vector<std::size_t> found, expected;
        tree.each_within(q, radius, [&](std::size_t j) { found.push_back(j); });
        for (std::size_t j = 0; j < n; ++j)
            if (j % 5 != 1 && camcore::distance(q, at[j]) <= radius) expected.push_back(j);
        // The callback order of each_within is not part of the check, so the found indices are
        // sorted first.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << "trial " << trial;
    }
}

TEST(PointTree, EmptyTreesAndRadiiThatAdmitNothing) {
    const std::vector<Point> none;
    PointTree empty(none, [](std::size_t) { return true; });
    EXPECT_EQ(empty.in_play(), 0u);
    // Even an infinite radius finds nothing in an empty tree.
    EXPECT_EQ(empty.nearest({0, 0}, kInf, [](std::size_t) { return true; }, LowestIndex{}).index, npos);

    const std::vector<Point> at{{0, 0}, {1, 0}, {kNan, 0}};
    PointTree tree(at, [](std::size_t) { return true; });
    EXPECT_EQ(tree.in_play(), 2u);  // the NaN point is left out
    EXPECT_FALSE(tree.present(2));
    auto all = [](std::size_t) { return true; };
    // Negative, NaN and negative-infinite radii admit nothing, not even the point at distance 0.
    for (double radius : {-1.0, kNan, -kInf}) EXPECT_EQ(tree.nearest({0, 0}, radius, all, LowestIndex{}).index, npos);
    // A radius admits a point at exactly its distance, and not one beyond it.
    EXPECT_EQ(tree.nearest({2, 0}, 1.0, all, LowestIndex{}).index, 1u);
    // nextafter(1.0, 0.0) is the largest double below 1, so the point at exactly 1 falls just
    // outside.
    EXPECT_EQ(tree.nearest({2, 0}, std::nextafter(1.0, 0.0), all, LowestIndex{}).index, npos);
}
