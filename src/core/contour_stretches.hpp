// Stretches of a closed contour (edge k runs from point k to point k + 1, the last edge back to
// point 0): how many steps a walk along it takes to cover a length, adding the steps' lengths
// one after another, and the point of a stretch nearest to a given point. Each answers as the
// plain loop over the stretch would, to the last bit, in time that grows with the logarithm of
// the contour's points rather than with the stretch's: a dense contour (a polyline of a
// hundred thousand vertices) makes the stretches about its hollows long.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"
#include "contour_walk.hpp"

namespace camcore::detail {

enum class Way { Back, Ahead };

class ContourStretches {
public:
    // The contour: finite points, at least one.
    explicit ContourStretches(PointSpan contour);

    // How many steps a walk from point `from` takes (Back: to point from - 1 first), adding
    // the lengths of the steps it takes one after another from 0, while their sum is less than
    // `length` and it has taken fewer than `most` steps (most < the contour's points).
    std::size_t steps_to_cover(std::size_t from, Way way, double length, std::size_t most) const;

    // The point nearest to p of the open polyline through the points first, first + 1, ...,
    // first + count - 1 (on round the closure; 1 <= count <= the contour's points): of equally
    // near points the first along the polyline, its first point before the rest. With its
    // distance; `edge` is the edge it lies on (first for the first point).
    EdgeFoot nearest_on_stretch(const Point& p, std::size_t first, std::size_t count) const;

private:
    // A node's edges lie in a band along the chord of its points (from its first point to its
    // last): a box in the frame of that chord, which a stretch of a gently curved contour fills
    // far more tightly than a box along the axes.
    struct Node {
        Point origin{}, along{};                  // the frame: the first point, the chord's direction
        double a0 = 0, a1 = 0, b0 = 0, b1 = 0;    // the band: along the chord, and across it
        std::size_t first = 0, last = 0;          // its edges: first .. last - 1
        std::size_t left = kNone, right = kNone;  // kNone for a leaf
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kLeafEdges = 8;

    double step(std::size_t k) const { return distance(contour_[k], contour_[(k + 1) % contour_.size]); }
    std::size_t build(std::size_t first, std::size_t last);
    static double band_distance(const Node& node, const Point& p);

    PointSpan contour_;
    std::vector<double> along_;  // along_[j]: the steps 0 .. j - 1 added in order, twice round
    double scale_ = 0.0;         // the largest coordinate's size
    std::vector<Node> nodes_;    // node 0 the root, over every edge
};

}  // namespace camcore::detail
