#include "camcore/wheel_reach.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

namespace {

// The centre of the circle of radius r through a and c that lies to the right of a -> c (the
// outside, for travel that keeps the contour on its left). Requires 0 < |c - a| <= 2 r.
Point bridging_centre(Point a, Point c, double r) {
    const Point v = c - a;
    const double d = std::sqrt(v.x * v.x + v.y * v.y);
    const double h = std::sqrt((r - d / 2) * (r + d / 2));
    return Point{(a.x + c.x) / 2 + h * v.y / d, (a.y + c.y) / 2 - h * v.x / d};
}

// Whether b, between a and c on a contour travelled with its inside on the left, lies beyond the
// wheel of radius r that touches a and c from outside: the wheel then bridges b.
bool bridged(Point a, Point b, Point c, double r) {
    const Point v = c - a;
    const Point ab = b - a;
    const double side = cross(v, ab);
    if (!(side > 0)) return false;  // b on the chord or outside it: convex or straight, reachable
    const double d2 = v.x * v.x + v.y * v.y;
    const double d = std::sqrt(d2);
    if (d > 2 * r) return false;  // the wheel fits between a and c
    // |b - W|^2 - r^2 written without forming r^2, so a radius far above the chord keeps its
    // digits: with W = m + h n (n the outward unit normal), t and u the components of b - m
    // along the chord and along n.
    const double h = std::sqrt((r - d / 2) * (r + d / 2));
    const double t = (ab.x * v.x + ab.y * v.y) / d - d / 2;
    const double u = -side / d;
    return t * t + u * u - d2 / 4 - 2 * h * u > 0;
}

// Where the walk round the contour starts: a point of the convex hull, reached by every wheel (the
// rightmost, then topmost; the first of its repeats).
std::size_t walk_start(PointSpan contour) {
    std::size_t s = 0;
    for (std::size_t i = 1; i < contour.size; ++i)
        if (contour[i].x > contour[s].x || (contour[i].x == contour[s].x && contour[i].y > contour[s].y)) s = i;
    return s;
}

}  // namespace

std::vector<ReachPocket> wheel_reach(PointSpan contour, double radius) {
    std::vector<ReachPocket> pockets;
    const std::size_t n = contour.size;
    if (n < 3 || !(radius > 0) || !std::isfinite(radius)) return pockets;
    const bool ccw = twice_area(contour) >= 0;
    const std::size_t s = walk_start(contour);
    // Scan position k walks the contour once round from s, keeping the inside on the left.
    auto index = [&](std::size_t k) { return ccw ? (s + k) % n : (s + n - k % n) % n; };
    std::vector<Point> walk;
    walk.reserve(n + 1);
    if (ccw) {
        walk.insert(walk.end(), contour.begin() + s, contour.end());
        walk.insert(walk.end(), contour.begin(), contour.begin() + s + 1);
    } else {
        walk.insert(walk.end(), std::make_reverse_iterator(contour.begin() + s + 1),
                    std::make_reverse_iterator(contour.begin()));
        walk.insert(walk.end(), std::make_reverse_iterator(contour.end()),
                    std::make_reverse_iterator(contour.begin() + s));
    }
    auto at = [&](std::size_t k) { return walk[k]; };

    // Rolling the wheel along: the points it touches stay on the stack; a point the wheel
    // through its two neighbours on the stack passes over is dropped (as a convex hull scan
    // drops a point inside the chord of its neighbours).
    std::vector<std::size_t> stack;
    stack.reserve(n + 1);
    for (std::size_t k = 0; k <= n; ++k) {
        const Point c = at(k);
        while (stack.size() >= 2 && bridged(at(stack[stack.size() - 2]), at(stack.back()), c, radius)) stack.pop_back();
        stack.push_back(k);
        poll_every(k);
    }

    for (std::size_t j = 0; j + 1 < stack.size(); ++j) {
        const std::size_t k1 = stack[j], k2 = stack[j + 1];
        if (k2 - k1 < 2) continue;
        ReachPocket p;
        p.centre = bridging_centre(at(k1), at(k2), radius);
        p.first = ccw ? index(k1) : index(k2);
        p.last = ccw ? index(k2) : index(k1);
        p.depth = -1.0;
        for (std::size_t k = k1 + 1; k < k2; ++k) {
            const double depth = material_depth(p, at(k), radius);
            if (depth > p.depth) {
                p.depth = depth;
                p.deepest = index(k);
            }
        }
        p.depth = std::max(p.depth, 0.0);
        pockets.push_back(p);
    }
    std::sort(pockets.begin(), pockets.end(),
              [](const ReachPocket& a, const ReachPocket& b) { return a.first < b.first; });
    return pockets;
}

std::optional<std::vector<ReachPocket>> reversed_reach(PointSpan contour, PointSpan reversed,
                                                       const std::vector<ReachPocket>& pockets) {
    const std::size_t n = contour.size;
    if (reversed.size != n || n < 3) return std::nullopt;
    // Both walks take the same points in the same order: they start at the same point (the
    // start is not repeated) and keep the inside on the same side (the areas' signs differ).
    if (walk_start(reversed) != n - 1 - walk_start(contour)) return std::nullopt;
    if ((twice_area(contour) >= 0) == (twice_area(reversed) >= 0)) return std::nullopt;
    std::vector<ReachPocket> out;
    out.reserve(pockets.size());
    for (const ReachPocket& p : pockets) {
        ReachPocket q = p;
        q.first = n - 1 - p.last;
        q.last = n - 1 - p.first;
        q.deepest = n - 1 - p.deepest;
        out.push_back(q);
    }
    std::sort(out.begin(), out.end(), [](const ReachPocket& a, const ReachPocket& b) { return a.first < b.first; });
    return out;
}

