// What clear_of_contour promises, stated by brute force: every row measured against every edge of
// the contour, and every row that moves moved out to the first point of its way that every edge
// leaves clear, found from each edge's own stretch of that way. Nothing of the core's measure is
// used (no walk, no hollow, no stretch, no search): the cost is the rows times the edges, slow and
// obvious, and a fault in the core's shortcuts shows as a difference from it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camtest::reference {

using camcore::Point;
using camcore::PointSpan;

// The point of the segment from a to b nearest to p (a itself for a segment of no length).
inline Point foot_on_segment(const Point& p, const Point& a, const Point& b) {
    const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
    if (!(len2 > 0)) return a;
    const double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0, 1.0);
    return {a.x + t * ex, a.y + t * ey};
}

// The contour's point nearest to p, over every edge of the closed polygon (the last point joined
// back to the first), with its distance: of equally near points the one on the first edge.
struct Nearest {
    Point at{};
    double distance = 0.0;
};
inline Nearest nearest_on_contour(PointSpan contour, const Point& p) {
    Nearest best{contour[0],
                 std::sqrt((p.x - contour[0].x) * (p.x - contour[0].x) + (p.y - contour[0].y) * (p.y - contour[0].y))};
    for (std::size_t k = 0; k < contour.size; ++k) {
        const Point q = foot_on_segment(p, contour[k], contour[(k + 1) % contour.size]);
        const double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
        if (d < best.distance) best = Nearest{q, d};
    }
    return best;
}

// The open stretch (lo, hi) of the line p + t u (u of unit length) that lies nearer than r to the
// segment from a to b: the line through the segment's band, joined with the line through the
// discs about its ends (the three make one convex shape, so their stretches make one). Empty
// (lo >= hi) where the line passes r or more away.
struct Stretch {
    double lo = 0.0, hi = 0.0;
};
inline Stretch within_disc(const Point& p, const Point& u, const Point& c, double r) {
    // |p + t u - c|^2 < r^2: t^2 + 2 b t + k < 0.
    const double b = u.x * (p.x - c.x) + u.y * (p.y - c.y);
    const double k = (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) - r * r;
    const double disc = b * b - k;
    if (!(disc > 0)) return {};
    return {-b - std::sqrt(disc), -b + std::sqrt(disc)};
}
inline Stretch within_band(const Point& p, const Point& u, const Point& a, const Point& b, double r) {
    // In the segment's frame (along e, across n): 0 <= along <= length and |across| < r, each
    // linear in t.
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > 0)) return {};
    const Point e{(b.x - a.x) / length, (b.y - a.y) / length}, n{-e.y, e.x};
    const double along0 = (p.x - a.x) * e.x + (p.y - a.y) * e.y, along_t = u.x * e.x + u.y * e.y;
    const double across0 = (p.x - a.x) * n.x + (p.y - a.y) * n.y, across_t = u.x * n.x + u.y * n.y;
    Stretch s{-INFINITY, INFINITY};
    auto keep = [&s](double v0, double dv, double lo, double hi) {
        if (dv == 0) {
            if (!(v0 >= lo && v0 <= hi)) s = {};
            return;
        }
        const double t0 = (lo - v0) / dv, t1 = (hi - v0) / dv;
        s.lo = std::max(s.lo, std::min(t0, t1));
        s.hi = std::min(s.hi, std::max(t0, t1));
    };
    keep(along0, along_t, 0.0, length);
    keep(across0, across_t, -r, r);
    return s.lo < s.hi ? s : Stretch{};
}
inline Stretch within_reach(const Point& p, const Point& u, const Point& a, const Point& b, double r) {
    Stretch out{INFINITY, -INFINITY};
    for (const Stretch& s : {within_disc(p, u, a, r), within_disc(p, u, b, r), within_band(p, u, a, b, r)})
        if (s.lo < s.hi) out = {std::min(out.lo, s.lo), std::max(out.hi, s.hi)};
    return out.lo < out.hi ? out : Stretch{};
}

// p moved out along the way from the contour point `from` (a point nearest to p) to the first
// point of that way that lies `radius` or more from every edge: the end of the run of the edges'
// stretches that holds p. p itself where it lies that far, or on the contour (no way out).
inline Point moved_out_from(PointSpan contour, const Point& p, double radius, const Point& from) {
    const double d = std::sqrt((p.x - from.x) * (p.x - from.x) + (p.y - from.y) * (p.y - from.y));
    if (!(d > 0) || d >= radius) return p;
    const Point u{(p.x - from.x) / d, (p.y - from.y) / d};
    std::vector<Stretch> stretches;
    for (std::size_t k = 0; k < contour.size; ++k) {
        const Stretch s = within_reach(p, u, contour[k], contour[(k + 1) % contour.size], radius);
        if (s.lo < s.hi && s.hi > 0) stretches.push_back(s);
    }
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) { return a.lo < b.lo; });
    double t = 0.0;
    for (const Stretch& s : stretches) {
        if (s.lo >= t) break;  // a gap: the point at t lies clear of every edge
        t = std::max(t, s.hi);
    }
    return {p.x + t * u.x, p.y + t * u.y};
}

// p moved out from its nearest contour point.
inline Point moved_out(PointSpan contour, const Point& p, double radius) {
    return moved_out_from(contour, p, radius, nearest_on_contour(contour, p).at);
}

// Where two edges are equally near p (to rounding: p above the middle of a symmetric hollow),
// either way out keeps the promise: p moved out from each of its nearest contour points.
inline std::vector<Point> ways_out(PointSpan contour, const Point& p, double radius) {
    const double nearest = nearest_on_contour(contour, p).distance;
    std::vector<Point> out;
    for (std::size_t k = 0; k < contour.size; ++k) {
        const Point q = foot_on_segment(p, contour[k], contour[(k + 1) % contour.size]);
        const double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
        if (d <= nearest * (1 + 1e-12)) out.push_back(moved_out_from(contour, p, radius, q));
    }
    return out;
}

// How far each row lies inside the wheel's reach: the radius less its distance from the contour
// (negative where it lies clear).
inline std::vector<double> depths(PointSpan contour, PointSpan rows, double radius) {
    std::vector<double> out;
    for (const Point& p : rows) out.push_back(radius - nearest_on_contour(contour, p).distance);
    return out;
}

// The rows with each run of rows inside the wheel's reach that holds a row deeper than max_depth
// moved out (a closed path's last row, its first again, stays its first); nothing (an empty
// vector) where no row lies that deep. The runs are those of the rows as listed, from the first
// row to the last. `inside` is depths(contour, rows, radius).
inline std::vector<Point> cleared(PointSpan contour, double radius, PointSpan rows, const std::vector<double>& inside,
                                  double max_depth) {
    if (std::none_of(inside.begin(), inside.end(), [&](double d) { return d > max_depth; })) return {};
    std::vector<Point> out(rows.begin(), rows.end());
    const std::size_t m = rows.size;
    for (std::size_t i = 0; i < m;) {
        std::size_t j = i;
        bool deep = false;
        for (; j < m && inside[j] > 0; ++j) deep = deep || inside[j] > max_depth;
        for (std::size_t k = i; deep && k < j; ++k) out[k] = moved_out(contour, rows[k], radius);
        i = std::max(j, i + 1);
    }
    if (m > 1 && rows[0] == rows[m - 1]) out[m - 1] = out[0];
    return out;
}

inline std::vector<Point> clear_of_contour(PointSpan contour, double radius, PointSpan rows, double max_depth) {
    return cleared(contour, radius, rows, depths(contour, rows, radius), max_depth);
}

}  // namespace camtest::reference
