// A static 2-d tree over a set of points whose points leave play one by one as they are taken:
// every point within a distance of a query point, and the nearest point still in play. It serves
// the joining of a drawing's pieces (ends paired nearest first) and the nearest-neighbour chain of
// rows (each row taken into the chain). A box is passed over only when every point in it is
// farther than the bound, so the answers are those of a comparison with every point.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore::detail {

// The order of equally near points that takes the lowest index first. With it the search also
// passes over a box that can at best tie with the point found so far when no index in play there
// is lower, so that exact repeats (all at distance 0) are found one by one without visiting the
// others again.
struct LowestIndex {
    bool operator()(std::size_t a, std::size_t b) const { return a < b; }
};

class PointTree {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The points `at[i]` for which `member(i)`; a point with a NaN coordinate is never near
    // anything (its distances are NaN) and is left out. `at` must outlive the tree.
    template <class Member>
    PointTree(const std::vector<Point>& at, Member&& member) : at_(at), present_(at.size(), 0), leaf_(at.size(), npos) {
        for (std::size_t i = 0; i < at.size(); ++i)
            if (member(i) && !std::isnan(at[i].x) && !std::isnan(at[i].y)) order_.push_back(i);
        for (std::size_t i : order_) present_[i] = 1;
        if (!order_.empty()) build(0, order_.size(), npos);
    }

    bool present(std::size_t i) const { return present_[i] != 0; }

    // How many points are in play.
    std::size_t in_play() const { return nodes_.empty() ? 0 : nodes_[0].count; }

    // Takes point i out of play.
    void remove(std::size_t i) {
        if (!present_[i]) return;
        present_[i] = 0;
        for (std::size_t n = leaf_[i]; n != npos; n = nodes_[n].parent) --nodes_[n].count;
        // The lowest indices in play, from the leaf up, as far as they change.
        Node& leaf = nodes_[leaf_[i]];
        if (leaf.lowest != i) return;
        leaf.lowest = npos;
        for (std::size_t k = leaf.first; k < leaf.last; ++k)
            if (present_[order_[k]]) leaf.lowest = std::min(leaf.lowest, order_[k]);
        for (std::size_t id = leaf.parent; id != npos; id = nodes_[id].parent) {
            Node& n = nodes_[id];
            const std::size_t lowest = std::min(nodes_[n.left].lowest, nodes_[n.right].lowest);
            if (lowest == n.lowest) break;
            n.lowest = lowest;
        }
    }

    // visit(j) for every point j (in play or not) with distance(q, at[j]) <= radius.
    template <class Visit>
    void each_within(Point q, double radius, Visit&& visit) const {
        if (order_.empty() || std::isnan(q.x) || std::isnan(q.y)) return;
        std::vector<std::size_t> stack{0};
        while (!stack.empty()) {
            const Node& n = nodes_[stack.back()];
            stack.pop_back();
            if (lower_bound(n, q) > radius) continue;
            if (n.left == npos) {
                for (std::size_t k = n.first; k < n.last; ++k)
                    if (distance(q, at_[order_[k]]) <= radius) visit(order_[k]);
                continue;
            }
            stack.push_back(n.left);
            stack.push_back(n.right);
        }
    }

    // The point j in play with take(j) and how_far(j) <= radius that is nearest to q, of equally
    // near ones the first by before(j, k) (a strict order); npos when there is none. how_far(j) is
    // the distance of point j from the query: distance(q, at[j]) itself, or a distance over more
    // coordinates than the tree's two (never less than that one, rounding included).
    struct Nearest {
        std::size_t index = npos;
        double distance = std::numeric_limits<double>::infinity();
    };
    template <class Take, class Before, class HowFar>
    Nearest nearest(Point q, double radius, Take&& take, Before&& before, HowFar&& how_far) const {
        Nearest best;
        best.distance = radius;
        if (order_.empty() || std::isnan(q.x) || std::isnan(q.y) || !(radius >= 0)) return best;
        search(0, q, take, before, how_far, best);
        return best;
    }
    template <class Take, class Before>
    Nearest nearest(Point q, double radius, Take&& take, Before&& before) const {
        return nearest(q, radius, take, before, [&](std::size_t j) { return distance(q, at_[j]); });
    }

private:
    static constexpr std::size_t kLeaf = 8;

