// Arithmetic of the plot reports: axis ranges fitted to a point cloud, and the sample points of
// a fitted arc. Results follow numpy's evaluation order, so a page drawn from them matches the
// numbers numpy would have given.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// Smallest and largest value of a column. A NaN anywhere makes both NaN (numpy's min and max
// propagate NaN). Needs at least one value.
struct Extent {
    double min;
    double max;
};
Extent extent_of(const std::vector<double>& values);

// max - min when that is positive, else 1: a flat (or NaN) column still gets a visible span.
double span_of(const Extent& e);

struct AxisRange {
    double lo;
    double hi;
};

// Equal-length ranges for every axis: 1.1 times the largest span, each about its own centre.
std::vector<AxisRange> equal_ranges(const std::vector<Extent>& extents);

// The extent widened by 5 % of its span on each side.
AxisRange padded_range(const Extent& e);

// `count` points of the circle about `center` with `radius`, at angles evenly spaced from
// `start_deg` to `end_deg` (degrees, both ends included), in that direction: a negative sweep
// runs clockwise.
std::vector<Point> arc_samples(Point center, double radius, double start_deg, double end_deg, std::size_t count);

// ---------------------------------------------------------------- view arithmetic of the canvas bar

// The limits (lo, hi) scaled about their centre: the half-span times `factor`. The signed span is
// used, so inverted limits stay inverted.
AxisRange zoom_about_centre(double lo, double hi, double factor);

// The limits (lo, hi) scaled by `scale` about the data position `pivot`, which keeps its place.
AxisRange zoom_about(double lo, double hi, double pivot, double scale);

// The nearest of the points (xs[i], ys[i]) to (x, y) by squared distance, as numpy's argmin of
// (xs - x)**2 + (ys - y)**2 picks it: the first of equal distances, and the first NaN distance
// when there is one. Needs at least one point.
struct NearestPoint {
    std::size_t index;
    double dist_sq;
};
NearestPoint nearest_point(const std::vector<double>& xs, const std::vector<double>& ys, double x, double y);

}  // namespace camcore