double material_depth(const ReachPocket& pocket, Point p, double radius) {
    return std::max(distance(p, pocket.centre) - radius, 0.0);
}

double deepest_material(const std::vector<ReachPocket>& pockets) {
    double deepest = 0.0;
    for (const ReachPocket& p : pockets) deepest = std::max(deepest, p.depth);
    return deepest;
}

double largest_fitting_radius(PointSpan contour, double max_depth, double upper) {
    return fitting_wheel(contour, max_depth, upper).radius;
}

bool in_pocket(const ReachPocket& pocket, std::size_t i, std::size_t n) {
    const std::size_t along = (i + n - pocket.first) % n;
    return along > 0 && along < (pocket.last + n - pocket.first) % n;
}

FittingWheel fitting_wheel(PointSpan contour, double max_depth, double upper, std::size_t through) {
    // The deepest hollow that counts for a wheel of radius r.
    auto deepest = [&](double r) {
        FittingWheel w;
        for (const ReachPocket& p : wheel_reach(contour, r))
            if ((through == kEverywhere || in_pocket(p, through, contour.size)) &&
                (!w.limited || p.depth > w.limit.depth)) {
                w.limit = p;
                w.limited = true;
            }
        return w;
    };
    auto fits = [&](double r) {
        const FittingWheel w = deepest(r);
        return !w.limited || w.limit.depth <= max_depth;
    };
    FittingWheel out;
    if (fits(upper)) {
        out.radius = upper;
        return out;
    }
    double lo = upper / 2, hi = upper;  // hi: the smallest radius known not to fit
    while (!fits(lo)) {
        hi = lo;
        lo /= 2;
        if (lo < 1e-9 * upper) {
            lo = 0.0;
            break;
        }
    }
    if (lo > 0) {
        hi = std::min(2 * lo, upper);
        while (hi - lo > 1e-9 * upper) {
            const double mid = lo + (hi - lo) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
    }
    out = deepest(hi);
    out.radius = lo;
    return out;
}

Concavity pocket_concavity(PointSpan contour, const ReachPocket& pocket) {
    const std::size_t n = contour.size;
    Concavity out;
    if (n < 3) return out;
    const double inward = twice_area(contour) >= 0 ? -1.0 : 1.0;  // the sign of a concave turn
    const std::size_t span = (pocket.last + n - pocket.first) % n;
    double scale = 0.0;
    for (const Point& p : contour) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
    // The neighbours of point i on either side, passing over points that repeat it (to within
    // rounding), whose direction from it means nothing.
    auto before = [&](std::size_t i) {
        std::size_t j = (i + n - 1) % n;
        for (std::size_t k = 0; k < n && distance(contour[j], contour[i]) <= 1e-12 * scale; ++k) j = (j + n - 1) % n;
        return contour[j];
    };
    auto after = [&](std::size_t i) {
        std::size_t j = (i + 1) % n;
        for (std::size_t k = 0; k < n && distance(contour[j], contour[i]) <= 1e-12 * scale; ++k) j = (j + 1) % n;
        return contour[j];
    };
    // The concave turn at each point of the pocket, and its three-point curvature.
    auto turn = [&](std::size_t i) { return inward * turn_through(before(i), contour[i], after(i)); };
    double sharpest = 0.0, curvature = 0.0;
    std::size_t sharp_at = pocket.deepest, curved_at = pocket.deepest;
    for (std::size_t k = 0; k <= span; ++k) {
        const std::size_t i = (pocket.first + k) % n;
        const double t = turn(i);
        if (!(t > 0)) continue;
        if (t > sharpest) {
            sharpest = t;
            sharp_at = i;
        }
        const Point a = before(i), b = contour[i], c = after(i);
        const double sides = distance(a, b) * distance(b, c) * distance(a, c);
        const double k3 = sides > 0 ? 2 * std::fabs(cross(b - a, c - b)) / sides : 0.0;
        if (k3 > curvature) {
            curvature = k3;
            curved_at = i;
        }
    }
    // A corner turns far more at one point than at the points beside it; a sampled concave
    // stretch turns by about the same at each.
    const double beside = std::max({turn((sharp_at + n - 1) % n), turn((sharp_at + 1) % n), 0.0});
    if (sharpest > 0 && sharpest > 4 * beside) {
        out.corner = true;
        out.at = sharp_at;
        out.angle = kPi - sharpest;
        return out;
    }
    out.at = curved_at;
    out.radius = curvature > 0 ? 1 / curvature : 0.0;
    return out;
}

double corner_fitting_radius(double angle, double max_depth) {
    const double per_radius = 1 / std::sin(angle / 2) - 1;
    return per_radius > 0 ? max_depth / per_radius : std::numeric_limits<double>::infinity();
}

}  // namespace camcore
