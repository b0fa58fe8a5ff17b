// The points a spline through an untangled run needs toward each sharp kink of it, and the rows of
// such a run with the kind of each (camcore/offset_loops.hpp: untangled_run makes the rows and
// hands them here). Each branch of a kink is followed as a circle toward it, so the spline has
// nothing to ring on.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore::detail {

// Rows on either side of a kink that its branches are drawn through.
constexpr std::size_t kKinkReach = 3;

// What a row of an untangled run is.
enum RowKind : char {
    kPlain = 0,
    kLoopKink = 1,   // where a loop was cut: its two branches cross there
    kCrowdKink = 2,  // where the run stalled: its samples crowded about this point
};

// A closed run as its distinct rows (the repeat of row 0 left off) with the kind of each row.
struct Rows {
    std::vector<Point> at;
    std::vector<char> kink;
};

// The rows with the points toward each sharp kink (see untangled_run), closed again by a repeat
// of row 0.
std::vector<Point> with_points_toward_kinks(const Rows& in);

}  // namespace camcore::detail
