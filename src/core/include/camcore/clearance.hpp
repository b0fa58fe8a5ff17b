// The wheel-centre path kept clear of the cam. The road's path comes from a spline through
// samples of the contour's offset, and the spline rounds what it cannot follow: the kink over a
// shallow hollow the wheel bridges, the arc about a polygon's corner that falls between two
// offset samples. Where that rounding reaches into the cam deeper than matters, the road's rows
// move out of it onto the wheel's reach.
#pragma once

#include <vector>

#include "camcore/geometry.hpp"
#include "camcore/wheel_reach.hpp"

namespace camcore {

// How deep a row of the path may lie inside the wheel's reach and stay where it is: half the
// material a fitting wheel may leave, so the listed points stay within that material of the
// exact path with room for the rounding of the four-decimal moves and of the first point they
// are measured from.
constexpr double kMaxRowDepth = kMaxMaterial / 2;

// How far on either side of a kink the closed spline through the offset run `run` (its first
// and last rows the same point) rounds it: about a step of the run's samples each way, counted
// as twice the run's mean step. 0 for fewer than two rows.
double kink_rounding_reach(PointSpan run);

// The path of a wheel of radius `radius` round the closed polygon `contour`, kept clear of it:
// `rows` (rows of that closed path, in the contour's direction) with each run of rows that lie
// nearer the contour than `radius`, where one of them lies nearer by more than `max_depth`, moved
// out onto the wheel's reach: each row goes out from its nearest contour point until the wheel
// clears the contour (about a hollow, within `reach` of its kink beyond half its width, measured
// against both of its sides: the kink where both hold it). An empty vector when no row lies that
// deep. The cost grows with the rows and the contour's points, however dense the contour.
//
// `measured`, where the caller has it, is wheel_reach(contour, radius): the hollows are then not
// measured again.
std::vector<Point> clear_of_contour(PointSpan contour, double radius, PointSpan rows, double reach, double max_depth,
                                    const std::vector<ReachPocket>* measured = nullptr);

}  // namespace camcore
