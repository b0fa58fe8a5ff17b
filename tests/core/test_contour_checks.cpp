#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "camcore/contour_checks.hpp"
#include "camcore/dxf_sampling.hpp"
#include "camcore/numeric.hpp"
#include "test_support.hpp"

using camcore::DrawnEntity;
using camcore::EntityShape;
using camcore::kPi;
using camcore::Point;
using Kind = camcore::Enclosure::Kind;

namespace {

constexpr double kStep = 0.01;

// A drawing as the reader records it: the entities' points one after the other, each entity
// with its rows, ends and shape.
struct Drawing {
    std::vector<Point> points;
    std::vector<DrawnEntity> entities;

    DrawnEntity& add(const std::string& type, EntityShape shape) {
        DrawnEntity e;
        e.type = type;
        e.layer = "0";
        e.handle = std::to_string(entities.size() + 0x20);
        e.shape = shape;
        e.first = points.size();
        entities.push_back(e);
        return entities.back();
    }
    void done() { entities.back().last = points.size(); }

    void line(Point a, Point b) {
        DrawnEntity& e = add("LINE", EntityShape::Run);
        camcore::add_line_points(a, b, kStep, points);
        e.start = a;
        e.end = b;
        e.start_step = e.end_step = camcore::distance(a, b);
        done();
    }
    void arc(Point c, double r, double start_deg, double end_deg) {
        DrawnEntity& e = add("ARC", EntityShape::Run);
        camcore::add_arc_entity_points(c, r, start_deg, end_deg, false, kStep, points);
        std::tie(e.start, e.end) = camcore::arc_entity_ends(c, r, start_deg, end_deg, false);
        e.radius = r;
        done();
    }
    void circle(Point c, double r) {
        DrawnEntity& e = add("CIRCLE", EntityShape::Closed);
        camcore::add_circle_points(c, r, kStep, points);
        e.radius = r;
        done();
    }
    void point(Point p) {
        DrawnEntity& e = add("POINT", EntityShape::Point);
        points.push_back(p);
        e.start = e.end = p;
        done();
    }
    void polyline(const std::vector<Point>& v, bool closed) {
        DrawnEntity& e = add("LWPOLYLINE", EntityShape::Run);
        std::vector<camcore::PolylineVertex> vertices;
        for (const Point& p : v) vertices.push_back({p.x, p.y, 0.0});
        camcore::add_polyline_points(vertices, closed, {0, 0}, kStep, points, [](const std::string&) {});
        camcore::describe_polyline(vertices, closed, {0, 0}, e);
        done();
    }
    camcore::ContourJoin join() const { return camcore::join_contour(entities, camcore::span_of(points), kStep); }
};

Point polar(double r, double deg) { return {r * std::cos(deg * kPi / 180), r * std::sin(deg * kPi / 180)}; }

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

    for (long long metric : {0, 4, 5, 6, 7, 13, 14, 99, -1}) EXPECT_EQ(camcore::imperial_unit(metric), "");
    EXPECT_EQ(camcore::imperial_unit(1), "inches");
    EXPECT_EQ(camcore::imperial_unit(2), "feet");
    EXPECT_EQ(camcore::imperial_unit(3), "miles");
    EXPECT_EQ(camcore::imperial_unit(8), "microinches");
    EXPECT_EQ(camcore::imperial_unit(9), "mils");
    EXPECT_EQ(camcore::imperial_unit(10), "yards");

    const std::vector<Point> scattered{{0, -1}, {-1, 0}, {2, 0}, {0, 1}, {1, 0}};
    EXPECT_TRUE(camcore::polar_order(camcore::span_of(scattered)) ==
                std::vector<Point>({{0, -1}, {1, 0}, {2, 0}, {0, 1}, {-1, 0}}));
}
