#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "camcore/dxf_sampling.hpp"
#include "camcore/numeric.hpp"
#include "camcore/wheel_reach.hpp"
#include "test_support.hpp"

using camcore::kPi;
using camcore::Point;

namespace {

constexpr double kStep = 0.01;

// A closed contour, counter-clockwise, sampled every kStep: straight pieces and arcs.
struct Outline {
    std::vector<Point> pts;
    Point here;

    explicit Outline(Point start) : here(start) {}
    Outline& to(Point p) {
        camcore::add_line_points(here, p, kStep, pts);
        here = p;
        return *this;
    }
    // Clockwise arc about c from angle a0 down to a1 (radians): a concave bottom.
    Outline& cw_arc(Point c, double r, double a0, double a1) {
        camcore::add_arc_points_cw(c, r, a0, a1, kStep, pts);
        here = {c.x + r * std::cos(a1), c.y + r * std::sin(a1)};
        return *this;
    }
    std::vector<Point> reversed() const { return std::vector<Point>(pts.rbegin(), pts.rend()); }
};

// A 100 x 100 square about the origin with a slot in its top edge: half-width r_slot, reaching
// `depth` below the edge, ending in a half circle.
Outline slotted_square(double r_slot, double depth) {
    const double bottom = 50 - depth + r_slot;  // centre of the half circle
    Outline o({50, -50});
    o.to({50, 50}).to({r_slot, 50}).to({r_slot, bottom}).cw_arc({0, bottom}, r_slot, 0, -kPi);
    o.to({-r_slot, 50}).to({-50, 50}).to({-50, -50}).to({50, -50});
    return o;
}

// The same square with a V notch in its top edge: sides from (+-half, 50) down to (0, 50 - deep).
Outline notched_square(double half, double deep) {
    Outline o({50, -50});
    o.to({50, 50}).to({half, 50}).to({0, 50 - deep}).to({-half, 50}).to({-50, 50}).to({-50, -50}).to({50, -50});
    return o;
}

std::size_t between(const camcore::ReachPocket& p, std::size_t n) { return (p.last + n - p.first) % n; }

}  // namespace

// A wheel wider than the slot rests on its two edges and leaves the slot's bottom at
// depth + sqrt(r^2 - R^2) - r; one that fits the half circle reaches everything.
class SlotReach : public ::testing::TestWithParam<double> {};

