#include "contour_stretches.hpp"

#include <algorithm>
#include <cmath>

namespace camcore::detail {

namespace {

// The coordinates of p in the frame at `origin` along the direction `along` (a unit vector).
Point in_frame(const Point& origin, const Point& along, const Point& p) {
    const Point d = p - origin;
    return {d.x * along.x + d.y * along.y, cross(along, d)};
}

// The smallest k in 0 .. most for which `sum(k)` (not decreasing in k) is at least `threshold`;
// most where none is.
template <class Sum>
std::size_t first_reaching(Sum sum, double threshold, std::size_t most) {
    std::size_t lo = 0, hi = most;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (sum(mid) >= threshold)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

}  // namespace

ContourStretches::ContourStretches(PointSpan contour) : contour_(contour) {
    const std::size_t n = contour.size;
    std::vector<double> steps(n);
    for (std::size_t k = 0; k < n; ++k) steps[k] = step(k);
    along_.assign(2 * n + 1, 0.0);
    for (std::size_t j = 0; j < 2 * n; ++j) along_[j + 1] = along_[j] + steps[j < n ? j : j - n];
    for (const Point& p : contour) scale_ = std::max({scale_, std::fabs(p.x), std::fabs(p.y)});
    nodes_.reserve(2 * (n / kLeafEdges + 1));
    build(0, n);
}

std::size_t ContourStretches::build(std::size_t first, std::size_t last) {
    const std::size_t id = nodes_.size();
    nodes_.emplace_back();
    Node node;
    node.first = first;
    node.last = last;
    const std::size_t n = contour_.size;
    node.origin = contour_[first];
    const Point chord = contour_[last % n] - node.origin;
    const double length = std::sqrt(chord.x * chord.x + chord.y * chord.y);
    node.along = length > 0 ? Point{chord.x / length, chord.y / length} : Point{1.0, 0.0};
    auto take = [&](const Point& world) {
        const Point q = in_frame(node.origin, node.along, world);
        node.a0 = std::min(node.a0, q.x), node.a1 = std::max(node.a1, q.x);
        node.b0 = std::min(node.b0, q.y), node.b1 = std::max(node.b1, q.y);
    };
    if (last - first <= kLeafEdges) {
        for (std::size_t k = first; k <= last; ++k) take(contour_[k % n]);
    } else {
        // The band about the children's bands (their corners): a little wider than the band of
        // the points, made in time that grows with the node count alone.
        const std::size_t mid = first + (last - first) / 2;
        node.left = build(first, mid);
        node.right = build(mid, last);
        for (const std::size_t child : {node.left, node.right}) {
            const Node& c = nodes_[child];
            const Point across{-c.along.y, c.along.x};
            for (const double a : {c.a0, c.a1})
                for (const double b : {c.b0, c.b1})
                    take({c.origin.x + a * c.along.x + b * across.x, c.origin.y + a * c.along.y + b * across.y});
        }
    }
    nodes_[id] = node;
    return id;
}

// Never more than the distance from p to a point of the node's edges by more than rounding: the
// distance to the band that holds them.
double ContourStretches::band_distance(const Node& node, const Point& p) {
    const Point q = in_frame(node.origin, node.along, p);
    const double da = q.x < node.a0 ? node.a0 - q.x : (q.x > node.a1 ? q.x - node.a1 : 0.0);
    const double db = q.y < node.b0 ? node.b0 - q.y : (q.y > node.b1 ? q.y - node.b1 : 0.0);
    return std::sqrt(da * da + db * db);
}

std::size_t ContourStretches::steps_to_cover(std::size_t from, Way way, double length, std::size_t most) const {
    const std::size_t n = contour_.size;
    // The sums of the steps in another order: they differ from the walk's own sums by no more
    // than `slack` (each is within (k + 1) u of the exact sum of its k terms, u = 2^-53, and
    // the walk's sums are no longer than the steps twice round). Where the walk's sum reaches
    // `length` cannot be told from them only within that slack: there the walk adds its steps.
    auto sum = [&](std::size_t k) {
        return way == Way::Ahead ? along_[from + k] - along_[from] : along_[from + n] - along_[from + n - k];
    };
    const double slack = (8.0 * static_cast<double>(n) + 8.0) * 0x1p-53 * std::max(along_.back(), length);
    if (std::isfinite(slack)) {
        const std::size_t surely_short = first_reaching(sum, length - slack, most);
        if (surely_short == first_reaching(sum, length + slack, most)) return surely_short;
    }
    double gone = 0.0;
    std::size_t k = 0;
    for (; gone < length && k < most; ++k)
        gone += step(way == Way::Ahead ? (from + k) % n : (from + 2 * n - 1 - k) % n);
    return k;
}

EdgeFoot ContourStretches::nearest_on_stretch(const Point& p, std::size_t first, std::size_t count) const {
    const std::size_t n = contour_.size;
    EdgeFoot best{first, distance(p, contour_[first]), contour_[first]};
    std::size_t best_place = 0;  // along the polyline: its first point 0, edge first + i at i + 1
    if (count < 2) return best;
    // The edges first .. first + count - 2, as at most two runs of edge numbers.
    const std::size_t end = first + count - 1;
    const std::size_t runs[2][2] = {{first, std::min(end, n)}, {0, end > n ? end - n : 0}};
    auto in_runs = [&](const Node& node) {
        for (const auto& r : runs)
            if (node.first < r[1] && r[0] < node.last) return true;
        return false;
    };
    // A band is passed over only when it lies farther than the best distance by more than
    // rounding can bring a computed foot nearer or move a band: each frame and band rounds by a
    // few units in the last place of the contour's coordinates, some fifty levels of bands at
    // most, all far within 1e-12 of them.
    const double slack = 1e-12 * (scale_ + std::max(std::fabs(p.x), std::fabs(p.y)));
    std::vector<std::size_t> stack{0};
    while (!stack.empty()) {
        const Node& node = nodes_[stack.back()];
        stack.pop_back();
        if (!in_runs(node) || band_distance(node, p) > best.distance + slack) continue;
        if (node.left == kNone) {
            for (const auto& r : runs)
                for (std::size_t k = std::max(node.first, r[0]); k < std::min(node.last, r[1]); ++k) {
                    const EdgeFoot f = foot_on_edge(contour_, p, k);
                    const std::size_t place = (k + n - first) % n + 1;
                    if (f.distance < best.distance || (f.distance == best.distance && place < best_place))
                        best = f, best_place = place;
                }
            continue;
        }
        // The nearer child last, so that it is searched first and narrows the bound.
        const Node &l = nodes_[node.left], &r = nodes_[node.right];
        const bool left_first = band_distance(l, p) <= band_distance(r, p);
        stack.push_back(left_first ? node.right : node.left);
        stack.push_back(left_first ? node.left : node.right);
    }
    return best;
}

}  // namespace camcore::detail