    struct Node {
        Point lo{}, hi{};                 // the box of its points
        std::size_t first = 0, last = 0;  // its points: order_[first, last)
        std::size_t left = npos, right = npos, parent = npos;
        std::size_t count = 0;      // of its points in play
        std::size_t lowest = npos;  // the lowest index of its points in play
    };

    // No more than the distance from q to any point of the box: each coordinate difference is
    // no larger than the one to a point inside, and rounding keeps that order.
    static double lower_bound(const Node& n, Point q) {
        double dx = 0.0, dy = 0.0;
        if (q.x < n.lo.x)
            dx = n.lo.x - q.x;
        else if (q.x > n.hi.x)
            dx = q.x - n.hi.x;
        if (q.y < n.lo.y)
            dy = n.lo.y - q.y;
        else if (q.y > n.hi.y)
            dy = q.y - n.hi.y;
        return std::sqrt(dx * dx + dy * dy);
    }

    // Node `id` searched for a point nearer than `best`, the nearer child first so that it
    // narrows the bound (of children equally far, the one with the lower index in play first
    // where ties go to the lowest index).
    template <class Take, class Before, class HowFar>
    void search(std::size_t id, Point q, Take& take, Before& before, HowFar& how_far, Nearest& best) const {
        constexpr bool by_index = std::is_same_v<std::decay_t<Before>, LowestIndex>;
        const Node& n = nodes_[id];
        if (n.count == 0) return;
        const double bound = lower_bound(n, q);
        if (bound > best.distance) return;
        if constexpr (by_index) {
            if (best.index != npos && bound == best.distance && n.lowest > best.index) return;
        }
        if (n.left == npos) {
            for (std::size_t k = n.first; k < n.last; ++k) {
                const std::size_t j = order_[k];
                if (!present_[j] || !take(j)) continue;
                const double d = how_far(j);
                if (!(d <= best.distance)) continue;
                if (best.index == npos || d < best.distance || before(j, best.index)) best = {j, d};
            }
            return;
        }
        const Node& l = nodes_[n.left];
        const Node& r = nodes_[n.right];
        const double to_left = lower_bound(l, q), to_right = lower_bound(r, q);
        bool left_first = to_left <= to_right;
        if constexpr (by_index) left_first = to_left < to_right || (to_left == to_right && l.lowest <= r.lowest);
        search(left_first ? n.left : n.right, q, take, before, how_far, best);
        search(left_first ? n.right : n.left, q, take, before, how_far, best);
    }

    std::size_t build(std::size_t first, std::size_t last, std::size_t parent) {
        const std::size_t id = nodes_.size();
        nodes_.emplace_back();
        Node n;
        n.first = first;
        n.last = last;
        n.parent = parent;
        n.count = last - first;
        n.lo = n.hi = at_[order_[first]];
        n.lowest = order_[first];
        for (std::size_t k = first + 1; k < last; ++k) {
            const Point p = at_[order_[k]];
            n.lo = {std::min(n.lo.x, p.x), std::min(n.lo.y, p.y)};
            n.hi = {std::max(n.hi.x, p.x), std::max(n.hi.y, p.y)};
            n.lowest = std::min(n.lowest, order_[k]);
        }
        if (last - first <= kLeaf) {
            for (std::size_t k = first; k < last; ++k) leaf_[order_[k]] = id;
            nodes_[id] = n;
            return id;
        }
        // Split the wider side at its median. Infinite coordinates sort at the ends; a box
        // whose width is NaN (infinite on both sides) splits along x.
        const bool by_x = !(n.hi.y - n.lo.y > n.hi.x - n.lo.x);
        const std::size_t mid = first + (last - first) / 2;
        std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(first),
                         order_.begin() + static_cast<std::ptrdiff_t>(mid),
                         order_.begin() + static_cast<std::ptrdiff_t>(last), [&](std::size_t a, std::size_t b) {
                             return by_x ? at_[a].x < at_[b].x : at_[a].y < at_[b].y;
                         });
        n.left = build(first, mid, id);
        n.right = build(mid, last, id);
        nodes_[id] = n;
        return id;
    }

    const std::vector<Point>& at_;
    std::vector<char> present_;
    std::vector<std::size_t> leaf_;   // the leaf node of each point in the tree
    std::vector<std::size_t> order_;  // the points, leaf by leaf
    std::vector<Node> nodes_;
};

}  // namespace camcore::detail
