#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "camcore/contour_checks.hpp"
#include "camcore/dxf_sampling.hpp"
#include "camcore/numeric.hpp"
#include "contour_join_reference.hpp"
#include "drawn_entities.hpp"
#include "test_support.hpp"

using camcore::DrawnEntity;
using camcore::EntityShape;
using camcore::kPi;
using camcore::Point;
using Kind = camcore::Enclosure::Kind;

namespace {

using camtest::Drawing;
using camtest::kStep;
using camtest::polar;

bool same_join(const camcore::ContourJoin& a, const camcore::ContourJoin& b) {
    auto same_point = [](Point p, Point q) { return camtest::same_bits(p.x, q.x) && camtest::same_bits(p.y, q.y); };
    auto same_end = [](const camcore::ContourEnd& p, const camcore::ContourEnd& q) {
        return p.entity == q.entity && p.at_end == q.at_end;
    };
    auto same_gap = [&](const camcore::ContourGap& p, const camcore::ContourGap& q) {
        return same_point(p.a, q.a) && same_point(p.b, q.b) && same_end(p.from, q.from) && same_end(p.to, q.to) &&
               camtest::same_bits(p.width, q.width);
    };
    auto same_branch = [&](const camcore::Branch& p, const camcore::Branch& q) {
        return same_point(p.at, q.at) && p.entities == q.entities;
    };
    return a.contour == b.contour && a.strays == b.strays && a.bridged == b.bridged &&
           std::equal(a.branches.begin(), a.branches.end(), b.branches.begin(), b.branches.end(), same_branch) &&
           std::equal(a.gaps.begin(), a.gaps.end(), b.gaps.begin(), b.gaps.end(), same_gap) &&
           std::equal(a.chain.begin(), a.chain.end(), b.chain.begin(), b.chain.end(), same_point);
}

// The polar angles along a chain turn one way only and once round.
void expect_once_round(const std::vector<Point>& chain) {
    ASSERT_GE(chain.size(), 3u);
    const camcore::Enclosure e = camcore::polar_enclosure(camcore::span_of(chain), kStep);
    EXPECT_EQ(e.kind, Kind::Encloses);
}

}  // namespace

TEST(JoinContour, ArcsAndShuffledLinesCloseIntoOneChain) {
    // Four arcs of a circle of radius 20, drawn in a scrambled order.
    Drawing arcs;
    for (double a : {180.0, 0.0, 270.0, 90.0}) arcs.arc({0, 0}, 20, a, a + 90);
    camcore::ContourJoin j = arcs.join();
    EXPECT_TRUE(j.strays.empty() && j.gaps.empty() && j.branches.empty() && !j.bridged);
    EXPECT_EQ(j.contour.size(), 4u);
    for (const Point& p : j.chain) EXPECT_NEAR(std::hypot(p.x, p.y), 20, 1e-12);
    expect_once_round(j.chain);

    // A 60-gon as LINEs in shuffled order, half of them reversed.
    std::vector<std::pair<Point, Point>> edges;
    for (int i = 0; i < 60; ++i) edges.push_back({polar(20, 6.0 * i), polar(20, 6.0 * (i + 1))});
    std::mt19937 rng(7);
    std::shuffle(edges.begin(), edges.end(), rng);
    Drawing lines;
    for (std::size_t i = 0; i < edges.size(); ++i)
        i % 2 ? lines.line(edges[i].second, edges[i].first) : lines.line(edges[i].first, edges[i].second);
    j = lines.join();
    EXPECT_TRUE(j.strays.empty() && j.gaps.empty() && j.branches.empty());
    EXPECT_EQ(j.contour.size(), 60u);
    EXPECT_EQ(j.chain.size(), lines.points.size());  // every point once, every corner among them
    expect_once_round(j.chain);
}

