#include "camcore/material_left.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"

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

// The gap between a box (low, high) and a piece's box: at most the piece's distance from any point
// of the box, enough to pass over the pieces far from a hollow. An arc's box is its circle's.
double box_gap(const PathPiece& piece, Point low, Point high) {
    Point a = piece.from, b = piece.to;
    if (piece.arc) {
        a = piece.centre - Point{piece.radius, piece.radius};
        b = piece.centre + Point{piece.radius, piece.radius};
    }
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

double piece_distance(Point p, const PathPiece& piece) {
    if (!piece.arc) return segment_distance(p, piece.from, piece.to);
    const double a = std::atan2(p.y - piece.centre.y, p.x - piece.centre.x);
    // How far round from the start, in the direction of travel: within the sweep, the circle is nearest.
    double along = std::fmod(piece.sweep < 0 ? piece.start - a : a - piece.start, kTwoPi);
    if (along < 0) along += kTwoPi;
    if (along <= std::fabs(piece.sweep)) return std::fabs(distance(p, piece.centre) - piece.radius);
    return std::min(distance(p, piece.from), distance(p, piece.to));
}

MaterialLeft material_left(PointSpan contour, const std::vector<ReachPocket>& hollows,
                           const std::vector<PathPiece>& path, double radius) {
    MaterialLeft out;
    if (path.empty() || contour.size < 3) return out;
    std::vector<const PathPiece*> near;
    for (const ReachPocket& pocket : hollows) {
        Point low{kInf, kInf}, high{-kInf, -kInf};
        bool any = false;
        each_in_pocket(contour, pocket, [&](std::size_t i) {
            low = {std::min(low.x, contour[i].x), std::min(low.y, contour[i].y)};
            high = {std::max(high.x, contour[i].x), std::max(high.y, contour[i].y)};
            any = true;
        });
        if (!any) continue;
        // Every point of the hollow lies within the box's diagonal of its first point: no piece
        // farther from the box than that point's nearest piece and the diagonal holds a nearest one.
        const Point first = contour[(pocket.first + 1) % contour.size];
        double reach = kInf;
        for (const PathPiece& piece : path) reach = std::min(reach, piece_distance(first, piece));
        reach += distance(low, high);
        near.clear();
        for (const PathPiece& piece : path)
            if (box_gap(piece, low, high) <= reach) near.push_back(&piece);
        each_in_pocket(contour, pocket, [&](std::size_t i) {
            double d = kInf;
            for (const PathPiece* piece : near) d = std::min(d, piece_distance(contour[i], *piece));
            if (d - radius > out.depth) out = MaterialLeft{d - radius, i, contour[i]};
            poll_every(i);
        });
    }
    return out;
}

MaterialLeft material_left(PointSpan contour, const std::vector<ReachPocket>& hollows, PointSpan path, double radius) {
    std::vector<PathPiece> pieces;
    pieces.reserve(path.size);
    for (std::size_t k = 0; k < path.size; ++k) {
        PathPiece piece;
        piece.from = path[k];
        piece.to = path[(k + 1) % path.size];
        pieces.push_back(piece);
    }
    return material_left(contour, hollows, pieces, radius);
}

std::vector<ReachPocket> material_hollows(PointSpan contour, double radius) {
    std::vector<ReachPocket> wide = wheel_reach(contour, kMaterialReach * radius);
    if (wide.empty()) return wide;
    const std::vector<ReachPocket> own = wheel_reach(contour, radius);
    // A hollow the wheel itself bridges in part is the checks' to judge: the wheel's own material
    // there is the bound's, and the path need not reach what the wheel cannot. Dips finer than
    // kFitsDepth (a drawing's coordinates rounded to six decimals) bridge nothing.
    wide.erase(std::remove_if(wide.begin(), wide.end(),
                              [&](const ReachPocket& h) {
                                  return std::any_of(own.begin(), own.end(), [&](const ReachPocket& p) {
                                      return p.depth > kFitsDepth &&
                                             in_pocket(h, (p.first + 1) % contour.size, contour.size);
                                  });
                              }),
               wide.end());
    return wide;
}

}  // namespace camcore
