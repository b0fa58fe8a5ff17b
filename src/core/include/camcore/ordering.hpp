// Point orderings: by polar angle around the origin, by x about a reference value, and a
// nearest-neighbour chain through an unordered cloud. Each returns row indices into its input,
// so the caller can move whole rows of any element type.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// y values of magnitude strictly below this count as lying on the X axis.
constexpr double kAxisSnap = 1e-5;

// Sets to 0 every y whose magnitude is below kAxisSnap; returns the rows it set, in row order
// (rows already at 0 included, so a caller mirroring the change writes the same rows).
std::vector<std::size_t> snap_to_x_axis(std::vector<Point>& pts);

// Counter-clockwise polar angle of (x, y) in degrees, in [0, 360]: atan2 converted to degrees,
// negative values moved up by 360. The origin gives 0.
double ccw_angle_deg(double x, double y);

// The rows of a point set in order of travel around the origin, and per row its radius and
// clockwise angle and the steps between neighbours. All vectors have the same length M (the
// input length, one more when the loop was closed by repeating the first row).
struct PolarOrder {
    std::vector<std::size_t> rows;                  // input row shown at each place
    std::vector<double> distances;                  // radius
    std::vector<double> angles;                     // clockwise from +X, in [0, 360)
    std::vector<double> distance_diffs_from_first;  // radius minus the first radius
    std::vector<double> distance_diffs;             // radius step from the previous row
    std::vector<double> angle_diffs;                // angular step in the direction of travel
};

// Orders `pts` (already snapped) by polar angle, clockwise or counter-clockwise. Clockwise
// order starts at the row on +X (or the one just counter-clockwise of it); one rotation either
// way repairs a start that landed across the biggest gap. With `close_loop`, the first row is
// repeated at the end unless the ends are already equal. Needs at least two rows: no rows is a
// Value error, one row an Index error.
PolarOrder polar_order(PointSpan pts, bool clockwise, bool close_loop);

// Indices that sort `keys` ascending; NaN sorts last and equal keys keep their row order.
std::vector<std::size_t> argsort(const std::vector<double>& keys);

enum class XOrder { Asc, Desc, Apart };

// Rows split at x0 (left: x < x0, right: x >= x0; NaN rows in neither) and ordered:
// Asc = left then right, rising; Desc = right then left, falling; Apart = right rising, then
// left falling.
std::vector<std::size_t> order_by_x(const std::vector<double>& x, double x0, XOrder mode);

// Grows a chain from row 0 of the n x k row-major matrix `rows`: at each step the end nearer
// to its nearest remaining row (the front on a tie) takes that row, if it lies strictly closer
// than `max_gap`; among equally near rows the lowest-numbered one is taken. A row equal to the
// end it would join is dropped. Stops when neither end has a row that close. Distances are
// Euclidean over all k columns. Returns the chain's rows, front to back.
std::vector<std::size_t> chain_nearest(const std::vector<double>& rows, std::size_t n, std::size_t k,
                                       double max_gap = 0.2);

// Where a curve lacks a row at x0: the row nearest in x (the first of equally near ones; a NaN
// distance counts as nearest, as an argmin over it would). `present` when some x equals x0.
struct XLookup {
    bool present = false;
    std::size_t nearest = 0;
};
// Fails with a Value error for no rows.
XLookup lookup_x(const std::vector<double>& x, double x0);

}  // namespace camcore