TEST(JoinContour, OnlyAPolylinesMissingClosingEdgeIsBridged) {
    std::vector<Point> ring;
    for (int i = 0; i < 360; ++i) ring.push_back(polar(20 + 5 * std::cos(i * kPi / 180), i));
    Drawing open;
    open.polyline(ring, false);
    camcore::ContourJoin j = open.join();
    EXPECT_TRUE(j.bridged && j.gaps.empty() && j.strays.empty());
    expect_once_round(j.chain);

    // The closing edge of a polyline drawn with its last vertex repeating the first: joined.
    std::vector<Point> repeated = ring;
    repeated.push_back(ring.front());
    Drawing closed;
    closed.polyline(repeated, false);
    j = closed.join();
    EXPECT_TRUE(!j.bridged && j.gaps.empty());

    // Two edges missing: no longer the drawing's own step.
    std::vector<Point> short_ring(ring.begin(), ring.end() - 1);
    Drawing gap;
    gap.polyline(short_ring, false);
    j = gap.join();
    ASSERT_EQ(j.gaps.size(), 1u);
    EXPECT_FALSE(j.bridged);
    EXPECT_NEAR(j.gaps[0].width, camcore::distance(ring[358], ring[0]), 1e-12);

    // An arc contour with an arc left out has no straight step to bridge with.
    Drawing arcs;
    for (double a : {0.0, 90.0, 180.0}) arcs.arc({0, 0}, 20, a, a + 90);
    j = arcs.join();
    ASSERT_EQ(j.gaps.size(), 1u);
    EXPECT_NEAR(j.gaps[0].width, 20 * std::sqrt(2.0), 1e-12);
    EXPECT_EQ(j.gaps[0].from.entity, 0u);  // the start of the first arc (at 0 degrees)
    EXPECT_FALSE(j.gaps[0].from.at_end);
    EXPECT_TRUE(j.gaps[0].to.at_end);

    // Two LINEs forming an L: the opening is no polyline step.
    Drawing ell;
    ell.line({0, 0}, {30, 0});
    ell.line({0, 0}, {0, 30});
    j = ell.join();
    ASSERT_EQ(j.gaps.size(), 1u);
    EXPECT_NEAR(j.gaps[0].width, 30 * std::sqrt(2.0), 1e-12);
}

TEST(JoinContour, StrayEntitiesAndBranchesAreNamed) {
    Drawing d;
    d.point({0, 0});  // a centre mark
    for (double a : {0.0, 90.0, 180.0, 270.0}) d.arc({0, 0}, 20, a, a + 90);
    d.circle({0, 0}, 15);  // a base circle
    d.circle({0, 0}, 25);  // a prime circle
    camcore::ContourJoin j = d.join();
    EXPECT_EQ(j.strays, (std::vector<std::size_t>{0, 5, 6}));
    EXPECT_EQ(j.contour.size(), 4u);

    // An eccentric CIRCLE with its centre POINT: the circle is the contour.
    Drawing disc;
    disc.circle({3, 1}, 30);
    disc.point({3, 1});
    j = disc.join();
    EXPECT_EQ(j.contour, (std::vector<std::size_t>{0}));
    EXPECT_EQ(j.strays, (std::vector<std::size_t>{1}));

    // A third piece at a joint.
    Drawing branch;
    branch.line({20, 0}, {0, 20});
    branch.line({0, 20}, {-20, 0});
    branch.line({-20, 0}, {20, 0});
    branch.line({0, 20}, {0, 40});
    j = branch.join();
    ASSERT_EQ(j.branches.size(), 1u);
    EXPECT_EQ(j.branches[0].at.y, 20.0);
    EXPECT_EQ(j.branches[0].entities.size(), 3u);
}

