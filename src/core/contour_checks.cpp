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

Enclosure polar_enclosure(PointSpan chain, double tolerance) {
    Enclosure out;
    const std::size_t n = chain.size;
    if (n == 0) return out;
    double scale = 0.0;
    for (const Point& p : chain) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
    const double tiny = 1e-12 * scale;

    // The angle turned about the origin from each point to the next (the closing step included),
    // summed, and the largest backward turn against the running farthest angle, measured along
    // the contour (angle times distance from the origin; compared squared).
    const double tiny2 = tiny * tiny;
    double theta = 0.0, total = 0.0;
    double lo = 0.0, hi = 0.0;               // extremes of the unwrapped angle so far
    double back_ccw2 = 0.0, back_cw2 = 0.0;  // deepest return below hi / above lo, squared
    double angle_ccw = 0.0, angle_cw = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = chain[i], q = chain[i + 1 == n ? 0 : i + 1];
        const double cr = p.x * q.y - p.y * q.x;
        const double dt = p.x * q.x + p.y * q.y;
        if (p.x * p.x + p.y * p.y <= tiny2 || (cr == 0 && dt < 0)) {
            out.kind = Enclosure::Kind::Through;
            return out;
        }
        double step;
        if (dt > 0 && std::fabs(cr) <= 0.1 * dt) {
            const double t = cr / dt;  // atan by its series: exact to 1e-8 here, and no call
            const double t2 = t * t;
            step = t * (1 - t2 * (1.0 / 3 - t2 * (1.0 / 5 - t2 / 7)));
        } else {
            step = std::atan2(cr, dt);
        }
        theta += step;
        total += step;
        if (theta > hi) hi = theta;
        if (theta < lo) lo = theta;
        const double rq2 = q.x * q.x + q.y * q.y;
        const double down = hi - theta, up = theta - lo;
        if (down * down * rq2 > back_ccw2) {
            back_ccw2 = down * down * rq2;
            angle_ccw = hi;
        }
        if (up * up * rq2 > back_cw2) {
            back_cw2 = up * up * rq2;
            angle_cw = lo;
        }
    }
    const long winding = std::lround(total / kTwoPi);
    auto polar = [&](double unwrapped) {
        const double a0 = std::atan2(chain[0].y, chain[0].x);
        return reduce_turn(a0 + unwrapped, kTwoPi);
    };
    if (winding == 0) {
        out.kind = Enclosure::Kind::Outside;
        double d = std::hypot(chain[0].x, chain[0].y);
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = chain[i], b = chain[(i + 1) % n];
            const double vx = b.x - a.x, vy = b.y - a.y;
            const double len2 = vx * vx + vy * vy;
            const double t = len2 > 0 ? std::clamp(-(a.x * vx + a.y * vy) / len2, 0.0, 1.0) : 0.0;
            d = std::min(d, std::hypot(a.x + t * vx, a.y + t * vy));
        }
        out.distance = d;
        return out;
    }
    out.orientation = winding > 0 ? 1 : -1;
    const double back2 = winding > 0 ? back_ccw2 : back_cw2;
    if (back2 > tolerance * tolerance) {
        out.kind = Enclosure::Kind::Folds;
        out.fold_angle = polar(winding > 0 ? angle_ccw : angle_cw);
    } else if (std::labs(winding) > 1) {
        out.kind = Enclosure::Kind::Folds;
        out.fold_angle = polar(0.0);
    }
    return out;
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
