// The arc scan's screens of a straight run: (3) on a few rows of the candidate, (8) on its tracked
// least-squares fit against a reference line (see arc_scan_detail.hpp).
#include <algorithm>
#include <cmath>

#include "arc_scan_detail.hpp"

namespace camcore::arc_scan {

bool LineScreens::rejects(std::size_t s, std::size_t e) const {
    const PointSpan& p = ctx_.p;
    const std::size_t n = e - s, first = s, last = e - 1;
    std::size_t probes[4] = {s + (n - 1) / 2, s + (n - 1) / 4, s + 3 * (n - 1) / 4, kNone};
    if (ctx_.hot_line != kNone && ctx_.hot_line > first && ctx_.hot_line < last) probes[3] = ctx_.hot_line;
    const Point* rows[6] = {&p[first], &p[last]};
    int k = 2;
    for (std::size_t q : probes)
        if (q != kNone) rows[k++] = &p[q];
    double E = line_reach(rows, k, ctx_.Tl);
    for (int i = 2; i < k; ++i)
        if (line_gap(p[first], *rows[i], p[last]) > E || same_x_apart(p[first], *rows[i], ctx_.Tl)) return true;
    return same_x_apart(p[first], p[last], ctx_.Tl);
}

void LineScreens::reference(std::size_t s, std::size_t e, double m, double c) {
    const double x0 = track_.x0(), y0 = track_.y0();
    ref_.build(
        ctx_, s, e, [&](const Point& q) { return std::abs((q.y - y0) - (m * (q.x - x0) + c)); },
        [&](const Point& q) { return q.x - x0; });
    ref_.a = m, ref_.b = c;
}

namespace {

// How far below the reference's deviations the exact fit's may lie for the first n rows (delta),
// and how far this fit has drifted from the reference.
struct LineShift {
    double drift, delta;
};

LineShift line_shift(const Reference& ref, std::size_t n, const FitTrack<2>::Solution& f, double x0) {
    const double m = f.x[0], c = f.x[1];
    const double lo = ref.lo[n], hi = ref.hi[n], reach = std::max(std::abs(lo), std::abs(hi));
    // A row's deviation moves from the reference's by (m - m0)(x - x0) + (c - c0), largest at
    // the outermost rows; the exact fit's parameters (about (0, 0)) move it by at most
    // err_m |x| + err_c, this fit's (about the first row) by err_m |x - x0| + err_c.
    const double drift = std::max(std::abs((m - ref.a) * lo + (c - ref.b)), std::abs((m - ref.a) * hi + (c - ref.b)));
    const double gap = f.err_exact[0] * (std::abs(x0) + reach) + f.err_exact[1] + f.err_fast[0] * reach + f.err_fast[1];
    return LineShift{drift, (drift * (1 + 4 * kU) + gap) * (1 + 1e-9)};
}

}  // namespace

bool LineScreens::lsq_rejects(std::size_t s, std::size_t e) {
    const std::size_t n = e - s;
    track_.ensure(ctx_, s, e);
    FitTrack<2>::Solution f;
    if (!track_.solve(n, f)) return false;
    const double m = f.x[0], c = f.x[1];  // y - y0 = m (x - x0) + c
    if (!(std::isfinite(m) && std::isfinite(c))) return false;
    if (ref_.start != s || ref_.end < e) reference(s, e, m, c);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const LineShift shift = line_shift(ref_, n, f, track_.x0());
        const double slope = std::abs(m) + std::abs(ref_.a) + f.err_exact[0] + f.err_fast[0];
        const double rounding = 16 * kU *
                                (4 * ctx_.G + 6 * slope * ctx_.G + std::abs(f.x_abs[1]) + f.err_exact[1] + std::abs(c) +
                                 std::abs(ref_.b) + shift.delta);
        if (ref_.weighted_floor(n, shift.delta + rounding) > ctx_.Tl) return true;
        if (attempt > 0 || !ref_.redraw(shift.drift, ctx_.Tl, s, e)) break;
        reference(s, e, m, c);
    }
    return false;
}

}  // namespace camcore::arc_scan