// Drawings of a few pieces whose ends fall on, beside and near a handful of spots of a lattice:
// ends on one another, within the tolerance and just beyond it, equally far from two others
// (offsets along the axes), pieces drawn twice or reversed, lines of no length and lines shorter
// than the tolerance, arcs, circles and points.
Drawing scattered_drawing(std::mt19937& rng, double tolerance) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(unit(rng) * static_cast<double>(n)); };
    std::vector<Point> spots;
    const std::size_t n_spots = 3 + pick(8);
    for (std::size_t k = 0; k < n_spots; ++k)
        spots.push_back({std::round(60 * unit(rng) - 30), std::round(60 * unit(rng) - 30)});
    const double t = tolerance > 0 ? tolerance : kStep;
    const std::vector<double> offsets{0.0, 0.0, 0.0, 1e-9, 0.25 * t, 0.5 * t, 0.75 * t, t, 1.5 * t, 3 * t};
    auto near_spot = [&]() {
        const Point s = spots[pick(spots.size())];
        const double r = offsets[pick(offsets.size())];
        const double a = unit(rng) < 0.7 ? kPi / 2 * static_cast<double>(pick(4)) : 2 * kPi * unit(rng);
        return Point{s.x + r * std::round(std::cos(a) * 1e6) / 1e6, s.y + r * std::round(std::sin(a) * 1e6) / 1e6};
    };
    Drawing d;
    const std::size_t n = 1 + pick(30);
    for (std::size_t i = 0; i < n; ++i) {
        const double kind = unit(rng);
        if (kind < 0.5) {
            d.line(near_spot(), near_spot(), 1.0);
        } else if (kind < 0.6 && !d.entities.empty()) {  // a piece drawn again, perhaps reversed
            const DrawnEntity again = d.entities[pick(d.entities.size())];
            if (again.type != "LINE") continue;
            unit(rng) < 0.5 ? d.line(again.start, again.end, 1.0) : d.line(again.end, again.start, 1.0);
        } else if (kind < 0.65) {
            const Point a = near_spot();
            d.line(a, a, 1.0);
        } else if (kind < 0.73) {
            const Point a = near_spot();
            d.line(a, {a.x + 0.5 * t * unit(rng), a.y}, 1.0);  // shorter than the tolerance
        } else if (kind < 0.86) {
            const double from = 360 * unit(rng);
            d.arc({0, 0}, 5 + 30 * unit(rng), from, from + 10 + 340 * unit(rng));
        } else if (kind < 0.93) {
            d.point(near_spot());
        } else {
            d.circle(near_spot(), 1 + 3 * unit(rng));
        }
    }
    return d;
}

TEST(JoinContour, DecidesAsAComparisonOfEveryPairOfEnds) {
    std::mt19937 rng(40);
    int with_branches = 0, with_gaps = 0, with_strays = 0, bridged = 0;
    for (int round = 0; round < 2000; ++round) {
        const double tolerance = std::vector<double>{0.0, kStep, 0.5, 2.0}[round % 4];
        const Drawing d = scattered_drawing(rng, tolerance);
        const camcore::ContourJoin fast = d.join(tolerance);
        const camcore::ContourJoin plain = camtest::reference_join(d.entities, camcore::span_of(d.points), tolerance);
        ASSERT_TRUE(same_join(fast, plain)) << "round " << round;
        with_branches += !fast.branches.empty();
        with_gaps += !fast.gaps.empty();
        with_strays += !fast.strays.empty();
        bridged += fast.bridged;
    }
    // The drawings reach every decision.
    EXPECT_GT(with_branches, 50);
    EXPECT_GT(with_gaps, 50);
    EXPECT_GT(with_strays, 50);
    EXPECT_GT(bridged, 0);
}

namespace {

// A circle of radius 400 drawn as `n` dashes, each covering 60 % of its share of the turn.
Drawing dashed_circle(int n) {
    Drawing d;
    for (int i = 0; i < n; ++i) {
        const double from = 360.0 * i / n;
        d.line(polar(400, from), polar(400, from + 0.6 * 360.0 / n), 1.0);
    }
    return d;
}

// A square of half-side 20 with each edge drawn `times` times, edge after edge.
Drawing square_drawn(int times) {
    const std::vector<Point> corner{{20, -20}, {20, 20}, {-20, 20}, {-20, -20}};
    Drawing d;
    for (int t = 0; t < times; ++t)
        for (std::size_t k = 0; k < 4; ++k) d.line(corner[k], corner[(k + 1) % 4], 10.0);
    return d;
}

}  // namespace

