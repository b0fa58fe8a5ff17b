/*
 * Finds the polygon point nearest to a query point, and prepares the contours and pockets that the
 * walks use. A full scan picks the starting point, and later queries walk between neighbours.
 * walk_to_nearest_point walks first, then asks WalkCheck for any point nearer than the walk's
 * result and walks again from there. Contours lose repeated and closing points before they are
 * used. Pockets come from the caller's measurement, from its reversal, or from a fresh
 * wheel_reach.
 */
#include "contour_walk.hpp"

#include <cmath>
#include <optional>
#include <utility>

namespace camcore::detail {

// Strict < keeps the lowest index among equally near points, and a NaN distance never replaces the
// best.
std::size_t nearest_point(PointSpan contour, const Point& p) {
    std::size_t best = 0;
    double best_d2 = squared_distance(contour, p, 0);
    for (std::size_t k = 1; k < contour.size; ++k) {
        const double d2 = squared_distance(contour, p, k);
        if (d2 < best_d2) best_d2 = d2, best = k;
    }
    return best;
}

// Each move strictly lowers the distance, so no point is visited twice. The walk ends at a local
// minimum: neither neighbour is strictly nearer.
std::size_t walk_to_point(PointSpan contour, const Point& p, std::size_t from, double& d2) {
    const std::size_t n = contour.size;
    std::size_t j = from;
    double here = squared_distance(contour, p, j);
    for (std::size_t steps = 0; steps < n; ++steps) {
        // Wraps at both ends: with n 5 and j 4, ahead is 0 and back is 3.
        const std::size_t ahead = j + 1 < n ? j + 1 : 0, back = j > 0 ? j - 1 : n - 1;
        const double da = squared_distance(contour, p, ahead);
        if (da < here) {
            j = ahead, here = da;
            continue;
        }
        const double db = squared_distance(contour, p, back);
        // The negated test also stops the walk on a NaN distance.
        if (!(db < here)) break;
        j = back, here = db;
    }
    d2 = here;
    return j;
}

WalkCheck::Tree::Tree(PointSpan contour)
    : points(contour.begin(), contour.end()), tree(points, [](std::size_t) { return true; }) {}

// Without a concave turn there is no tree, so nearer() always answers kNone.
WalkCheck::WalkCheck(PointSpan contour) {
    if (has_concave_turn(contour)) tree_ = std::make_shared<const Tree>(contour);
}

std::size_t WalkCheck::nearer(const Point& p, double bound) const {
    // A zero, negative or NaN bound finds nothing.
    if (!tree_ || !(bound > 0)) return kNone;
    // A point as near as the bound, give or take rounding, is as good as the one walked to.
    const double below = bound * (1 - 1e-12);
    const PointTree::Nearest found = tree_->tree.nearest(p, below, [](std::size_t) { return true; }, LowestIndex{});
    return found.index != PointTree::npos && found.distance < below ? found.index : kNone;
}

std::size_t walk_to_nearest_point(PointSpan contour, const Point& p, std::size_t from, double& d2,
                                  const WalkCheck& check) {
    const std::size_t j = walk_to_point(contour, p, from, d2);
    const std::size_t nearer = check.nearer(p, std::sqrt(d2));
    // The second walk starts from the tree's point and updates d2 to that walk's local minimum.
    return nearer == WalkCheck::kNone ? j : walk_to_point(contour, p, nearer, d2);
}

// Stops at the first non-finite coordinate, leaving `distinct` partly filled. Consecutive equal
// points collapse to one, then trailing copies of the first point go: A,A,B,C,A gives A,B,C.
bool distinct_contour(PointSpan drawn, std::vector<Point>& distinct) {
    distinct.reserve(drawn.size);
    for (const Point& p : drawn) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        if (distinct.empty() || !(p == distinct.back())) distinct.push_back(p);
    }
    while (distinct.size() > 1 && distinct.back() == distinct.front()) distinct.pop_back();
    return true;
}

bool has_concave_turn(PointSpan contour) {
    const std::size_t n = contour.size;
    if (n < 3) return false;
    // The sign of the area gives the polygon's sense; a turn whose cross product has the opposite
    // sign turns against it.
    const double area = twice_area(contour);
    // u starts as the closing edge into point 0, so the turn at point 0 is checked too.
    Point u = contour[0] - contour[n - 1];
    for (std::size_t i = 0; i < n; ++i) {
        const Point v = contour[i + 1 < n ? i + 1 : 0] - contour[i];
        const double c = cross(u, v);
        if (c * area < 0 && c * c > 1e-18 * ((u.x * u.x + u.y * u.y) * (v.x * v.x + v.y * v.y))) return true;
        u = v;
    }
    return false;
}

std::vector<ReachPocket> wheel_pockets(PointSpan drawn, PointSpan contour, bool reversed, double radius,
                                       const std::vector<ReachPocket>* measured) {
    // A contour with no concave turn gets no pockets, even when `measured` is given.
    if (!has_concave_turn(contour)) return {};
    // Reuse is possible only when no point was dropped, so indices into drawn and contour agree.
    // When reversed_reach gives nothing, the pockets are measured afresh.
    if (measured && contour.size == drawn.size) {
        if (!reversed) return *measured;
        if (std::optional<std::vector<ReachPocket>> turned = reversed_reach(drawn, contour, *measured))
            return *std::move(turned);
    }
    return wheel_reach(contour, radius);
}

}  // namespace camcore::detail
