#include "camcore/material_left.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "camcore/errors.hpp"

namespace camcore {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

double segment_distance(Point p, Point a, Point b) {
    const Point ab = b - a, ap = p - a;
    const double len2 = ab.x * ab.x + ab.y * ab.y;
    double t = len2 > 0 ? (ap.x * ab.x + ap.y * ab.y) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return distance(p, Point{a.x + t * ab.x, a.y + t * ab.y});
}

// The gap between a segment's own box and the box (low, high): at most its distance from any
// point of the box, enough to pass over the edges far from a hollow.
double box_gap(Point a, Point b, Point low, Point high) {
    const double gx = std::max({0.0, low.x - std::max(a.x, b.x), std::min(a.x, b.x) - high.x});
    const double gy = std::max({0.0, low.y - std::max(a.y, b.y), std::min(a.y, b.y) - high.y});
    return std::hypot(gx, gy);
}

// The points of `contour` strictly inside `pocket`, walked forward from `first`.
template <typename F>
void each_in_pocket(PointSpan contour, const ReachPocket& pocket, F&& f) {
    const std::size_t n = contour.size;
    for (std::size_t i = (pocket.first + 1) % n; i != pocket.last % n; i = (i + 1) % n) f(i);
}

}  // namespace

MaterialLeft material_left(PointSpan contour, const std::vector<ReachPocket>& hollows, PointSpan path,
                           double radius) {
    MaterialLeft out;
    const std::size_t m = path.size;
    if (m == 0 || contour.size < 3) return out;
    std::vector<std::size_t> near;
    for (const ReachPocket& pocket : hollows) {
        Point low{kInf, kInf}, high{-kInf, -kInf};
        bool any = false;
        each_in_pocket(contour, pocket, [&](std::size_t i) {
            low = {std::min(low.x, contour[i].x), std::min(low.y, contour[i].y)};
            high = {std::max(high.x, contour[i].x), std::max(high.y, contour[i].y)};
            any = true;
        });
        if (!any) continue;
        // Every point of the hollow lies within the box's diagonal of its first point: no edge
        // farther from the box than that point's nearest edge and the diagonal holds a nearest one.
        const Point first = contour[(pocket.first + 1) % contour.size];
        double reach = kInf;
        for (std::size_t k = 0; k < m; ++k) reach = std::min(reach, segment_distance(first, path[k], path[(k + 1) % m]));
        reach += distance(low, high);
        near.clear();
        for (std::size_t k = 0; k < m; ++k)
            if (box_gap(path[k], path[(k + 1) % m], low, high) <= reach) near.push_back(k);
        each_in_pocket(contour, pocket, [&](std::size_t i) {
            double d = kInf;
            for (std::size_t k : near) d = std::min(d, segment_distance(contour[i], path[k], path[(k + 1) % m]));
            if (d - radius > out.depth) out = MaterialLeft{d - radius, i, contour[i]};
            poll_every(i);
        });
    }
    return out;
}

std::vector<ReachPocket> material_hollows(PointSpan contour, double radius) {
    return wheel_reach(contour, kMaterialReach * radius);
}

}  // namespace camcore
