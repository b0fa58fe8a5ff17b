// Where the offset of a contour crosses itself. Where a concave stretch of the contour is tighter
// than the wheel, or two pieces meet at an inward corner, the offset at the wheel radius runs
// on past the place where the wheel can go, turns back and crosses its own path: a small loop
// (a swallowtail) that lies inside the surface the wheel grinds. The wheel-centre path is the
// offset with those loops cut out at their crossing points, a concave kink where they were. Where
// the wheel is about as wide as a concave stretch, the offset samples of the whole stretch crowd
// into a few micrometres and the run stalls there.
//
// The closed spline through such a run follows the loops and rings at the stalls and kinks, into
// the cam. The road measures that against the contour and, where the spline cuts in, smooths the
// run untangled: its loops cut out, its crowded samples thinned, and points of its two branches
// added toward each sharp kink at steps halving down to a few thousandths of a sample step, so
// the spline has nothing to ring on (offset_kinks.cpp). What the spline still rounds into the
// cam, the clearance (camcore/clearance.hpp) moves the rows out of.
//
// A closed run here is a sample run whose first and last rows are the same point of the curve
// (an offset run as generate_contour_points makes it); step i goes from row i to row i + 1.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

// A loop of a closed run: the run leaves its crossing point `at` along step `from` and comes back
// to it along step `to`; the rows after `from` up to `to` (counted on round the closure) lie on
// the loop.
struct RunLoop {
    std::size_t from = 0;
    std::size_t to = 0;
    Point at{};
};

// An offset sample moves along the run as far as along the contour times |1 - r / R| on a
// concave stretch of radius R, so where the wheel radius r is about R, the run's samples crowd
// together: a step shorter than the contour's step between samples / kStallFraction is a stall.
constexpr double kStallFraction = 10.0;

// The loops and the stalls of a closed run.
struct RunTangles {
    // For every two steps that cross (properly: touching or overlapping steps do not cross), the
    // shorter way round between them, by length along the run; a loop that overlaps a longer one
    // is left out. In order of `from`.
    std::vector<RunLoop> loops;
    std::vector<std::size_t> stalls;  // the stalled steps, rising
    bool empty() const { return loops.empty() && stalls.empty(); }
};
// The step along the closed contour `contour` between the samples of its closed offset run `run`:
// the samples lie at equal steps of the contour's parameter, which runs evenly along the evenly
// resampled contour, so the contour's length over the run's steps (0 for fewer than two rows).
double sample_step(PointSpan contour, PointSpan run);

// The tangles of the closed offset run `run` whose samples lie `sample_step` apart along the
// contour.
RunTangles run_tangles(PointSpan run, double sample_step);

// Whether `smooth`, the closed spline through `run` sampled at equal steps of its chord-length
// parameter from its start to its end (as smooth_curve samples it), cuts deeper than `max_depth`
// into the closed polygon `contour` beside one of the tangles (within two rows of it): whether a
// point of it there lies nearer the contour than `radius` by more than `max_depth`.
bool cuts_beside_tangles(PointSpan contour, double radius, PointSpan run, PointSpan smooth, const RunTangles& tangles,
                         double max_depth);

// A turn of more than this many radians between a run's consecutive steps is a sharp kink for
// the spline through it.
constexpr double kSharpKink = 5.0 * kPi / 180.0;

// Rows of an untangled run nearer together than its mean step / kThinFraction are too near for
// the spline through it.
constexpr double kThinFraction = 10.0;

// `run` untangled, a closed run again (rows 0 and m - 1 the same point):
// - every loop cut out at its crossing point, which becomes a kink of the run (again, until none
//   is left);
// - a crowd of rows (a chain of rows each nearer than mean step / kThinFraction to the next, its
//   inner steps together shorter than that too: the run stalled where the wheel is as wide as a
//   concave stretch) marked as a kink at its middle row;
// - rows nearer than mean step / kThinFraction to the row kept before them dropped (a kink takes
//   the place of a plain row it comes too near to), and a plain row (no kink) at the tip of a fold
//   (a turn of more than a right angle) dropped;
// - at every kink sharper than kSharpKink (one to three rows that each turn so), points of its
//   two branches added toward it at a quarter, an eighth ... 2^-13 of the way from the nearest
//   row of the branch, each branch followed as the circle through its three rows nearest the kink
//   (straight where they lie on a line or are kinks themselves). The kink of a cut loop moves to
//   where its two circles cross; another kink (a crowd's too) keeps its rows, and its branches run
//   to the points of their circles nearest it.
// Row 0 stays first; where it lay on a loop, the run starts three rows past that loop's kink, so
// that the kink is not at the seam of the spline. A run too short to untangle comes back as it
// is.
std::vector<Point> untangled_run(PointSpan run);

}  // namespace camcore
