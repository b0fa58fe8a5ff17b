// Where a grinding wheel cannot reach a contour. A wheel of radius r grinds the contour from
// outside; where a concave stretch is tighter than the wheel, or two pieces meet at an inward
// corner, the wheel bridges the hollow, touching the contour on either side of it, and leaves
// material in between. What it can grind is the boundary of the contour closed by a disc of
// radius r (the union of all discs of radius r that stay outside the contour).
//
// The contour is a closed polygon of densely sampled points (the closing edge from the last
// point back to the first is implied), in either direction; the measure treats its points as
// the contour, so between two samples a wheel may dip by their spacing squared over 8 r.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// The material a wheel may leave on the contour and still count as fitting (0.5 micrometres in
// millimetre drawings); the road's path may come as near the contour beside a loop of the offset.
constexpr double kMaxMaterial = 0.0005;

// One hollow the wheel bridges: it touches the contour at the points `first` and `last` and
// cannot reach the points strictly between them, counted from `first` upwards (cyclically)
// through the contour's own index order.
struct ReachPocket {
    std::size_t first = 0;
    std::size_t last = 0;
    Point centre{};           // the wheel's centre while it touches both
    std::size_t deepest = 0;  // the point farthest from the wheel
    double depth = 0.0;       // the material left there: its distance from the wheel
};

// Every hollow a wheel of radius `radius` (positive; an infinite radius gives the contour's
// convex hull) leaves on the contour, in index order. A contour that the wheel reaches
// everywhere gives none. At least three points are needed; fewer give none.
std::vector<ReachPocket> wheel_reach(PointSpan contour, double radius);

// wheel_reach(reversed, radius) told from `pockets`, wheel_reach(contour, radius), where
// `reversed` is `contour` with its points in the other order (point i becomes n - 1 - i): the
// same hollows with their points counted the other way, where the measure walks both the same
// way from the same point (the contour's rightmost, then topmost point is not repeated). None
// where it may not.
std::optional<std::vector<ReachPocket>> reversed_reach(PointSpan contour, PointSpan reversed,
                                                       const std::vector<ReachPocket>& pockets);

// The material a wheel of radius `radius` leaves at contour point `p` of `pocket`: the distance
// from p to the wheel bridging the pocket (0 for a point the wheel touches).
double material_depth(const ReachPocket& pocket, Point p, double radius);

// The deepest material over all hollows; 0 where the wheel reaches the whole contour.
double deepest_material(const std::vector<ReachPocket>& pockets);

// The largest wheel radius, at most `upper`, that leaves no more than `max_depth` anywhere:
// `upper` when that wheel already fits, else found by bisection to about 1e-9 of `upper`; 0
// when not even a wheel of radius 1e-9 * upper fits.
double largest_fitting_radius(PointSpan contour, double max_depth, double upper);

// The same radius with the hollow that sets it: the deepest hollow of the smallest wheel the
// search found too large (about 1e-9 of `upper` above `radius`), where a wider wheel first leaves
// more than `max_depth`. No hollow when `upper` fits. With `through`, a contour point, only the
// hollow over that point counts: the largest wheel that one spot lets in.
struct FittingWheel {
    double radius = 0.0;
    bool limited = false;
    ReachPocket limit;  // the hollow that sets it
};
constexpr std::size_t kEverywhere = static_cast<std::size_t>(-1);
FittingWheel fitting_wheel(PointSpan contour, double max_depth, double upper, std::size_t through = kEverywhere);

// Whether contour point `i` lies in `pocket`: strictly between the points the wheel touches.
bool in_pocket(const ReachPocket& pocket, std::size_t i, std::size_t n);

// What makes a hollow: the tightest concave corner or the tightest concave curvature of the
// points the wheel touches and bridges there.
struct Concavity {
    bool corner = false;  // an inward corner between two pieces, else a concave stretch
    std::size_t at = 0;   // where
    double angle = 0.0;   // corner: the angle between the two pieces on the wheel's side, radians
    double radius = 0.0;  // stretch: the smallest concave radius (three-point circle)
};
Concavity pocket_concavity(PointSpan contour, const ReachPocket& pocket);

// The largest wheel radius that leaves at most `max_depth` in a corner of `angle` (radians, on
// the wheel's side) between two straight pieces: the wheel touching both leaves
// r (1 / sin(angle / 2) - 1) at the corner. The point measure above cannot see material finer
// than the points' spacing, so for wheels about that small this is the figure to go by.
double corner_fitting_radius(double angle, double max_depth);

}  // namespace camcore
