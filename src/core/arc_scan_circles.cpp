// The arc scan's screens of an arc: (4) on a few rows of the candidate, (5) on the sweep about a
// centre pinned down by them, (8) on its tracked least-squares fit against a reference circle (see
// arc_scan_detail.hpp).
#include <algorithm>
#include <cmath>

#include "arc_scan_detail.hpp"
#include "camcore/arc_scan.hpp"
#include "camcore/numeric.hpp"

namespace camcore::arc_scan {

namespace {

double segment_distance(double cx, double cy, const Point& p, const Point& q) {
    double vx = q.x - p.x, vy = q.y - p.y, wx = cx - p.x, wy = cy - p.y;
    double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return hyp(wx - t * vx, wy - t * vy);
}

}  // namespace

// ---------------------------------------------------------------- circle screen, (4)

bool CircleScreens::rejects(std::size_t s, std::size_t e) {
    const PointSpan& p = ctx_.p;
    const std::size_t n = e - s, first = s, last = e - 1, mid = s + (n - 1) / 2;
    const std::size_t q1 = s + (n - 1) / 4, q3 = s + 3 * (n - 1) / 4;
    const std::size_t t1 = s + (n - 1) / 3, t2 = s + 2 * (n - 1) / 3;
    // The triangle that pins the circle down: first, middle and last row, or for a stretch that
    // comes back to its start, rows a third of the way apart.
    std::size_t tri[3] = {first, mid, last};
    Reach reach;
    if (!triangle_reach(p[first], p[mid], p[last], ctx_.Tc, reach)) {
        tri[1] = t1;
        tri[2] = t2;
        if (!triangle_reach(p[first], p[t1], p[t2], ctx_.Tc, reach)) return false;
    }
    const std::size_t fourth[5] = {q1, q3, ctx_.hot_circle, last, mid};
    for (std::size_t h : fourth) {
        if (h == kNone || h < s || h >= e || h == tri[0] || h == tri[1] || h == tri[2]) continue;
        if (circle_excluded(p[tri[0]], p[tri[1]], p[tri[2]], p[h], reach)) return true;
    }
    return sweep_rejects(s, e, reach);
}

// ---------------------------------------------------------------- sweep screen, (5)

void CircleScreens::build_winding(std::size_t s, std::size_t segments, double cx, double cy) {
    ctx_.count_work(8 * segments);
    wx_ = cx;
    wy_ = cy;
    wind_.assign(segments + 1, 0.0);
    wind_abs_.assign(segments + 1, 0.0);
    wind_near_.assign(segments + 1, kInf);
    for (std::size_t k = 0; k < segments; ++k) {
        const Point& a = ctx_.p[s + k];
        const Point& b = ctx_.p[s + k + 1];
        const double step = turn_angle(a - Point{cx, cy}, b - Point{cx, cy});
        wind_[k + 1] = wind_[k] + step;
        wind_abs_[k + 1] = wind_abs_[k] + std::abs(step);
        wind_near_[k + 1] = std::min(wind_near_[k], segment_distance(cx, cy, a, b));
    }
    wind_valid_ = true;
}

// A rough look first: the arc through the middle row, from the angle the ends make there, turns
// far enough for the sweep to matter.
bool CircleScreens::may_turn_far(std::size_t s, std::size_t e) const {
    const Point &first = ctx_.p[s], &mid = ctx_.p[s + (e - s - 1) / 2], &last = ctx_.p[e - 1];
    double ux = first.x - mid.x, uy = first.y - mid.y, vx = last.x - mid.x, vy = last.y - mid.y;
    double at_mid = std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
    return !(2 * kPi - 2 * at_mid < to_radians(140.0));
}

// Bounds, in radians, on the magnitude of the sweep the exact test computes about any centre
// within delta of (cx, cy), from the winding sums; false when a segment comes near that disc.
bool CircleScreens::sweep_bounds(std::size_t s, std::size_t e, double cx, double cy, double delta, double& lo,
                                 double& hi) const {
    const std::size_t segments = e - s - 1;
    const Point &first = ctx_.p[s], &last = ctx_.p[e - 1];
    double dd = hyp(cx - wx_, cy - wy_) * (1 + 4 * kU) + delta;
    double scale = std::max(std::abs(wx_), std::abs(wy_)) + ctx_.G;
    if (!(wind_near_[segments] > dd * (1 + 1e-9) + kRoundingShare * scale)) return false;
    double df = hyp(first.x - wx_, first.y - wy_) * (1 - 4 * kU);
    double dl = hyp(last.x - wx_, last.y - wy_) * (1 - 4 * kU);
    double phi = (std::asin(std::min(1.0, dd / df)) + std::asin(std::min(1.0, dd / dl))) * (1 + 1e-9);
    double k = static_cast<double>(segments);
    double slack = 4 * (16 * kU * k + 2 * kU * k * (wind_abs_[segments] + 8));
    lo = std::abs(wind_[segments]) - slack - phi;
    hi = std::abs(wind_[segments]) + slack + phi;
    return true;
}

bool CircleScreens::sweep_rejects(std::size_t s, std::size_t e, const Reach& reach) {
    const std::size_t segments = e - s - 1;
    if (!may_turn_far(s, e)) return false;
    const double limit = to_radians(kMaxArcSweepDeg) + 1e-9;
    double lo, hi;
    if (!wind_valid_ || wind_.size() <= segments) build_winding(s, segments, reach.cx, reach.cy);
    if (sweep_bounds(s, e, reach.cx, reach.cy, reach.delta, lo, hi) && lo > limit) return true;
    // Re-centre once when this stretch's own centre lies well away from the reference.
    if (hyp(reach.cx - wx_, reach.cy - wy_) > 4 * reach.delta) {
        build_winding(s, segments, reach.cx, reach.cy);
        return sweep_bounds(s, e, reach.cx, reach.cy, reach.delta, lo, hi) && lo > limit;
    }
    return false;
}

// ---------------------------------------------------------------- least-squares screen, (8)

void CircleScreens::reference(std::size_t s, std::size_t e, double cx, double cy, double r) {
    const double bx = ctx_.p[s].x - cx, by = ctx_.p[s].y - cy;
    ref_.build(
        ctx_, s, e, [&](const Point& q) { return std::abs(hyp(q.x - cx, q.y - cy) - r); },
        [&](const Point& q) {
            const double vx = q.x - cx, vy = q.y - cy;
            return std::atan2(bx * vy - by * vx, bx * vx + by * vy);
        });
    ref_.a = cx, ref_.b = cy, ref_.c = r;
}

namespace {

// The tracked fit's circle of a candidate, and how far the exact fit's circle may lie from it:
// gap_c between the centres, gap_r between the radii.
struct LsqCircle {
    double cx, cy, r;
    double gap_c, gap_r;
};

// |R'^2 - R^2| for parameters x' within err of the true ones, whose magnitudes exceed those of x
// by at most `up`, with the rounding of R^2.
double r2_gap(const double* x, const double* err, const double* up) {
    const double a = std::abs(x[0]) + up[0], b = std::abs(x[1]) + up[1], k = std::abs(x[2]) + up[2];
    return err[2] + err[0] * (2 * a + err[0]) + err[1] * (2 * b + err[1]) + 4 * kU * (k + a * a + b * b);
}

// The circle of the tracked fit of the first n rows, and its gaps; false where they are unbounded.
bool lsq_circle(const FitTrack<3>& track, std::size_t n, LsqCircle& out) {
    FitTrack<3>::Solution f;
    if (!track.solve(n, f)) return false;
    const double x0 = track.x0(), y0 = track.y0();
    const double cx = f.x[0] + x0, cy = f.x[1] + y0;
    const double r2 = f.x[2] + f.x[0] * f.x[0] + f.x[1] * f.x[1], r = std::sqrt(r2);
    if (!(std::isfinite(cx) && std::isfinite(cy) && r > 0 && std::isfinite(r))) return false;

    // How far the exact fit's circle may lie from this one: centres by the parameter errors (and
    // the rounding of the shift), radii through R^2 = k + a^2 + b^2 and the rounding of both.
    const double *ee = f.err_exact, *ef = f.err_fast;
    // The stand-ins for the true parameters: this fit's, shifted to (0, 0) for the exact one.
    double ee_up[3], ef_up[3];
    ee_up[0] = ee[0] + ef[0] + 4 * kU * std::abs(f.x_abs[0]);
    ee_up[1] = ee[1] + ef[1] + 4 * kU * std::abs(f.x_abs[1]);
    ee_up[2] = ee[2] + ef[2] + 2 * std::abs(x0) * ef[0] + 2 * std::abs(y0) * ef[1] +
               8 * kU *
                   (std::abs(f.x_abs[2]) + 4 * (std::abs(f.x_abs[0] * x0) + std::abs(f.x_abs[1] * y0)) + x0 * x0 +
                    y0 * y0);
    for (int j = 0; j < 3; ++j) ef_up[j] = ef[j];
    const double d_exact = r2_gap(f.x_abs, ee, ee_up), d_fast = r2_gap(f.x, ef, ef_up);
    const double r_lo2 = r2 * (1 - 4 * kU) - d_fast;
    if (!(r_lo2 > 0)) return false;
    const double r_lo = std::sqrt(r_lo2) * (1 - kU);
    const double gap_c = hyp(ee[0], ee[1]) + hyp(ef[0], ef[1]) +
                         4 * kU * (std::abs(x0) + std::abs(y0) + std::abs(cx) + std::abs(cy));
    const double gap_r = d_exact / r_lo + d_fast / (r + r_lo) + 4 * kU * (r + r_lo);
    if (!std::isfinite(gap_c + gap_r)) return false;
    out = LsqCircle{cx, cy, r, gap_c, gap_r};
    return true;
}

// How far below the reference's deviations the exact fit's may lie for the first n rows (delta),
// and how far this fit has drifted from the reference; `bounded` false where a row may lie near
// the centre.
struct CircleShift {
    bool bounded;
    double drift, delta;
};

CircleShift circle_shift(const Reference& ref, const Point& first, std::size_t n, const LsqCircle& fit) {
    // A row P's signed deviation moves from the reference's by u . h - (R - R0) + q, with
    // h = c0 - c, u the unit vector from c0 to P and q = (u' . h)^2 / (|P - c| + |P - c0| + u . h)
    // (u' = u turned by 90 degrees), q >= 0; the denominator is at least 2 (|P - c0| + u . h).
    // The angles t of the rows about c0 (from the first row's direction) bound both dot
    // products: u . h = |h| cos(t - phi), u' . h = |h| sin(t - phi) for this fit's centre,
    // within gap_c of them for the exact fit's.
    const double wx = ref.a - fit.cx, wy = ref.b - fit.cy, w = hyp(wx, wy), dr = fit.r - ref.c;
    const double bx = first.x - ref.a, by = first.y - ref.b;
    const double phi = std::atan2(bx * wy - by * wx, bx * wx + by * wy);
    const double lo = ref.lo[n], hi = ref.hi[n];
    double drift = 0, sin_max = 0, cos_min = 1;
    auto visit = [&](double t) {
        const double cs = std::cos(t - phi), sn = std::sin(t - phi);
        drift = std::max(drift, std::abs(w * cs - dr));
        sin_max = std::max(sin_max, std::abs(sn));
        cos_min = std::min(cos_min, cs);
    };
    visit(lo);
    visit(hi);
    for (int k = -4; k <= 4; ++k) {
        const double t = phi + k * (kPi / 2);
        if (t > lo && t < hi) visit(t);
    }
    const double slack = 1e-12 * (w + std::abs(dr));  // the rounding of the angles
    drift = drift * (1 + 1e-9) + slack;
    const double near = ref.c - ref.max[n] + w * std::min(cos_min, 0.0) - fit.gap_c - slack;
    if (!(near > 0)) return CircleShift{false, drift, 0.0};
    const double perp = w * std::min(1.0, sin_max) + fit.gap_c + slack;
    const double q = perp * perp / (2 * near);
    return CircleShift{true, drift, (drift + fit.gap_c + fit.gap_r + q) * (1 + 1e-9)};
}

}  // namespace

bool CircleScreens::lsq_rejects(std::size_t s, std::size_t e) {
    const std::size_t n = e - s;
    track_.ensure(ctx_, s, e);
    LsqCircle fit;
    if (!lsq_circle(track_, n, fit)) return false;
    if (ref_.start != s || ref_.end < e) reference(s, e, fit.cx, fit.cy, fit.r);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const CircleShift shift = circle_shift(ref_, ctx_.p[s], n, fit);
        if (!shift.bounded) return false;
        const double rounding = 32 * kU *
                                (ctx_.G + std::abs(ref_.a) + std::abs(ref_.b) + ref_.c + std::abs(fit.cx) +
                                 std::abs(fit.cy) + fit.r + shift.delta);
        if (ref_.weighted_floor(n, shift.delta + rounding) > ctx_.Tc) return true;
        if (attempt > 0 || !ref_.redraw(shift.drift, ctx_.Tc, s, e)) break;
        reference(s, e, fit.cx, fit.cy, fit.r);
    }
    return false;
}

}  // namespace camcore::arc_scan
