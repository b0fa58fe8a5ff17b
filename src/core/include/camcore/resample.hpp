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

// `rows` points at equal arc-length steps around the closed polygon through `pts` (the last
// point joined back to the first): the first and the last are pts[0]. Needs at least one point.
std::vector<Point> resample_closed(PointSpan pts, std::size_t rows);

// `rows` points at equal arc-length steps along the open polyline `pts`, from its first point
// to its last. Needs at least one point.
std::vector<Point> resample_open(PointSpan pts, std::size_t rows);

// Every step-th index below n, step = max(1, n / sample_size), at most `sample_size` of them.
// Needs n and sample_size of at least 1.
std::vector<std::size_t> uniform_sample(std::size_t n, std::size_t sample_size);

}  // namespace camcore
