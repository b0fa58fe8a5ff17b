#include "camcore/arc_scan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "camcore/errors.hpp"
#include "camcore/fit.hpp"
#include "camcore/numeric.hpp"

// How the scan stays fast without changing a decision
// ====================================================
//
// The result is defined by refitting every candidate stretch from scratch, longest first: from
// start s the candidates end at e = N, N - 1, ..., s + 3 (rows s .. e - 1), and the first one
// whose test passes is taken. Here a candidate is still accepted only by that exact test (the
// fit_line / fit_circle and deviation code the host's operations use, on the same rows); the
// shortcuts only ever reject, and only where the exact test must reject too.
//
// T is the bound (max_error for the circle, 3 * max_error for the line); u = 2^-53.
//
// (1) The error is fl(0.5 mean + 0.5 max) with mean >= 0, so in floating point too it is at least
//     half the largest deviation: one computed deviation above 2T rejects. The exact test exits
//     there, looking first at the row that rejected the previous candidate and at the last row,
//     where an overshooting stretch departs. (Off for T below 1e-300, where halving can round.)
//
// (2) A computed deviation differs from the true distance of its row from the line or circle the
//     fit returned by rounding only: below u (|y| + 3|m x| + 2|c|) for the line, below
//     4u (|P - centre| + deviation) for the circle. So an accepted stretch has every row truly
//     within E = 2T + rounding of that line or circle, whatever the fit was. The screens rely on
//     this alone, never on how the fit was found.
//
// (3) Line screen. For rows a, b, c and lambda = (xb - xc, xc - xa, xa - xb) every line's
//     deviations satisfy sum(lambda e) = sum(lambda y): some row deviates by at least
//     |sum(lambda y)| / sum|lambda|; above E no line passes. The rounding term needs |m| and |c|,
//     which E itself bounds at the two rows furthest apart in x (line_reach solves for it). Rows
//     with equal x get the same computed line value, so y values more than 4T apart there reject
//     with no bound on the slope at all (vertical runs).
//
// (4) Circle screen. For four rows the incircle determinant D equals sum(rho_i C_i) for every
//     centre c and radius R, with rho_i = |P_i - c|^2 - R^2 and C_i the cofactors (twice the
//     areas of the other three rows). Within E, |rho_i| <= E (2R + E), so
//     |D| > E (2 R_up + E) sum|C_i| leaves no circle of radius up to R_up. R_up comes from three
//     rows: from any reference point c_ref, 2 (P_1 - P_j) . (c - c_ref) = r_1^2 - r_j^2 +- 4RE
//     (r_i = |P_i - c_ref|) pins the centre to a disc of radius delta about c_ref, and R to at
//     most r_1 + delta + E (circle_reach). The rounding term is allowed 1e-10 of the rows' size:
//     a circle within E of three rows whose chords differ in direction by more than 1e-4 rad has
//     a radius below about 1e4 times their spread, where rounding stays far inside that. Only a
//     circle beyond about 1e5 times the spread could slip through on its own rounding, and no
//     least-squares fit of rows bending that much lies there. Flatter triangles are not judged.
//
// (5) Sweep screen. With the centre pinned to a disc of radius delta'' about a point c_w that no
//     segment of the stretch comes near, the sweep about the centre differs from the sweep about
//     c_w (prefix sums of the same signed steps, kept per start) by at most the angles the disc
//     subtends at the first and the last row. Beyond 170 degrees plus those angles and the
//     rounding of the sums (16u per step and the summation error), the exact sweep exceeds 170.
//
// (6) Certificates. (3) and (4) applied to five rows spread over rows s .. s + l - 1 show that no
//     line (circle) comes within E of them; every candidate containing those rows, every
//     e >= s + l, fails that test. A galloping search finds such an l per test and start, so the
//     long candidates cost nothing and only the stretch below the larger cut is walked.
//
// A negative or NaN bound accepts nothing. Non-finite values and coordinates beyond 1e100 or
// below 1e-100 get the exact test on every candidate. The differential tests compare this scan
// with a plain one that refits every candidate.

