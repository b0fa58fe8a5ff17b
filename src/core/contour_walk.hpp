// A closed polygon (edge k runs from point k to point k + 1, the last edge back to point 0) as
// the measures of points near a wheel's path take it: the clearance of the road's rows and the
// depth of the motion between them. Each walks from the point nearest the last one it measured
// to the point nearest the next, and looks at the two edges there; where the wheel bridges a
// hollow, the nearest point jumps across it, so both ask for the hollows the wheel bridges too.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "camcore/geometry.hpp"
#include "camcore/wheel_reach.hpp"
#include "point_tree.hpp"

namespace camcore::detail {

// The point of edge k nearest to p and its distance.
struct EdgeFoot {
    std::size_t edge = 0;
    double distance = 0.0;
    Point at{};
};
inline EdgeFoot foot_on_edge(PointSpan contour, const Point& p, std::size_t k) {
    const Point q = nearest_on_segment(p, contour[k], contour[(k + 1) % contour.size]);
    return EdgeFoot{k, distance(p, q), q};
}

// The nearest point to p of the two edges at point j: the edge before j's unless the edge after
// lies nearer (of two equally near feet, the one on the edge before).
inline EdgeFoot foot_at_point(PointSpan contour, const Point& p, std::size_t j) {
    const EdgeFoot before = foot_on_edge(contour, p, j > 0 ? j - 1 : contour.size - 1);
    const EdgeFoot after = foot_on_edge(contour, p, j);
    return after.distance < before.distance ? after : before;
}

// The squared distance from p to point k (the walks compare points without square roots).
inline double squared_distance(PointSpan contour, const Point& p, std::size_t k) {
    const double dx = contour[k].x - p.x, dy = contour[k].y - p.y;
    return dx * dx + dy * dy;
}

// The point nearest to p, found by looking at every point (the first of equally near ones): where
// a walk starts.
std::size_t nearest_point(PointSpan contour, const Point& p);

// The point nearest to p, walked to from point `from` while a neighbour is nearer (ahead before
// back): the nearest point of that stretch, with its squared distance in `d2`.
std::size_t walk_to_point(PointSpan contour, const Point& p, std::size_t from, double& d2);

// The polygon's points in a 2-d tree, to check where a walk ended. Where the polygon turns
// concave, a walk can stop at a point that is only nearer than its neighbours: a row over a notch
// the wheel fits lies nearer to the notch's far side than to the near side the walk came along,
// and no step along the polygon from the near side comes nearer before it goes round the notch.
// Where the polygon turns concave nowhere, the walks that follow a path along it need no check
// and no tree is built.
class WalkCheck {
public:
    explicit WalkCheck(PointSpan contour);

    // The point of the polygon nearest to p of those nearer than `bound` by more than rounding;
    // kNone where there is none, or no tree.
    static constexpr std::size_t kNone = PointTree::npos;
    std::size_t nearer(const Point& p, double bound) const;

private:
    struct Tree {
        explicit Tree(PointSpan contour);
        std::vector<Point> points;
        PointTree tree;
    };
    std::shared_ptr<const Tree> tree_;
};

// walk_to_point, and where `check` finds a point nearer than the one walked to, walked on from
// that point: the polygon's nearest point to p.
std::size_t walk_to_nearest_point(PointSpan contour, const Point& p, std::size_t from, double& d2,
                                  const WalkCheck& check);

// The drawn polygon without repeated points (a step of no length would stop the walks), its last
// point not its first again; false when a point is not finite.
bool distinct_contour(PointSpan drawn, std::vector<Point>& distinct);

// Whether the polygon turns against its own sense anywhere (by more than a nanoradian: less is
// rounding): only then can a wheel bridge a hollow of it.
bool has_concave_turn(PointSpan contour);

// The hollows a wheel of radius `radius` bridges on `contour`, the distinct points of `drawn`
// (distinct_contour), in the other order where `reversed`: none where the contour turns nowhere
// concave. `measured`, where the caller has it, is wheel_reach(drawn, radius): taken as it is, or
// counted the other way round (reversed_reach), where no point of `drawn` was dropped; measured
// here where it does not hold.
std::vector<ReachPocket> wheel_pockets(PointSpan drawn, PointSpan contour, bool reversed, double radius,
                                       const std::vector<ReachPocket>* measured);

}  // namespace camcore::detail
