// Contour offset, the sample counts of the closed spline steps, and the crossing with the
// positive X axis. The spline fits themselves are scipy's and live in the binding layer; this
// is the arithmetic around them, written in numpy's order of operations.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// int(1 / point_spacing) + 1: samples over one turn of the parameter t in [0, 1]. A zero,
// negative or NaN step, or a count beyond kMaxCount, raises.
std::size_t parameter_sample_count(double point_spacing);

// Unit normals on the left of the direction of travel of a closed sample run whose first and
// last rows are the same point of the curve (t = 0 and t = 1). Tangents are central
// differences; at both ends the neighbours are rows 1 and m - 2, across the seam. A row whose
// tangent has length 0 gets a NaN normal. At least 2 rows.
std::vector<Point> closed_left_normals(PointSpan samples);

// The same for an open run (numpy's gradient along it): central differences inside, one-sided
// differences at both ends, nothing across the ends. A row whose tangent has length 0 gets a NaN
// normal. At least 2 rows.
std::vector<Point> open_left_normals(PointSpan samples);

// samples - distance * normal, row by row: a negative distance moves to the left of travel
// (outwards on a clockwise contour).
std::vector<Point> normal_offset(PointSpan samples, double distance);

// samples + distance * (unit vector from `center`): a positive distance moves away from the
// centre. A sample on the centre becomes a NaN row.
std::vector<Point> radial_offset(PointSpan samples, double distance, Point center);

// Sum of the distances between consecutive rows, first to last; no closing distance.
double open_path_length(PointSpan pts);

// The length of the closed polygon through `pts`: open_path_length plus the way from the last row
// back to the first. 0 for fewer than two rows.
double closed_path_length(PointSpan pts);

// The step of the curve parameter (one turn = 1) at which a closed contour is offset: about one
// sample every kOffsetSampleDistance drawing units along `contour`, or every `requested` units
// where that is longer (never more samples than the road takes along the wheel-centre path, so
// the count follows the contour's length in segment lengths, not in drawing units: the same
// drawing in larger units costs no more); `requested` itself when that is finer as a step of the
// parameter, or when the contour's length gives no usable step (zero, NaN or infinite). Denser
// sampling makes the offset of a polyline cam loop at its vertices; sparser cuts the corners of
// the wheel-centre path where a flank meets the nose.
constexpr double kOffsetSampleDistance = 0.1;
double offset_parameter_step(PointSpan contour, double requested);

// Where the wheel-centre path turns sharply between two offset samples. The path turns as the
// contour's normals do, so a nose of a fraction of a millimetre under a large wheel turns it by
// a tenth of a radian or more between samples 0.1 mm apart on the contour, tens of millimetres
// apart on the path: the spline through such samples falls inside the exact path, and the
// normal of a sample whose neighbours lie on different arcs tilts (central differences across a
// jump in curvature). The road samples those stretches again, finer, so that no step of the path
// turns by more than kMaxOffsetTurn radians.
constexpr double kMaxOffsetTurn = 0.05;

// The stretches of the offset run `path` of the closed contour `contour` to be sampled again,
// finer: those between rows where the run turns by more than kMaxOffsetTurn (a turn of more
// than a right angle is a fold of the run, not counted) and over which, and over two stretches
// on either side, the contour turns smoothly. Where single rows of the contour carry its turn (a
// polygon's corner), finer samples would follow the ringing of the spline through the contour's
// rows, which the offset magnifies: such a stretch keeps its samples. `path` is closed (rows 0
// and m - 1 are the same point of the curve); contour row i lies at the curve parameter i / n of
// the n contour rows, path row j at j / (m - 1).
struct SharpTurns {
    // How many times finer: enough to bring the sharpest of the stretches within
    // kMaxOffsetTurn, with at least two contour rows to a fine step (closer samples would follow
    // that ringing anywhere). 1 when there is nothing to sample again.
    std::size_t factor = 1;
    std::vector<char> stretches;  // stretch j, from path row j to row j + 1: sample it again
};
SharpTurns sharp_turns(PointSpan contour, PointSpan path);

// The parameter step (point_spacing) at which the offset is sampled again `factor` times finer
// than the run of `rows` rows (at least 2) it first made: the offset takes int(1 / step) steps,
// factor times as many as that run has, the half step keeping the count clear of rounding.
double finer_parameter_step(std::size_t rows, std::size_t factor);

// `coarse` with the stretches of `turns` taken from `fine`, the same closed run sampled
// turns.factor times finer (fine row factor * j is coarse row j, at the same curve parameter). A
// row next to such a stretch is taken from `fine` too: its normal there comes from its near
// neighbours. A stretch whose fine rows do not all run the way of its coarse chord keeps its
// coarse rows. Returns a copy of `coarse` when `fine` is not of (m - 1) * factor + 1 rows.
std::vector<Point> with_fine_stretches(PointSpan coarse, PointSpan fine, const SharpTurns& turns);

// int(total_length / distance) + 1, with the same guards as parameter_sample_count.
std::size_t spacing_sample_count(double total_length, double distance);

// Raises ValueError naming the first row with a coordinate that is not a finite number: a spline
// fit spreads one such row over its whole span.
void check_finite_rows(PointSpan pts);
// The same for the n x k row-major matrix `rows` (all k columns of each row).
void check_finite_rows(const std::vector<double>& rows, std::size_t n, std::size_t k);

// The periodic chord-length fit takes the last row as equal to row 0. Its chord parameter must
// be made of finite numbers (the fitting routine crashes the process on NaN); raises ValueError
// for a non-finite coordinate or a chord length that overflows.
void check_periodic_chord_parameter(PointSpan pts);

// True when a row has x > 0 and y == y0 exactly.
bool has_positive_axis_point(PointSpan pts, double y0);

// The point where the straight line between the nearest row above y0 and the nearest row below
// it (both with x > 0, nearest by height alone, the earlier row on a tie) crosses y = y0.
// Raises ValueError when either side has no such row.
Point positive_axis_crossing(PointSpan pts, double y0);

}  // namespace camcore
