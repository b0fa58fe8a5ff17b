// How far the motion of a points-mode block cuts into the cam between its rows. A points-mode
// block lists rows of X (the wheel centre's distance from the rotation axis, less the first row's)
// and C (the cam's angle), and the controller moves both axes linearly in time from one row to
// the next: between two rows the wheel centre runs a spiral about the axis, not the wheel-centre
// path, and where the path bends about a point off the axis (a nose, a flank) the spiral cuts
// inside it, by about the bend in polar terms times the square of the angle between the rows.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "camcore/geometry.hpp"
#include "camcore/wheel_reach.hpp"

namespace camcore {

namespace detail {
class WalkCheck;
}

// A row as the controller moves through it: the wheel centre's distance from the rotation axis
// and the polar angle of the cam point under it (radians, counter-clockwise).
struct AxisRow {
    double radius;
    double angle;
};

// The row of a point of the cam's plane.
inline AxisRow axis_row(Point p) { return AxisRow{std::hypot(p.x, p.y), std::atan2(p.y, p.x)}; }

// The row of a points-mode line: the wheel centre `radius` from the axis, and C, the cam turned
// clockwise by `c_degrees`, which puts the cam point at the polar angle -C under the wheel.
AxisRow block_row(double radius, double c_degrees);

// The rows as the road placed them, before they are written: row i at radii[i] with C
// c_degrees[i] (block_row).
std::vector<AxisRow> placed_rows(const double* radii, const double* c_degrees, std::size_t n);

// The rows as a points-mode block writes them: row i's X (the radius less `first_radius`, the
// first row's, where the wheel stands when the block starts) and C in degrees (block_row), as
// read(i, x, c) reads them from the written line; nothing where it reads no number.
using WrittenRowReader = std::function<bool(std::size_t row, double& x, double& c_degrees)>;
std::optional<std::vector<AxisRow>> written_rows(double first_radius, std::size_t n, const WrittenRowReader& read);

// Half the last written digit of X (millimetres) and of C (degrees): a points-mode block writes
// both with four decimals, so a row may lie this far off in either axis.
constexpr double kWrittenHalfDigit = 0.00005;

// The distance of points near the path of a wheel of radius `radius` from a closed polygon, as
// the clearance of the road's rows measures it: the polygon's point nearest to the point, walked
// to from where the last walk ended (the points follow the path, so each walk is short), and the
// nearest point of the two edges there. Where the walk ends in a hollow the wheel bridges
// (wheel_reach), walks from both points the wheel touches there too: the nearest point jumps
// across such a hollow as the wheel passes it, and no walk along the polygon follows it.
class ContourDistance {
public:
    // The polygon's repeated points are dropped, and its closing point where it repeats the first.
    // `measured`, where the caller has it, is wheel_reach(contour, radius): where no point was
    // dropped, the hollows are then not measured again.
    ContourDistance(PointSpan contour, double radius, const std::vector<ReachPocket>* measured = nullptr);

    // Fewer than three distinct points, or a point that is not finite: nothing to measure.
    bool empty() const { return pts_.size() < 3; }

    struct Nearest {
        double distance = std::numeric_limits<double>::infinity();
        Point at{};             // the nearest point of the polygon
        std::size_t point = 0;  // the polygon's point whose edges hold it
    };
    // The nearest point of the polygon to p, walked to from the polygon's point `from`.
    Nearest nearest(Point p, std::size_t from) const;
    // The polygon's point nearest to p, found by looking at every point: the first walk's start.
    std::size_t nearest_point(Point p) const;

private:
    std::vector<Point> pts_;
    std::vector<ReachPocket> pockets_;  // by `first`, rising
    std::shared_ptr<const detail::WalkCheck> check_;
};

// The deepest point of the motion through `rows` (each step from row i to row i + 1, the radius
// and the angle linear in between, the angle the shorter way round): how far a wheel of radius
// `radius` whose centre moves so reaches into the polygon of `contour` (the radius less the
// centre's distance from it; below 0 where the wheel stays clear). Each step is measured at its
// rows, its middle and the top of the parabola through the three. With `rounding`, each point's
// depth is raised by as much as the four-decimal rounding of the written X and C could move it
// toward the polygon (kWrittenHalfDigit in either axis at either row): the depth the rows keep
// to whatever the rounding.
struct MotionDepth {
    double depth = -std::numeric_limits<double>::infinity();
    std::size_t step = 0;  // from row `step` to row `step + 1`
    Point at{};            // the wheel centre there
};
MotionDepth row_motion_depth(const ContourDistance& contour, double radius, const std::vector<AxisRow>& rows,
                             bool rounding = false);

// What the road does with the rows it resampled before it writes them (the clearance of the
// cam): the rows it writes, or an empty vector where it keeps them as they are.
using RowPlacing = std::function<std::vector<Point>(PointSpan rows)>;

// The fewest rows, more than `rows_now`, that resample_closed places along the closed `path` (the
// wheel-centre path the road resamples), then `placing` where given, for the motion through them
// to keep within `max_depth` with the rounding of the written rows (row_motion_depth with
// `rounding`): found by doubling from `rows_now`, then halving the interval. 0 where even `limit`
// rows do not (a cam so large that the rounding of C alone moves the wheel that far).
std::size_t rows_within(const ContourDistance& contour, double radius, PointSpan path, std::size_t rows_now,
                        double max_depth, std::size_t limit, const RowPlacing& placing = nullptr);

// The most rows rows_within looks for beyond a block of `rows_now` rows: 64 times as many (six
// doublings), and never more than a drawing may be sampled to (kMaxDrawingPoints).
constexpr std::size_t kRowSearchFactor = 64;
std::size_t row_search_limit(std::size_t rows_now);

}  // namespace camcore