namespace camcore {

double travelled_sweep_deg(PointSpan pts, double xc, double yc) {
    if (pts.size < 2) return 0.0;
    std::vector<double> steps(pts.size - 1);
    for (std::size_t i = 0; i + 1 < pts.size; ++i) {
        double ax = pts[i].x - xc, ay = pts[i].y - yc;
        double bx = pts[i + 1].x - xc, by = pts[i + 1].y - yc;
        steps[i] = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    }
    return to_degrees(pairwise_sum(steps.data(), steps.size()));
}

namespace {

constexpr double kU = std::numeric_limits<double>::epsilon() / 2;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kMinLineRows = 11;
constexpr double kThinTriangle = 1e-4;   // smallest sine of the angle between two chords judged
constexpr double kRoundingShare = 1e-10; // allowance for rounding, relative to the rows' size

inline double hyp(double x, double y) { return std::sqrt(x * x + y * y); }

// ---------------------------------------------------------------- line screen, (3)

// Bound on the true vertical distance of each of `rows` from a line the exact test accepts with
// bound T; infinite when the rows cannot pin the slope down.
double line_reach(const Point* const* rows, int k, double T) {
    double X = 0, Y = 0, dx = 0, dy = 0;
    for (int i = 0; i < k; ++i) {
        X = std::max(X, std::abs(rows[i]->x));
        Y = std::max(Y, std::abs(rows[i]->y));
        for (int j = i + 1; j < k; ++j) {
            double ddx = std::abs(rows[i]->x - rows[j]->x);
            if (ddx > dx) {
                dx = ddx;
                dy = std::abs(rows[i]->y - rows[j]->y);
            }
        }
    }
    dx *= 1 - 2 * kU;
    dy *= 1 + 2 * kU;
    // eta <= k1 (3Y + 5|m|X + 4T + 2 eta) with |m| <= (dy + 4T + 2 eta) / dx, solved for eta.
    const double k1 = 2 * kU;
    double q = 1 - 2 * k1 - 10 * k1 * X / dx;
    if (!(q >= 0.5)) return kInf;
    double eta = k1 * (3 * Y + 4 * T + 5 * X * (dy + 4 * T) / dx) / q;
    return (2 * T + eta) * (1 + 8 * kU);
}

// Lower bound on the largest vertical deviation of every line over rows a, b, c (-1: no bound).
double line_gap(const Point& a, const Point& b, const Point& c) {
    double la = b.x - c.x, lb = c.x - a.x, lc = a.x - b.x;
    double tb = lb * (b.y - a.y), tc = lc * (c.y - a.y);
    double sl = std::abs(la) + std::abs(lb) + std::abs(lc);
    if (!(sl > 0)) return -1;
    return (std::abs(tb + tc) - 8 * kU * (std::abs(tb) + std::abs(tc))) / (sl * (1 + 8 * kU));
}

// Rows with the same x get the same computed line value v, so their computed deviations
// |y - v| cannot both stay within 2T when their y values are more than 4T apart, whatever the
// fit returned.
bool same_x_apart(const Point& a, const Point& b, double T) {
    return a.x == b.x && std::abs(a.y - b.y) * (1 - 3 * kU) > 4 * T * (1 + 2 * kU);
}

// ---------------------------------------------------------------- circle screen, (4)

bool circumcentre(const Point& a, const Point& b, const Point& c, double& cx, double& cy) {
    double bx = b.x - a.x, by = b.y - a.y, qx = c.x - a.x, qy = c.y - a.y;
    double d = 2 * (bx * qy - by * qx);
    if (d == 0) return false;
    double bl = bx * bx + by * by, ql = qx * qx + qy * qy;
    cx = a.x + (qy * bl - by * ql) / d;
    cy = a.y + (bx * ql - qx * bl) / d;
    return std::isfinite(cx) && std::isfinite(cy);
}

struct Reach {
    double cx = 0, cy = 0;  // reference point
    double E = 0;           // rows of an accepted stretch lie truly within E of its circle
    double delta = 0;       // its centre lies within delta of (cx, cy)
    double r_up = 0;        // its radius is at most r_up
    double scale = 0;       // size of rows and reference, for the rounding allowance
};

// Pins down the circle of an accepted stretch from three of its rows, seen from (cx, cy).
bool circle_reach(const Point& p1, const Point& p2, const Point& p3, double cx, double cy, double T, Reach& out) {
    double r1s = (p1.x - cx) * (p1.x - cx) + (p1.y - cy) * (p1.y - cy);
    double r2s = (p2.x - cx) * (p2.x - cx) + (p2.y - cy) * (p2.y - cy);
    double r3s = (p3.x - cx) * (p3.x - cx) + (p3.y - cy) * (p3.y - cy);
    double rms = std::max({r1s, r2s, r3s});
    double r_max = std::sqrt(rms);
    double g = std::max({std::abs(p1.x), std::abs(p1.y), std::abs(p2.x), std::abs(p2.y), std::abs(p3.x),
                         std::abs(p3.y)});
    double scale = r_max + std::max(std::abs(cx), std::abs(cy)) + g;
    double E = 2 * T * (1 + 4 * kU) + kRoundingShare * scale;
    double m11 = 2 * (p1.x - p2.x), m12 = 2 * (p1.y - p2.y);
    double m21 = 2 * (p1.x - p3.x), m22 = 2 * (p1.y - p3.y);
    // Two rows more than 4E apart: the circle's radius is then at least E, which the bound
    // |P_1 - c|^2 - |P_j - c|^2 in [-4RE, 4RE] needs.
    if (!(hyp(m21, m22) > 8.1 * E)) return false;
    double pm = std::abs(m11 * m22) + std::abs(m12 * m21);
    double det = m11 * m22 - m12 * m21;
    if (!(std::abs(det) > kThinTriangle * pm)) return false;
    double det_lo = std::abs(det) - 8 * kU * pm;
    double fro = std::sqrt(m11 * m11 + m12 * m12 + m21 * m21 + m22 * m22) * (1 + 8 * kU);
    double K = std::sqrt(2.0) * fro / det_lo * (1 + 8 * kU);  // >= sqrt(2) |M^-1|_2
    if (!(4 * K * E < 0.5)) return false;
    double rho = std::max(std::abs(r1s - r2s), std::abs(r1s - r3s)) + 16 * kU * rms;
    double r1 = std::sqrt(r1s) * (1 + 4 * kU);
    double delta = K * (rho + 4 * E * (r1 + E)) / (1 - 4 * K * E) * (1 + 1e-9);
    // The allowance in E must cover the rounding of the exact deviations of these rows.
    if (!(8 * kU * (r_max + delta + E) <= 0.5 * kRoundingShare * scale)) return false;
    out = Reach{cx, cy, E, delta, (r1 + delta + E) * (1 + 4 * kU), scale};
    return true;
}

// True when no circle of radius at most reach.r_up passes within reach.E of all four rows.
bool circle_excluded(const Point& a, const Point& b, const Point& c, const Point& d, const Reach& reach) {
    // The fourth row's own rounding must fit the allowance too.
    double rd = hyp(d.x - reach.cx, d.y - reach.cy);
    if (!(8 * kU * (rd + reach.delta + reach.E) <= 0.5 * kRoundingShare * reach.scale)) return false;
    double ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
    double ab = ax * by - bx * ay, bc = bx * cy - cx * by, ca = cx * ay - ax * cy;
    double al = ax * ax + ay * ay, bl = bx * bx + by * by, cl = cx * cx + cy * cy;
    double D = al * bc + bl * ca + cl * ab;
    double p_ab = std::abs(ax * by) + std::abs(bx * ay);
    double p_bc = std::abs(bx * cy) + std::abs(cx * by);
    double p_ca = std::abs(cx * ay) + std::abs(ax * cy);
    double D_lo = std::abs(D) - 16 * kU * (p_bc * al + p_ca * bl + p_ab * cl);
    double S_up = (std::abs(ab) + std::abs(bc) + std::abs(ca) + std::abs(ab + bc + ca)) * (1 + 16 * kU) +
                  16 * kU * (p_ab + p_bc + p_ca);
    return D_lo > reach.E * (2 * reach.r_up + reach.E) * S_up * (1 + 8 * kU);
}

double segment_distance(double cx, double cy, const Point& p, const Point& q) {
    double vx = q.x - p.x, vy = q.y - p.y, wx = cx - p.x, wy = cy - p.y;
    double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return hyp(wx - t * vx, wy - t * vy);
}

// ---------------------------------------------------------------- the scan

class Scanner {
public:
    Scanner(PointSpan pts, double max_error) : p_(pts), N_(pts.size), Tc_(max_error), Tl_(3.0 * max_error) {
        bool finite = true;
        for (const Point& q : p_) {
            if (!std::isfinite(q.x) || !std::isfinite(q.y)) finite = false;
            else G_ = std::max({G_, std::abs(q.x), std::abs(q.y)});
        }
        finite_ = finite;
        screens_ = finite && G_ > 1e-100 && G_ < 1e100;
        // Below normal numbers half a deviation can round to zero: no early exit there.
        lim_c_ = Tc_ >= 1e-300 ? 2 * Tc_ : kInf;
        lim_l_ = Tl_ >= 1e-300 ? 2 * Tl_ : kInf;
        dev_.resize(N_);
    }

