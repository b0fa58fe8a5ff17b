// The material a written wheel-centre path leaves in the hollows of a contour. The checks tell
// whether a wheel fits each hollow; the path the road writes may still pass above a narrow
// hollow's bottom (a smoothing spline across the narrow dip of the wheel-centre path there), and
// nothing else measures that.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

#include "camcore/geometry.hpp"
#include "camcore/wheel_reach.hpp"

namespace camcore {

// The deepest material left: at contour point `point` (`at`), `depth` from the wheel.
struct MaterialLeft {
    double depth = -std::numeric_limits<double>::infinity();
    std::size_t point = 0;
    Point at{};
};

// A piece of a wheel-centre path: the straight piece from `from` to `to`, or, for an arc, the arc of
// the circle about `centre` of radius `radius` from the angle `start` through `sweep` (radians,
// signed: negative clockwise).
struct PathPiece {
    Point from{}, to{};
    bool arc = false;
    Point centre{};
    double radius = 0.0, start = 0.0, sweep = 0.0;
};

// The distance of p from a piece.
double piece_distance(Point p, const PathPiece& piece);

// For each contour point strictly inside one of `hollows` (wheel_reach pockets of `contour`), its
// distance from the closed polyline `path` (the wheel-centre path as written; the closing edge
// from the last point to the first included) less `radius`: the material the wheel leaves there.
// The deepest over all of them; nothing (depth -infinity) where no point lies in a hollow or the
// path has no point.
MaterialLeft material_left(PointSpan contour, const std::vector<ReachPocket>& hollows, PointSpan path, double radius);
// The same for a path of pieces (lines and arcs, as a block writes them).
MaterialLeft material_left(PointSpan contour, const std::vector<ReachPocket>& hollows,
                           const std::vector<PathPiece>& path, double radius);

// The hollows whose material the road measures for a wheel of radius `radius`: those a wheel of
// twice its radius leaves (kMaterialReach) that the wheel itself fits, bridging no part of them:
// the notches it fits only just, where its path dives narrowly to the bottom. A convex contour has
// none.
constexpr double kMaterialReach = 2.0;
// The wheel's own material below which it counts as fitting a hollow: a fiftieth of kMaxMaterial.
constexpr double kFitsDepth = kMaxMaterial / 50;
std::vector<ReachPocket> material_hollows(PointSpan contour, double radius);

}  // namespace camcore
