#include "camcore/contour_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

std::string entity_name(const DrawnEntity& e) { return e.type + " " + e.handle + " (layer " + e.layer + ")"; }

std::string non_millimetre_unit(long long insunits) {
    switch (insunits) {
        case 0: return "";  // no unit declared
        case 1: return "inches";
        case 2: return "feet";
        case 3: return "miles";
        case 4: return "";  // millimetres
        case 5: return "centimetres";
        case 6: return "metres";
        case 7: return "kilometres";
        case 8: return "microinches";
        case 9: return "mils";
        case 10: return "yards";
        case 11: return "angstroms";
        case 12: return "nanometres";
        case 13: return "microns";
        case 14: return "decimetres";
        case 15: return "decametres";
        case 16: return "hectometres";
        case 17: return "gigametres";
        case 18: return "astronomical units";
        case 19: return "light years";
        case 20: return "parsecs";
        case 21: return "US survey feet";
        case 22: return "US survey inches";
        case 23: return "US survey yards";
        case 24: return "US survey miles";
        default: return "an unknown unit";
    }
}

std::size_t distinct_points(PointSpan points, std::size_t enough) {
    std::vector<Point> seen;
    for (const Point& p : points) {
        if (seen.size() >= enough) break;
        if (std::none_of(seen.begin(), seen.end(), [&](const Point& q) { return q == p; })) seen.push_back(p);
    }
    return seen.size();
}

std::vector<std::size_t> nonpositive_radii(const std::vector<DrawnEntity>& entities) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const std::optional<double>& radius = entities[i].radius;
        if (radius && !(*radius > 0)) out.push_back(i);
    }
    return out;
}

// ---------------------------------------------------------------- about the origin

namespace {

// The turn about the origin from p to q, radians counter-clockwise (dt > 0 and |cr| small: atan
// by its series, exact to 1e-8 there, and no call).
double polar_step(double cr, double dt) {
    if (dt > 0 && std::fabs(cr) <= 0.1 * dt) {
        const double t = cr / dt;
        const double t2 = t * t;
        return t * (1 - t2 * (1.0 / 3 - t2 * (1.0 / 5 - t2 / 7)));
    }
    return std::atan2(cr, dt);
}

// The angle turned about the origin from each point to the next (the closing step included),
// summed, and the widest backward turn against the running farthest angle either way: the
// distance of a point that lies back of that angle from the point that reached it (compared
// squared). The rays through such a stretch meet the contour more than once, and the polar order
// of its points mixes points that far apart: along a notch's wall that runs nearly along a ray,
// the turn back is a few thousandths of a degree while the mixed points lie tenths of a
// millimetre apart. `through`: a point lies on the origin, or a step passes straight through it.
struct PolarSweep {
    bool through = false;
    double total = 0.0;
    double back_ccw2 = 0.0, back_cw2 = 0.0;  // widest return below the highest / above the lowest angle, squared
    double angle_ccw = 0.0, angle_cw = 0.0;  // the unwrapped angles those returns are measured from
};

PolarSweep polar_sweep(PointSpan chain) {
    PolarSweep out;
    const std::size_t n = chain.size;
    double scale = 0.0;
    for (const Point& p : chain) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
    const double tiny = 1e-12 * scale;
    const double tiny2 = tiny * tiny;
    double theta = 0.0;
    double lo = 0.0, hi = 0.0;                 // extremes of the unwrapped angle so far
    Point at_lo = chain[0], at_hi = chain[0];  // the points that reached them
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = chain[i], q = chain[i + 1 == n ? 0 : i + 1];
        const double cr = cross(p, q);
        const double dt = p.x * q.x + p.y * q.y;
        if (p.x * p.x + p.y * p.y <= tiny2 || (cr == 0 && dt < 0)) {
            out.through = true;
            return out;
        }
        const double step = polar_step(cr, dt);
        theta += step;
        out.total += step;
        if (theta > hi) hi = theta, at_hi = q;
        if (theta < lo) lo = theta, at_lo = q;
        const double rq2 = q.x * q.x + q.y * q.y;
        const double down = hi - theta, up = theta - lo;
        // A turn back by no more than rounding along the contour is none.
        if (down * down * rq2 > tiny2) {
            const Point d = q - at_hi;
            const double back2 = std::max(down * down * rq2, d.x * d.x + d.y * d.y);
            if (back2 > out.back_ccw2) out.back_ccw2 = back2, out.angle_ccw = hi;
        }
        if (up * up * rq2 > tiny2) {
            const Point d = q - at_lo;
            const double back2 = std::max(up * up * rq2, d.x * d.x + d.y * d.y);
            if (back2 > out.back_cw2) out.back_cw2 = back2, out.angle_cw = lo;
        }
    }
    return out;
}

// The origin's distance from the closed chain (closing edge included).
double origin_distance(PointSpan chain) {
    const Point origin{0.0, 0.0};
    double d = std::hypot(chain[0].x, chain[0].y);
    for (std::size_t i = 0; i < chain.size; ++i) {
        const Point q = nearest_on_segment(origin, chain[i], chain[(i + 1) % chain.size]);
        d = std::min(d, std::hypot(q.x, q.y));
    }
    return d;
}

// The verdict on a chain that winds about the origin `winding` times (not 0): it folds where it
// turns back about the origin wider than `tolerance` along itself, or winds more than once.
Enclosure winding_verdict(PointSpan chain, long winding, const PolarSweep& sweep, double tolerance) {
    Enclosure out;
    out.orientation = winding > 0 ? 1 : -1;
    // A polar angle of the chain, from its unwrapped angle about the first point's.
    auto polar = [&](double unwrapped) {
        const double a0 = std::atan2(chain[0].y, chain[0].x);
        return reduce_turn(a0 + unwrapped, kTwoPi);
    };
    const double back2 = winding > 0 ? sweep.back_ccw2 : sweep.back_cw2;
    if (back2 > tolerance * tolerance) {
        out.kind = Enclosure::Kind::Folds;
        out.fold_angle = polar(winding > 0 ? sweep.angle_ccw : sweep.angle_cw);
    } else if (std::labs(winding) > 1) {
        out.kind = Enclosure::Kind::Folds;
        out.fold_angle = polar(0.0);
    }
    return out;
}

}  // namespace

Enclosure polar_enclosure(PointSpan chain, double tolerance) {
    Enclosure out;
    if (chain.size == 0) return out;
    const PolarSweep sweep = polar_sweep(chain);
    if (sweep.through) {
        out.kind = Enclosure::Kind::Through;
        return out;
    }
    const long winding = std::lround(sweep.total / kTwoPi);
    if (winding == 0) {
        out.kind = Enclosure::Kind::Outside;
        out.distance = origin_distance(chain);
        return out;
    }
    return winding_verdict(chain, winding, sweep, tolerance);
}

std::vector<Point> polar_order(PointSpan points) {
    std::vector<std::pair<std::pair<double, double>, std::size_t>> keyed(points.size);
    double scale = 0.0;
    for (std::size_t i = 0; i < points.size; ++i) {
        const Point p = points[i];
        keyed[i] = {{std::atan2(p.y, p.x), std::hypot(p.x, p.y)}, i};
        scale = std::max(scale, keyed[i].first.second);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<Point> out;
    out.reserve(points.size);
    for (const auto& k : keyed) {
        const Point p = points[k.second];
        if (out.empty() || distance(out.back(), p) > 1e-12 * scale) out.push_back(p);
    }
    return out;
}

}  // namespace camcore