TEST_P(SlotReach, WheelOnTheSlotEdgesLeavesTheExactDepth) {
    const double r_slot = 5, depth = 20, r = GetParam();
    const Outline o = slotted_square(r_slot, depth);
    const auto pockets = camcore::wheel_reach(camcore::span_of(o.pts), r);
    if (r < r_slot) {
        EXPECT_LE(camcore::deepest_material(pockets), 1e-7);
        return;
    }
    ASSERT_EQ(pockets.size(), 1u);
    const auto& p = pockets[0];
    // The deepest point is the sample nearest the bottom of the half circle.
    const Point centre{0, 50 + std::sqrt(r * r - r_slot * r_slot)};
    const Point bottom = o.pts[p.deepest];
    EXPECT_NEAR(bottom.x, 0.0, kStep);
    EXPECT_NEAR(bottom.y, 50 - depth, kStep * kStep);
    const double expected = camcore::distance(bottom, centre) - r;
    EXPECT_NEAR(p.depth, expected, 1e-9 * r);
    EXPECT_NEAR(p.depth, depth + std::sqrt(r * r - r_slot * r_slot) - r, kStep * kStep);
    EXPECT_NEAR(p.centre.x, centre.x, 1e-9 * r);
    EXPECT_NEAR(p.centre.y, centre.y, 1e-9 * r);
    EXPECT_DOUBLE_EQ(camcore::material_depth(p, bottom, r), p.depth);
    // The contacts are the slot's edges; everything between them is out of reach.
    EXPECT_NEAR(o.pts[p.first].x, r_slot, 1e-12);
    EXPECT_NEAR(o.pts[p.last].x, -r_slot, 1e-12);

    // The same contour drawn clockwise gives the same hollow, counted in its own index order.
    const std::vector<Point> cw = o.reversed();
    const auto back = camcore::wheel_reach(camcore::span_of(cw), r);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NEAR(back[0].depth, expected, 1e-9);
    EXPECT_EQ(between(back[0], cw.size()), between(p, o.pts.size()));
    EXPECT_NEAR(cw[back[0].first].x, -r_slot, 1e-12);

    const camcore::Concavity cause = camcore::pocket_concavity(camcore::span_of(o.pts), p);
    EXPECT_FALSE(cause.corner);
    EXPECT_NEAR(cause.radius, r_slot, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Wheels, SlotReach, ::testing::Values(2.0, 4.9, 5.5, 10.0, 150.0, 1e6));

// In a V notch a wheel touching both sides leaves r (1 / sin(angle / 2) - 1) at the corner.
TEST(WheelReach, CornerOfAVNotch) {
    const double half = 10, deep = 30;
    const double angle = 2 * std::atan(half / deep);
    const Outline o = notched_square(half, deep);
    for (double r : {0.5, 1.0, 3.0, 8.0}) {
        const auto pockets = camcore::wheel_reach(camcore::span_of(o.pts), r);
        ASSERT_EQ(pockets.size(), 1u) << r;
        EXPECT_NEAR(pockets[0].depth, r * (1 / std::sin(angle / 2) - 1), 1e-5) << r;
        EXPECT_EQ(o.pts[pockets[0].deepest].y, 50 - deep);
        const camcore::Concavity cause = camcore::pocket_concavity(camcore::span_of(o.pts), pockets[0]);
        EXPECT_TRUE(cause.corner);
        EXPECT_NEAR(cause.angle, angle, 1e-9);
    }
    const double r_fit = camcore::corner_fitting_radius(angle, 0.0005);
    EXPECT_DOUBLE_EQ(r_fit * (1 / std::sin(angle / 2) - 1), 0.0005);
    EXPECT_EQ(camcore::corner_fitting_radius(kPi, 0.0005), std::numeric_limits<double>::infinity());
}

TEST(WheelReach, LargestFittingRadius) {
    const Outline slot = slotted_square(5, 20);
    EXPECT_NEAR(camcore::largest_fitting_radius(camcore::span_of(slot.pts), 0.0005, 150.0), 5.0, 1e-3);
    // A wheel that fits is its own answer.
    EXPECT_EQ(camcore::largest_fitting_radius(camcore::span_of(slot.pts), 0.0005, 4.0), 4.0);
    // A corner lets only the smallest wheels in, about as small as the points' spacing.
    const Outline v = notched_square(10, 30);
    const double r = camcore::largest_fitting_radius(camcore::span_of(v.pts), 0.0005, 150.0);
    EXPECT_GT(r, 0.0);
    EXPECT_LT(r, 0.05);

    // The hollow that sets it: the slot, as the smallest wheel found too large leaves it.
    const camcore::FittingWheel w = camcore::fitting_wheel(camcore::span_of(slot.pts), 0.0005, 150.0);
    EXPECT_EQ(w.radius, camcore::largest_fitting_radius(camcore::span_of(slot.pts), 0.0005, 150.0));
    ASSERT_TRUE(w.limited);
    EXPECT_GT(w.limit.depth, 0.0005);
    const std::size_t n = slot.pts.size();
    std::size_t bottom = 0;  // the sample nearest the bottom of the slot, (0, 30)
    for (std::size_t i = 0; i < n; ++i)
        if (camcore::distance(slot.pts[i], {0, 30}) < camcore::distance(slot.pts[bottom], {0, 30})) bottom = i;
    EXPECT_TRUE(camcore::in_pocket(w.limit, bottom, n));
    EXPECT_FALSE(camcore::in_pocket(w.limit, w.limit.first, n));
    EXPECT_FALSE(camcore::in_pocket(w.limit, w.limit.last, n));
    // Counting only the hollow over a spot the wheel reaches: the widest wheel fits there.
    EXPECT_FALSE(camcore::fitting_wheel(camcore::span_of(slot.pts), 0.0005, 150.0, 0).limited);
    EXPECT_EQ(camcore::fitting_wheel(camcore::span_of(slot.pts), 0.0005, 150.0, 0).radius, 150.0);
    // Over the slot's bottom: the slot's own wheel.
    EXPECT_EQ(camcore::fitting_wheel(camcore::span_of(slot.pts), 0.0005, 150.0, bottom).radius, w.radius);
    // A wheel that fits has no hollow that sets it.
    EXPECT_FALSE(camcore::fitting_wheel(camcore::span_of(slot.pts), 0.0005, 4.0).limited);
}

TEST(WheelReach, ConvexContoursAndTooFewPoints) {
    const auto circle = camtest::arc_points(3, -2, 20, 0, 2 * kPi * (1 - 1.0 / 2000), 2000);
    for (double r : {0.1, 10.0, 150.0, 1e9}) EXPECT_TRUE(camcore::wheel_reach(camcore::span_of(circle), r).empty());
    const std::vector<Point> two{{0, 0}, {1, 0}};
    EXPECT_TRUE(camcore::wheel_reach(camcore::span_of(two), 1.0).empty());
    // Nothing to measure for a wheel that is not a positive finite radius.
    const Outline slot = slotted_square(5, 20);
    for (double r : {0.0, -3.0, camtest::kNan, camtest::kInf})
        EXPECT_TRUE(camcore::wheel_reach(camcore::span_of(slot.pts), r).empty());
}