    ArcScan run();

private:
    // exact tests
    bool line_exact(std::size_t s, std::size_t e);
    bool circle_exact(std::size_t s, std::size_t e, CircleFit& fit);
    // screens: true when the exact test must fail
    bool line_rejects(std::size_t s, std::size_t e);
    bool circle_rejects(std::size_t s, std::size_t e);
    bool sweep_rejects(std::size_t s, std::size_t e, const Reach& reach);
    void build_winding(std::size_t s, std::size_t segments, double cx, double cy);
    // certificates, (6)
    bool line_certified(std::size_t s, std::size_t l) const;
    bool circle_certified(std::size_t s, std::size_t l) const;
    template <class Cert>
    std::size_t cut(std::size_t s, Cert cert) const;
    void count_work(std::size_t amount);

    PointSpan p_;
    std::size_t N_;
    double Tc_, Tl_;
    double lim_c_, lim_l_;
    double G_ = 0;
    bool finite_ = true, screens_ = true;
    std::vector<double> dev_;
    std::size_t hot_line_ = kNone, hot_circle_ = kNone;
    std::size_t work_ = 0;

    // Signed steps about (wx_, wy_) from the current start: prefix sums of the steps and of their
    // magnitudes, and the nearest approach of the segments so far.
    bool wind_valid_ = false;
    double wx_ = 0, wy_ = 0;
    std::vector<double> wind_, wind_abs_, wind_near_;
};

void Scanner::count_work(std::size_t amount) {
    work_ += amount;
    if (work_ >= (1u << 16)) {
        work_ = 0;
        poll_interrupt();
    }
}

bool Scanner::line_exact(std::size_t s, std::size_t e) {
    const std::size_t n = e - s;
    count_work(4 * n);
    LineFit f = fit_line(p_.sub(s, n));
    if (hot_line_ != kNone && hot_line_ >= s && hot_line_ < e &&
        !(vertical_deviation(p_[hot_line_], f.m, f.c) <= lim_l_))
        return false;
    if (!(vertical_deviation(p_[e - 1], f.m, f.c) <= lim_l_)) {
        hot_line_ = e - 1;
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        double d = vertical_deviation(p_[s + i], f.m, f.c);
        if (!(d <= lim_l_)) {
            hot_line_ = s + i;
            return false;
        }
        dev_[i] = d;
    }
    return weighted_error(mean_and_max(dev_.data(), n), 0.5) <= Tl_;
}

bool Scanner::circle_exact(std::size_t s, std::size_t e, CircleFit& f) {
    const std::size_t n = e - s;
    count_work(6 * n);
    f = fit_circle(p_.sub(s, n));
    if (hot_circle_ != kNone && hot_circle_ >= s && hot_circle_ < e &&
        !(radial_deviation(p_[hot_circle_], f.xc, f.yc, f.r) <= lim_c_))
        return false;
    if (!(radial_deviation(p_[e - 1], f.xc, f.yc, f.r) <= lim_c_)) {
        hot_circle_ = e - 1;
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        double d = radial_deviation(p_[s + i], f.xc, f.yc, f.r);
        if (!(d <= lim_c_)) {
            hot_circle_ = s + i;
            return false;
        }
        dev_[i] = d;
    }
    if (!(weighted_error(mean_and_max(dev_.data(), n), 0.5) <= Tc_)) return false;
    count_work(4 * n);
    return std::abs(travelled_sweep_deg(p_.sub(s, n), f.xc, f.yc)) <= kMaxArcSweepDeg;
}

bool Scanner::line_rejects(std::size_t s, std::size_t e) {
    const std::size_t n = e - s, first = s, last = e - 1;
    std::size_t probes[4] = {s + (n - 1) / 2, s + (n - 1) / 4, s + 3 * (n - 1) / 4, kNone};
    if (hot_line_ != kNone && hot_line_ > first && hot_line_ < last) probes[3] = hot_line_;
    const Point* rows[6] = {&p_[first], &p_[last]};
    int k = 2;
    for (std::size_t q : probes)
        if (q != kNone) rows[k++] = &p_[q];
    double E = line_reach(rows, k, Tl_);
    for (int i = 2; i < k; ++i)
        if (line_gap(p_[first], *rows[i], p_[last]) > E || same_x_apart(p_[first], *rows[i], Tl_)) return true;
    return same_x_apart(p_[first], p_[last], Tl_);
}

bool Scanner::circle_rejects(std::size_t s, std::size_t e) {
    const std::size_t n = e - s, first = s, last = e - 1, mid = s + (n - 1) / 2;
    const std::size_t q1 = s + (n - 1) / 4, q3 = s + 3 * (n - 1) / 4;
    const std::size_t t1 = s + (n - 1) / 3, t2 = s + 2 * (n - 1) / 3;
    // The triangle that pins the circle down: first, middle and last row, or for a stretch that
    // comes back to its start, rows a third of the way apart.
    std::size_t tri[3] = {first, mid, last};
    Reach reach;
    double cx, cy;
    bool ok = circumcentre(p_[first], p_[mid], p_[last], cx, cy) &&
              circle_reach(p_[first], p_[mid], p_[last], cx, cy, Tc_, reach);
    if (!ok) {
        tri[1] = t1;
        tri[2] = t2;
        ok = circumcentre(p_[first], p_[t1], p_[t2], cx, cy) &&
             circle_reach(p_[first], p_[t1], p_[t2], cx, cy, Tc_, reach);
        if (!ok) return false;
    }
    const std::size_t fourth[5] = {q1, q3, hot_circle_, last, mid};
    for (std::size_t h : fourth) {
        if (h == kNone || h < s || h >= e || h == tri[0] || h == tri[1] || h == tri[2]) continue;
        if (circle_excluded(p_[tri[0]], p_[tri[1]], p_[tri[2]], p_[h], reach)) return true;
    }
    return sweep_rejects(s, e, reach);
}

void Scanner::build_winding(std::size_t s, std::size_t segments, double cx, double cy) {
    count_work(8 * segments);
    wx_ = cx;
    wy_ = cy;
    wind_.assign(segments + 1, 0.0);
    wind_abs_.assign(segments + 1, 0.0);
    wind_near_.assign(segments + 1, kInf);
    for (std::size_t k = 0; k < segments; ++k) {
        const Point& a = p_[s + k];
        const Point& b = p_[s + k + 1];
        double ax = a.x - cx, ay = a.y - cy, bx = b.x - cx, by = b.y - cy;
        double step = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
        wind_[k + 1] = wind_[k] + step;
        wind_abs_[k + 1] = wind_abs_[k] + std::abs(step);
        wind_near_[k + 1] = std::min(wind_near_[k], segment_distance(cx, cy, a, b));
    }
    wind_valid_ = true;
}

bool Scanner::sweep_rejects(std::size_t s, std::size_t e, const Reach& reach) {
    const std::size_t n = e - s, segments = n - 1;
    const Point &first = p_[s], &mid = p_[s + (n - 1) / 2], &last = p_[e - 1];
    // A rough look first: the arc through the middle row, from the angle the ends make there.
    double ux = first.x - mid.x, uy = first.y - mid.y, vx = last.x - mid.x, vy = last.y - mid.y;
    double at_mid = std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
    if (2 * kPi - 2 * at_mid < to_radians(140.0)) return false;

    auto judge = [&]() {
        double dd = hyp(reach.cx - wx_, reach.cy - wy_) * (1 + 4 * kU) + reach.delta;
        double scale = std::max(std::abs(wx_), std::abs(wy_)) + G_;
        if (!(wind_near_[segments] > dd * (1 + 1e-9) + kRoundingShare * scale)) return false;
        double df = hyp(first.x - wx_, first.y - wy_) * (1 - 4 * kU);
        double dl = hyp(last.x - wx_, last.y - wy_) * (1 - 4 * kU);
        double phi = (std::asin(std::min(1.0, dd / df)) + std::asin(std::min(1.0, dd / dl))) * (1 + 1e-9);
        double k = static_cast<double>(segments);
        double slack = 4 * (16 * kU * k + 2 * kU * k * (wind_abs_[segments] + 8));
        return std::abs(wind_[segments]) - slack - phi > to_radians(kMaxArcSweepDeg) + 1e-9;
    };
    if (!wind_valid_ || wind_.size() <= segments) build_winding(s, segments, reach.cx, reach.cy);
    if (judge()) return true;
    // Re-centre once when this stretch's own centre lies well away from the reference.
    if (hyp(reach.cx - wx_, reach.cy - wy_) > 4 * reach.delta) {
        build_winding(s, segments, reach.cx, reach.cy);
        return judge();
    }
    return false;
}

bool Scanner::line_certified(std::size_t s, std::size_t l) const {
    const std::size_t q[5] = {s, s + (l - 1) / 4, s + (l - 1) / 2, s + 3 * (l - 1) / 4, s + l - 1};
    const Point* rows[5];
    for (int i = 0; i < 5; ++i) rows[i] = &p_[q[i]];
    double E = line_reach(rows, 5, Tl_);
    static const int triples[6][3] = {{0, 2, 4}, {0, 1, 4}, {0, 3, 4}, {0, 1, 2}, {2, 3, 4}, {1, 2, 3}};
    for (const auto& t : triples)
        if (line_gap(*rows[t[0]], *rows[t[1]], *rows[t[2]]) > E) return true;
    for (int i = 1; i < 5; ++i)
        if (same_x_apart(*rows[0], *rows[i], Tl_)) return true;
    return false;
}

bool Scanner::circle_certified(std::size_t s, std::size_t l) const {
    if (l < 5) return false;
    const std::size_t q[5] = {s, s + (l - 1) / 4, s + (l - 1) / 2, s + 3 * (l - 1) / 4, s + l - 1};
    static const int triangles[3][3] = {{0, 2, 4}, {0, 1, 3}, {1, 2, 4}};
    for (const auto& t : triangles) {
        const Point &a = p_[q[t[0]]], &b = p_[q[t[1]]], &c = p_[q[t[2]]];
        double cx, cy;
        Reach reach;
        if (!circumcentre(a, b, c, cx, cy) || !circle_reach(a, b, c, cx, cy, Tc_, reach)) continue;
        for (int h = 0; h < 5; ++h) {
            if (h == t[0] || h == t[1] || h == t[2]) continue;
            if (circle_excluded(a, b, c, p_[q[h]], reach)) return true;
        }
    }
    return false;
}

// Smallest end found from which on every candidate from s fails the certified test; N + 1 when
// none was found. Lengths double until one is certified, then halve back.
template <class Cert>
std::size_t Scanner::cut(std::size_t s, Cert cert) const {
    const std::size_t avail = N_ - s;
    std::size_t below = 2, l = std::min<std::size_t>(8, avail);
    for (;;) {
        if (cert(s, l)) break;
        if (l == avail) return N_ + 1;
        below = l;
        l = std::min(2 * l, avail);
    }
    while (l - below > 1) {
        std::size_t m = below + (l - below) / 2;
        if (cert(s, m)) l = m;
        else below = m;
    }
    return s + l;
}

ArcScan Scanner::run() {
    ArcScan out;
    if (N_ < 3) return out;
    std::vector<StraightPiece> runs;
    if (finite_ && !(Tc_ >= 0.0)) {
        // A negative (or NaN) bound: no error is ever at or below it.
        for (std::size_t s = 0; s + 2 < N_; ++s) out.failed_starts.push_back(s);
    } else {
        std::size_t s = 0;
        while (s + 2 < N_) {
            std::size_t cut_l = N_ + 1, cut_c = N_ + 1;
            if (screens_) {
                cut_l = cut(s, [this](std::size_t a, std::size_t l) { return line_certified(a, l); });
                cut_c = cut(s, [this](std::size_t a, std::size_t l) { return circle_certified(a, l); });
            }
            wind_valid_ = false;
            const std::size_t top = std::min(N_, std::max(cut_l, cut_c) - 1);
            bool taken = false;
            for (std::size_t e = top; e >= s + 3; --e) {
                count_work(16);
                const std::size_t n = e - s;
                if (n >= kMinLineRows && e < cut_l && !(screens_ && line_rejects(s, e)) && line_exact(s, e)) {
                    runs.push_back(StraightPiece{s, e - 1});
                    s = e - 1;
                    taken = true;
                    break;
                }
                CircleFit f;
                if (e < cut_c && !(screens_ && circle_rejects(s, e)) && circle_exact(s, e, f)) {
                    const Point &a = p_[s], &b = p_[e - 1];
                    double start = to_degrees(std::atan2(a.y - f.yc, a.x - f.xc));
                    double end = to_degrees(std::atan2(b.y - f.yc, b.x - f.xc));
                    auto [sa, ea] = optimize_angles(start, end);
                    out.arcs.push_back(ArcPiece{s, e - 1, f.xc, f.yc, f.r, sa, ea});
                    s = e - 1;
                    taken = true;
                    break;
                }
            }
            if (!taken) {
                out.failed_starts.push_back(s);
                ++s;
            }
        }
    }
    out.straight = std::move(runs);
    const auto& failed = out.failed_starts;
    for (std::size_t i = 0; i < failed.size();) {
        std::size_t j = i;
        while (j + 1 < failed.size() && failed[j + 1] == failed[j] + 1) ++j;
        out.straight.push_back(StraightPiece{failed[i], failed[j] + 1});
        i = j + 1;
    }
    // A piece ending on the last row but one is carried to the last row (a closed path repeats
    // its first row there). Only the entry built from that row index moves: another row with
    // the same coordinates must keep its place in the chain.
    for (StraightPiece& piece : out.straight)
        if (piece.last_row == N_ - 2) piece.last_row = N_ - 1;
    return out;
}

}  // namespace

ArcScan scan_arcs(PointSpan points, double max_error) { return Scanner(points, max_error).run(); }

}  // namespace camcore
