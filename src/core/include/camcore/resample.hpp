// Resampling of paths at equal arc-length steps, and index grids for thinning.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// Linear interpolation of (fx, fy) over the non-decreasing knots `xp` at each of `xq`, as
// numpy's interp computes it: values outside the knots take the end values, a query equal to
// a knot takes that knot's value (the last of repeated knots).
std::vector<Point> interp_points(const std::vector<double>& xq, const std::vector<double>& xp, PointSpan f);

// The closed polygon through `pts` (at least one point; not copied): the first point once more at
// the end (point n of n + 1), and the arc length at each of its points.
struct ClosedPolygon {
    PointSpan pts;
    std::vector<double> cum;

    explicit ClosedPolygon(PointSpan p);
    std::size_t size() const { return pts.size + 1; }
    const Point& operator()(std::size_t i) const { return i < pts.size ? pts[i] : pts[0]; }
    double length() const { return cum.back(); }
    // Its points at the arc lengths `lengths` (rising), as interp_points gives them.
    std::vector<Point> points_at(const std::vector<double>& lengths) const;
};

// `rows` points at equal arc-length steps around the closed polygon through `pts` (the last
// point joined back to the first): the first and the last are pts[0]. Needs at least one point.
std::vector<Point> resample_closed(PointSpan pts, std::size_t rows);

// The rows arc mode resamples the wheel-centre path to before it fits arcs and lines through
// them (points mode takes the caller's count).
constexpr int kArcModeRows = 3600;

// How far (in drawing units, millimetres) the closed path may stray from the straight line
// between two consecutive rows of its resampling before rows are added there: half a
// micrometre.
constexpr double kMaxChordSag = 0.5e-3;

// `rows`, the equal arc-length resampling of the closed path `pts` (resample_closed with as many
// rows), with rows added where the path turns tightly: between two consecutive rows from which
// the path strays by more than `max_sag` (a concave corner only a little wider than the wheel
// passes between rows 0.1 mm apart), points of the path at equal arc-length steps, as few as keep
// each step's stray within `max_sag`, with no step shorter than the path's own mean point spacing
// (a corner sharper than that resolves gets no rows). The steps grow at most twofold from one
// stretch between rows to the next, so that an arc fitted over the added rows cannot run on over
// sparse rows and bulge between them. With `kink_turn` above 0, a stretch where the path turns
// by more than `kink_turn` radians at one of its points (or at a row at its end) gets rows at the
// path's own spacing too, however near the row the kink lies: a small arc fitted through the rows
// about a sharp concave kink would bulge into the cam between the rows beyond it. With
// `corner_turn` above 0, the two stretches on either side of a row where the rows turn by more
// than `corner_turn` radians get rows at the path's own spacing where neither needed rows for its
// stray: the path has a corner at that row, sharper than its own points resolve, and an arc
// through the row and its two neighbours would bulge past it by a fraction of a whole step. Returns
// an empty vector when nothing is to be added, or when `rows` are not that resampling of `pts`.
std::vector<Point> with_rows_at_tight_turns(PointSpan pts, PointSpan rows, double max_sag, double kink_turn = 0.0,
                                            double corner_turn = 0.0);

// `rows` points at equal arc-length steps along the open polyline `pts`, from its first point
// to its last. Needs at least one point.
std::vector<Point> resample_open(PointSpan pts, std::size_t rows);

// Every step-th index below n, step = max(1, n / sample_size), at most `sample_size` of them.
// Needs n and sample_size of at least 1.
std::vector<std::size_t> uniform_sample(std::size_t n, std::size_t sample_size);

}  // namespace camcore