TEST(JoinContour, DashesAndPiecesDrawnOverOneAnother) {
    // Small enough to compare with every pair of ends.
    for (const Drawing& d : {dashed_circle(300), square_drawn(40)})
        EXPECT_TRUE(same_join(d.join(), camtest::reference_join(d.entities, camcore::span_of(d.points), kStep)));

    // Twenty thousand dashes: one opening between each two.
    const Drawing dashes = dashed_circle(20000);
    camcore::ContourJoin j = dashes.join();
    EXPECT_EQ(j.contour, (std::vector<std::size_t>{0}));
    EXPECT_TRUE(j.strays.empty() && j.branches.empty());
    ASSERT_EQ(j.gaps.size(), 20000u);
    const double opening = 2 * 400 * std::sin(0.4 * kPi / 20000);
    EXPECT_NEAR(j.gaps.front().width, opening, 1e-9);
    EXPECT_NEAR(j.gaps.back().width, opening, 1e-9);

    // A square whose every edge is drawn ten thousand times: ten thousand squares, one of them
    // the contour and the rest stray.
    const Drawing square = square_drawn(10000);
    j = square.join();
    EXPECT_TRUE(j.branches.empty() && j.gaps.empty());
    EXPECT_EQ(j.contour.size(), 4u);
    EXPECT_EQ(j.strays.size(), 39996u);
}

TEST(JoinContour, EntityRowsOutsideThePointsAreRefused) {
    Drawing d;
    d.line({0, 0}, {1, 0});
    d.entities[0].last = d.points.size() + 1;
    EXPECT_EQ(camtest::kind_of([&] { d.join(); }), camcore::ErrorKind::Value);
}

TEST(PolarEnclosure, AroundOutsideThroughAndFolding) {
    const auto ccw = camtest::arc_points(2, 1, 10, 0, 2 * kPi * 0.999, 1000);
    camcore::Enclosure e = camcore::polar_enclosure(camcore::span_of(ccw), kStep);
    EXPECT_EQ(e.kind, Kind::Encloses);
    EXPECT_EQ(e.orientation, 1);
    const std::vector<Point> cw(ccw.rbegin(), ccw.rend());
    e = camcore::polar_enclosure(camcore::span_of(cw), kStep);
    EXPECT_EQ(e.kind, Kind::Encloses);
    EXPECT_EQ(e.orientation, -1);

    // The origin 1 outside a circle.
    const auto beside = camtest::arc_points(11, 0, 10, 0, 2 * kPi * 0.9999, 20000);
    e = camcore::polar_enclosure(camcore::span_of(beside), kStep);
    EXPECT_EQ(e.kind, Kind::Outside);
    EXPECT_NEAR(e.distance, 1.0, 1e-6);

    const std::vector<Point> through{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(camcore::polar_enclosure(camcore::span_of(through), kStep).kind, Kind::Through);

    // Going back on itself: the rays between -11.3 and -7.1 degrees meet it three times.
    const std::vector<Point> fold{{10, 0}, {0, 10}, {-10, 0}, {0, -10}, {8, -1}, {5, -1}};
    e = camcore::polar_enclosure(camcore::span_of(fold), kStep);
    EXPECT_EQ(e.kind, Kind::Folds);
    EXPECT_NEAR(e.fold_angle, std::atan2(-1.0, 8.0) + 2 * kPi, 1e-12);

    // Twice round: every ray meets it twice.
    std::vector<Point> twice = ccw;
    twice.insert(twice.end(), ccw.begin(), ccw.end());
    EXPECT_EQ(camcore::polar_enclosure(camcore::span_of(twice), kStep).kind, Kind::Folds);

    // A backward step no longer than the tolerance along the contour is not a fold.
    std::vector<Point> wobble = ccw;
    wobble.insert(wobble.begin() + 500, Point{wobble[499].x + 0.004, wobble[499].y + 0.004});
    EXPECT_EQ(camcore::polar_enclosure(camcore::span_of(wobble), kStep).kind, Kind::Encloses);
}

TEST(PolarEnclosure, ANotchWhoseWallRunsAlongARayFolds) {
    // The wall of a round notch whose centre lies on the circle turns back about the origin near
    // its corner: by a few thousandths of a degree, but over 0.2 mm of the wall on a circle of
    // radius 20 with a notch of radius 2, which the polar order would mix; over 6 micrometres on
    // one of radius 150 with a notch of radius 1, within the tolerance.
    for (bool ccw : {true, false}) {
        std::vector<Point> small = camtest::notched_circle(20, 2, 0.002);
        std::vector<Point> large = camtest::notched_circle(150, 1, 0.002);
        if (!ccw) std::reverse(small.begin(), small.end()), std::reverse(large.begin(), large.end());
        const camcore::Enclosure e = camcore::polar_enclosure(camcore::span_of(small), kStep);
        EXPECT_EQ(e.kind, Kind::Folds);
        const double corner = 2 * std::asin(2.0 / 40);
        EXPECT_NEAR(std::abs(e.fold_angle - kPi / 2), corner, 2e-4);
        EXPECT_EQ(camcore::polar_enclosure(camcore::span_of(large), kStep).kind, Kind::Encloses);
    }
}

TEST(PolarEnclosure, OutsideDistanceToAnEdgeOrACorner) {
    // Squares beside the origin, both ways round: the nearest point lies inside an edge, on the
    // closing edge, or at a corner.
    struct Case {
        std::vector<Point> square;
        double distance;
    };
    const Case cases[] = {
        {{{1, -1}, {3, -1}, {3, 1}, {1, 1}}, 1.0},           // the edge from (1, 1) to (1, -1) closes it
        {{{1, 1}, {1, -1}, {3, -1}, {3, 1}}, 1.0},           // the same edge, drawn first
        {{{-3, 2}, {3, 2}, {3, 5}, {-3, 5}}, 2.0},           // inside the first edge
        {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}, std::sqrt(2.0)},  // a corner
    };
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            std::vector<Point> chain = c.square;
            if (reversed) std::reverse(chain.begin(), chain.end());
            const camcore::Enclosure e = camcore::polar_enclosure(camcore::span_of(chain), kStep);
            EXPECT_EQ(e.kind, Kind::Outside);
            EXPECT_EQ(e.distance, c.distance);
        }
    }
}

