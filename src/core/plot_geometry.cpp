/*
 * Computes plot axis ranges and view changes: the extent of a value list, equal-width or padded
 * ranges, points sampled along an arc, zooms about a centre or a pivot, and the point nearest a
 * query. Spans that are zero or NaN count as one, so no derived range collapses to a single value.
 */
#include "camcore/plot_geometry.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

// Any NaN makes both ends NaN at once; an empty list raises rather than returning a range.
Extent extent_of(const std::vector<double>& values) {
    if (values.empty()) raise(ErrorKind::Value, "zero-size array to reduction operation minimum which has no identity");
    Extent e{values[0], values[0]};
    for (double v : values) {
        if (std::isnan(v)) {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            return Extent{nan, nan};
        }
        if (v < e.min) e.min = v;
        if (v > e.max) e.max = v;
    }
    return e;
}

// When the span is not positive (all values equal, or NaN), 1 is used instead; e.g. extent [3,3]
// gives 1.
double span_of(const Extent& e) {
    const double span = e.max - e.min;
    return span > 0 ? span : 1.0;
}

// Every axis gets the same width, 1.1 times the largest span, centred on its own midpoint; e.g.
// [0,2] and [10,14] give [-1.2,3.2] and [9.8,14.2].
std::vector<AxisRange> equal_ranges(const std::vector<Extent>& extents) {
    double largest = 0;
    bool first = true;
    for (const Extent& e : extents) {
        const double s = span_of(e);
        // The runtime's max keeps the first of equal values; spans are never NaN here.
        if (first || s > largest) largest = s;
        first = false;
    }
    const double max_span = 1.1 * largest;
    std::vector<AxisRange> out;
    out.reserve(extents.size());
    for (const Extent& e : extents) {
        const double center = (e.max + e.min) / 2;
        out.push_back(AxisRange{center - max_span / 2, center + max_span / 2});
    }
    return out;
}

// Pads each side by 5% of the span; e.g. [0,10] gives [-0.5,10.5].
AxisRange padded_range(const Extent& e) {
    const double span = span_of(e);
    return AxisRange{e.min - 0.05 * span, e.max + 0.05 * span};
}

std::vector<Point> arc_samples(Point center, double radius, double start_deg, double end_deg, std::size_t count) {
    const std::vector<double> angles = linspace(to_radians(start_deg), to_radians(end_deg), count);
    std::vector<Point> out = make_vector<Point>(count, "points");
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Point{center.x + radius * std::cos(angles[i]), center.y + radius * std::sin(angles[i])};
    return out;
}

// Scales the half-width about the midpoint; e.g. [0,10] with factor 2 gives [-5,15].
AxisRange zoom_about_centre(double lo, double hi, double factor) {
    const double center = (lo + hi) / 2;
    const double half = (hi - lo) / 2 * factor;
    return AxisRange{center - half, center + half};
}

// Keeps the pivot at the same fraction of the range; e.g. [0,10], pivot 2, scale 0.5 gives [1,6].
AxisRange zoom_about(double lo, double hi, double pivot, double scale) {
    const double width = (hi - lo) * scale;
    const double rel = (hi - pivot) / (hi - lo);
    return AxisRange{pivot - width * (1 - rel), pivot + width * rel};
}

// The distance returned is squared; lists of unequal length raise a Value error.
NearestPoint nearest_point(const std::vector<double>& xs, const std::vector<double>& ys, double x, double y) {
    if (xs.size() != ys.size())
        raise(ErrorKind::Value, "operands could not be broadcast together with shapes (" + std::to_string(xs.size()) +
                                    ",) (" + std::to_string(ys.size()) + ",)");
    std::vector<double> d(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double dx = xs[i] - x, dy = ys[i] - y;
        d[i] = dx * dx + dy * dy;
    }
    const std::size_t i = argmin(d);
    return NearestPoint{i, d[i]};
}

}  // namespace camcore