TEST(Geometry, NearestOnSegment) {
    const Point a{1, 1}, b{5, 3};
    EXPECT_EQ(camcore::nearest_on_segment({0, 0}, a, b), a);              // before a
    EXPECT_EQ(camcore::nearest_on_segment({9, 5}, a, b), b);              // beyond b
    EXPECT_EQ(camcore::nearest_on_segment({2, 4}, a, b), (Point{3, 2}));  // inside, at its middle
    EXPECT_EQ(camcore::nearest_on_segment({7, -7}, a, a), a);             // no length
    EXPECT_EQ(camcore::nearest_on_segment({3, 2}, a, b), (Point{3, 2}));  // on it
}

TEST(ContourChecks, SmallChecks) {
    const std::vector<Point> two{{1, 1}, {1, 1}, {2, 2}, {1, 1}};
    EXPECT_EQ(camcore::distinct_points(camcore::span_of(two)), 2u);
    const std::vector<Point> many{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    EXPECT_EQ(camcore::distinct_points(camcore::span_of(many)), 3u);
    EXPECT_EQ(camcore::distinct_points(camcore::span_of(many), 10), 4u);

    Drawing d;
    d.circle({0, 0}, 0);
    d.circle({0, 0}, -1);
    d.circle({0, 0}, 5);
    d.line({0, 0}, {1, 1});
    EXPECT_EQ(camcore::nonpositive_radii(d.entities), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(camcore::entity_name(d.entities[1]), "CIRCLE 33 (layer 0)");

    // Millimetres and no unit at all need no note; every other code is named, an undefined one too.
    const std::vector<std::pair<long long, std::string>> units = {{0, ""},
                                                                  {4, ""},
                                                                  {1, "inches"},
                                                                  {6, "metres"},
                                                                  {13, "microns"},
                                                                  {18, "astronomical units"},
                                                                  {24, "US survey miles"},
                                                                  {-1, "an unknown unit"},
                                                                  {25, "an unknown unit"},
                                                                  {1LL << 40, "an unknown unit"}};
    for (const auto& [code, name] : units) EXPECT_EQ(camcore::non_millimetre_unit(code), name) << code;

    const std::vector<Point> scattered{{0, -1}, {-1, 0}, {2, 0}, {0, 1}, {1, 0}};
    EXPECT_TRUE(camcore::polar_order(camcore::span_of(scattered)) ==
                std::vector<Point>({{0, -1}, {1, 0}, {2, 0}, {0, 1}, {-1, 0}}));
}
