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
// The line test ends with the chord test (every row within 2 * max_error of the chord between the
// stretch's end rows: the move written, held to the bound an arc's rows keep from its circle) and
// the circle test with the overrun test (no row more than 2 * max_error beyond the ends of the
// short arc between the end rows); they only ever reject a stretch the rest of the test accepts,
// so the screens below, which look at the rest, stay sound.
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
// (7) Alternation certificates. The rows of (6) stand at fixed places; on noisy rows they seldom
//     show a misfit. So, for s .. s + l - 1, the residuals of all rows about a reference (the
//     least-squares circle or line of those rows; any reference serves) are walked once, keeping
//     for every prefix the four (three) rows, in order, whose residuals alternate in sign with the
//     largest smallest magnitude; (4) ((3)) then judges them. Where the signs alternate as the
//     cofactors do, |D| is at least that smallest residual times sum|C_i|, so a stretch that every
//     circle misses by more than E shows it on such rows. As in (6), rows that no circle (line)
//     comes within E of exclude every candidate holding them: the first prefix they appear in is
//     the cut. Prefixes double until one is certified, up to an eighth of the stretch (at least
//     256 rows): noise shows within a few doublings, while on a clean stretch nothing alternates
//     and the doubling would refit the whole stretch twice over for nothing.
//
// (8) Least-squares screens. On rows with noise of about T most candidates fail on the mean: every
//     row within 2T of the fit, the weighted error above T. Nothing in (1) .. (7) sees that, so
//     here the screens use how the fit is found. fit_circle and fit_line are Householder least
//     squares, backward stable: the computed solution is the exact one for columns and right side
//     changed by at most g = c K n u relatively, column by column (c is a small constant in the
//     analyses; 16 is used), and the 3 x 3 SVD adds 64 u |R| normwise. By the perturbation
//     bound of least squares, kappa eps / (1 - kappa eps) (2 |x| + (kappa + 1) |r| / |A|), taken
//     on the design with unit columns (column-by-column errors do not change with the scaling),
//     each parameter of the exact fit lies within a computed distance of the true solution.
//     A Givens factorisation of the rows about row s, extended one row at a time, gives every
//     candidate's fit in O(1), and the same bound for it. Together: the exact fit's circle lies
//     within gap_c (centre) and gap_r (radius) of the fast one, the line within a per-parameter
//     gap. Against a reference circle C0 whose deviations from the rows are kept as prefix sums
//     and prefix maxima, each row's exact deviation is at least its deviation from C0 less delta:
//     the first-order move u . (c0 - c) - (R - R0) bounded over the rows' angles about c0, the
//     second-order term, both gaps and the rounding. 0.5 (mean - delta) + 0.5 (max - delta), less
//     the rounding of the sums, is then a lower bound on the error the exact test computes:
//     above T, the candidate is rejected. The reference is redrawn (O(n)) when the fits drift from
//     it, at most once per 1/32 of its length. The backward-error constant is the one assumption
//     here beyond (2), and the screen only ever rejects; accepted candidates are refitted exactly.
//
// (9) Fitted-residual screen. On clean paths a long stretch that overshoots fails by a few rows
//     far outside; (8) waits for the thorough phase and measures against a reference circle. Here
//     the tracked factorisation of (8) gives the fast fit's algebraic circle
//     |P - O|^2 - 2 p . (P - O) - k = 0 (O = row s) in O(1) per candidate, and the same
//     backward-error bounds show how far each row's algebraic residual under the exact fit's
//     circle lies from the fast one's: its leverage times a bound B, plus the rounding of the
//     exact radius. Were the candidate accepted, every row would lie within E of the exact circle
//     (2), so its deviation would be at least its algebraic residual over 2 r + E. Some rows (the
//     one that rejected last, the ends, the largest residual of a reference fit) bound the largest
//     deviation from below, and the signs of the reference fit's residuals bound their sum: one
//     row beyond 2T contradicts the acceptance, a weighted bound above T rejects. The exact centre
//     lies within a bound of the fast one, which (5) turns into bounds on the sweep. Stretches
//     under 48 rows, where an exact refit costs little, go straight to the exact test.
//
// A negative or NaN bound accepts nothing. Non-finite values and coordinates beyond 1e100 or
// below 1e-100 get the exact test on every candidate. The differential tests compare this scan
// with a plain one that refits every candidate.

namespace camcore {

double travelled_sweep_deg(PointSpan pts, double xc, double yc) {
    if (pts.size < 2) return 0.0;
    std::vector<double> steps(pts.size - 1);
    const Point c{xc, yc};
    for (std::size_t i = 0; i + 1 < pts.size; ++i) steps[i] = turn_angle(pts[i] - c, pts[i + 1] - c);
    return to_degrees(pairwise_sum(steps.data(), steps.size()));
}

double chord_stray(PointSpan pts) {
    if (pts.size < 3) return 0.0;
    const Point &a = pts[0], &b = pts[pts.size - 1];
    const double vx = b.x - a.x, vy = b.y - a.y, len2 = vx * vx + vy * vy;
    double worst = 0.0;
    for (std::size_t i = 1; i + 1 < pts.size; ++i) {
        const double wx = pts[i].x - a.x, wy = pts[i].y - a.y;
        const double t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0.0;
        double d;
        if (t <= 0)
            d = std::sqrt(wx * wx + wy * wy);
        else if (t >= 1)
            d = std::sqrt((pts[i].x - b.x) * (pts[i].x - b.x) + (pts[i].y - b.y) * (pts[i].y - b.y));
        else
            d = std::abs(vx * wy - vy * wx) / std::sqrt(len2);
        if (!(d <= worst)) worst = d;  // NaN stays
        if (std::isnan(worst)) return worst;
    }
    return worst;
}

double arc_overrun(PointSpan pts, double xc, double yc, double r) {
    if (pts.size < 3) return 0.0;
    const double ax = pts[0].x - xc, ay = pts[0].y - yc;
    const double bx = pts[pts.size - 1].x - xc, by = pts[pts.size - 1].y - yc;
    const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    // The ends of the arc on the circle, and the way round it turns (no turn: no angle inside).
    const double ex0 = xc + r * ax / la, ey0 = yc + r * ay / la, ex1 = xc + r * bx / lb, ey1 = yc + r * by / lb;
    const double turn = ax * by - ay * bx;
    double worst = 0.0;
    for (std::size_t i = 1; i + 1 < pts.size; ++i) {
        const double ux = pts[i].x - xc, uy = pts[i].y - yc;
        const double from_start = ax * uy - ay * ux, to_end = ux * by - uy * bx;
        const bool within = (turn > 0 && from_start >= 0 && to_end >= 0) ||
                            (turn < 0 && from_start <= 0 && to_end <= 0);
        if (within) continue;
        const double d0 = std::sqrt((pts[i].x - ex0) * (pts[i].x - ex0) + (pts[i].y - ey0) * (pts[i].y - ey0));
        const double d1 = std::sqrt((pts[i].x - ex1) * (pts[i].x - ex1) + (pts[i].y - ey1) * (pts[i].y - ey1));
        if (std::isnan(d0) || std::isnan(d1)) return std::numeric_limits<double>::quiet_NaN();
        worst = std::max(worst, std::min(d0, d1));
    }
    return worst;
}

namespace {

constexpr double kU = std::numeric_limits<double>::epsilon() / 2;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kMinLineRows = 11;
constexpr double kThinTriangle = 1e-4;         // smallest sine of the angle between two chords judged
constexpr double kRoundingShare = 1e-10;       // allowance for rounding, relative to the rows' size
constexpr std::size_t kFitScreenRows = 48;     // shorter stretches go straight to the exact test
constexpr std::size_t kAlternationRows = 256;  // (7) looks at least this far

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
    double g = std::max(
        {std::abs(p1.x), std::abs(p1.y), std::abs(p2.x), std::abs(p2.y), std::abs(p3.x), std::abs(p3.y)});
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

// ---------------------------------------------------------------- least-squares screen, (8)

// Least-squares fits of the rows s .. s + n - 1 for every n at once: rows are added one by one to
// a Givens QR factorisation of the design written about row s, and its state after each row is
// kept. K = 3: the circle x^2 + y^2 = 2 a x + 2 b y + k; K = 2: the line y = m x + c.
template <int K>
class FitTrack {
public:
    // Parameters of the fit of the first n rows, and bounds, parameter by parameter, on how far
    // the exact fit (Householder QR of the rows as given) and this one each lie from the true
    // least-squares solution.
    struct Solution {
        double x[K];          // about the origin row
        double x_abs[K];      // about (0, 0)
        double err_exact[K];  // |exact fit - true solution|, parameters about (0, 0)
        double err_fast[K];   // |x - true solution|, parameters about the origin row
    };

    void build(PointSpan p, std::size_t s, std::size_t e_max) {
        x0_ = p[s].x;
        y0_ = p[s].y;
        const std::size_t n_max = e_max - s;
        states_.resize(n_max + 1);
        State st{};
        states_[0] = st;
        for (std::size_t i = 0; i < n_max; ++i) {
            double a[K], beta;
            design(p[s + i], a, beta);
            st.bb += beta * beta;
            const double b_abs = K == 3 ? p[s + i].x * p[s + i].x + p[s + i].y * p[s + i].y : p[s + i].y;
            st.ba += b_abs * b_abs;
            for (int j = 0; j < K; ++j) {
                if (a[j] == 0) continue;
                const double rjj = st.R[j][j];
                const double r = std::sqrt(rjj * rjj + a[j] * a[j]);
                const double c = rjj / r, sn = a[j] / r;
                st.R[j][j] = r;
                for (int k = j + 1; k < K; ++k) {
                    const double t = c * st.R[j][k] + sn * a[k];
                    a[k] = c * a[k] - sn * st.R[j][k];
                    st.R[j][k] = t;
                }
                const double t = c * st.z[j] + sn * beta;
                beta = c * beta - sn * st.z[j];
                st.z[j] = t;
            }
            st.rr += beta * beta;
            states_[i + 1] = st;
        }
    }

    double x0() const { return x0_; }
    double y0() const { return y0_; }

    // False when the fit of n rows is too ill-conditioned to be bounded.
    bool solve(std::size_t n, Solution& out) const {
        const State& st = states_[n];
        double Ri[K][K] = {};  // R^-1
        for (int j = K - 1; j >= 0; --j) {
            if (!(st.R[j][j] != 0)) return false;
            Ri[j][j] = 1 / st.R[j][j];
            for (int k = j + 1; k < K; ++k) {
                double acc = 0;
                for (int m = j + 1; m <= k; ++m) acc += st.R[j][m] * Ri[m][k];
                Ri[j][k] = -acc / st.R[j][j];
            }
        }
        for (int j = K - 1; j >= 0; --j) {
            double acc = st.z[j];
            for (int k = j + 1; k < K; ++k) acc -= st.R[j][k] * out.x[k];
            out.x[j] = acc / st.R[j][j];
        }
        to_absolute(out.x, out.x_abs);
        // The design about (0, 0) is the design about the origin row times M: its factor is R M.
        double M[K][K], Mi[K][K];
        transform(M, Mi);
        double RM[K][K] = {}, MiRi[K][K] = {};
        for (int i = 0; i < K; ++i)
            for (int j = 0; j < K; ++j)
                for (int k = 0; k < K; ++k) {
                    RM[i][j] += st.R[i][k] * M[k][j];
                    MiRi[i][j] += Mi[i][k] * Ri[k][j];
                }
        const double r_norm = std::sqrt(st.rr);
        return perturbation(st.R, Ri, out.x, r_norm, n, false, out.err_fast) &&
               perturbation(RM, MiRi, out.x_abs, r_norm, n, true, out.err_exact);
    }

    // The factorisation after n rows, as computed: R, the first K entries of Q^T b, the squared
    // norm of the rest (the residual's), and the squared norms of b itself and of the right side
    // written about (0, 0).
    struct State {
        double R[K][K];
        double z[K];
        double rr;
        double bb;
        double ba;
    };
    const State& state(std::size_t n) const { return states_[n]; }

private:
    void design(const Point& q, double* a, double& beta) const {
        const double u = q.x - x0_, v = q.y - y0_;
        if constexpr (K == 3) {
            a[0] = 2 * u;
            a[1] = 2 * v;
            a[2] = 1;
            beta = u * u + v * v;
        } else {
            a[0] = u;
            a[1] = 1;
            beta = v;
        }
    }

    // Parameters about the origin row to parameters about (0, 0) (the same fit of the same rows).
    void to_absolute(const double* x, double* xa) const {
        if constexpr (K == 3) {
            xa[0] = x[0] + x0_;
            xa[1] = x[1] + y0_;
            xa[2] = x[2] - 2 * xa[0] * x0_ - 2 * xa[1] * y0_ + (x0_ * x0_ + y0_ * y0_);
        } else {
            xa[0] = x[0];
            xa[1] = x[1] + y0_ - x[0] * x0_;
        }
    }

    // Design about (0, 0) = design about the origin row times M.
    void transform(double (&M)[K][K], double (&Mi)[K][K]) const {
        for (int i = 0; i < K; ++i)
            for (int j = 0; j < K; ++j) M[i][j] = Mi[i][j] = (i == j) ? 1.0 : 0.0;
        if constexpr (K == 3) {
            M[2][0] = 2 * x0_;
            M[2][1] = 2 * y0_;
            Mi[2][0] = -2 * x0_;
            Mi[2][1] = -2 * y0_;
        } else {
            M[1][0] = x0_;
            Mi[1][0] = -x0_;
        }
    }

    // Bounds on |solution of a nearby problem - true solution|, per parameter, for the design
    // A = Q F (F^-1 = Fi) with solution x and residual norm r. A Householder or Givens
    // least-squares solve of n rows is the exact solution for A + dA, b + db with
    // |dA e_j| <= g |A e_j| and |db| <= g |b|, g = c K n u / (1 - c K n u), taken with c = 16; the
    // SVD of the small factor adds a normwise 64 u |F|. With the columns scaled to unit length
    // (D = diag(1 / |A e_j|)), the scaled solution D^-1 x moves by at most
    // kappa eps / (1 - kappa eps) (2 |D^-1 x| + (kappa + 1) |r| / |A D|) with
    // eps = sqrt(K) g + 64 u |F| / min_j |A e_j| and kappa = kappa(A D) (Frobenius norms, an
    // upper bound). Parameter j then moves by at most that over |A e_j|; twice that is given, as
    // |x| and |r| here are this fit's own, not the true ones. With `cutoff` the solve drops
    // singular values up to 2 u max(n, K) sigma_max, as least_squares does: the bound holds only
    // where no singular value can come near that, which the unscaled condition number settles.
    static bool perturbation(const double (&F)[K][K], const double (&Fi)[K][K], const double* x, double r,
                             std::size_t n, bool cutoff, double* err) {
        const double cn = 16.0 * K * static_cast<double>(n) * kU;
        if (!(cn < 0.01)) return false;
        if (cutoff) {
            double f2 = 0, fi2 = 0;
            for (int i = 0; i < K; ++i)
                for (int j = 0; j < K; ++j) {
                    f2 += F[i][j] * F[i][j];
                    fi2 += Fi[i][j] * Fi[i][j];
                }
            const double rcond = 2 * kU * static_cast<double>(std::max<std::size_t>(n, K));
            const double kappa = std::sqrt(f2) * std::sqrt(fi2) * (1 + 8 * kU);
            if (!(kappa * (1.1 * rcond + std::sqrt(double(K)) * cn / (1 - cn) + 64 * kU) <= 0.5)) return false;
        }
        double col[K], f_all = 0, col_min = kInf;
        for (int j = 0; j < K; ++j) {
            double c2 = 0;
            for (int i = 0; i < K; ++i) c2 += F[i][j] * F[i][j];
            col[j] = std::sqrt(c2);
            f_all += c2;
            col_min = std::min(col_min, col[j]);
        }
        if (!(col_min > 0)) return false;
        double fi = 0, xs = 0;
        for (int i = 0; i < K; ++i) {
            xs += (x[i] * col[i]) * (x[i] * col[i]);
            for (int j = 0; j < K; ++j) fi += (Fi[i][j] * col[i]) * (Fi[i][j] * col[i]);
        }
        const double kappa = std::sqrt(double(K)) * std::sqrt(fi) * (1 + 8 * kU);
        const double eps = std::sqrt(double(K)) * cn / (1 - cn) + 64 * kU * std::sqrt(f_all) / col_min;
        if (!(kappa * eps <= 0.25)) return false;
        const double eta = 2 * kappa * eps / (1 - kappa * eps) * (2 * std::sqrt(xs) + (kappa + 1) * r);
        for (int j = 0; j < K; ++j) err[j] = eta / col[j] * (1 + 8 * kU);
        return std::isfinite(eta);
    }

    double x0_ = 0, y0_ = 0;
    std::vector<State> states_;
};

// ---------------------------------------------------------------- the scan

class Scanner {
public:
    Scanner(PointSpan pts, double max_error, std::size_t thorough_rows)
        : p_(pts), N_(pts.size), Tc_(max_error), Tl_(3.0 * max_error), thorough_rows_(thorough_rows) {
        bool finite = true;
        for (const Point& q : p_) {
            if (!std::isfinite(q.x) || !std::isfinite(q.y))
                finite = false;
            else
                G_ = std::max({G_, std::abs(q.x), std::abs(q.y)});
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
    bool may_turn_far(std::size_t s, std::size_t e) const;
    bool sweep_bounds(std::size_t s, std::size_t e, double cx, double cy, double delta, double& lo, double& hi) const;
    void build_winding(std::size_t s, std::size_t segments, double cx, double cy);
    // certificates, (6)
    bool line_certified(std::size_t s, std::size_t l) const;
    bool circle_certified(std::size_t s, std::size_t l) const;
    template <class Cert>
    std::size_t cut(std::size_t s, Cert cert) const;
    // alternation certificates, (7)
    std::size_t alternation_rows(std::size_t s, std::size_t limit) const;
    std::size_t line_alternation_cut(std::size_t s, std::size_t limit);
    std::size_t circle_alternation_cut(std::size_t s, std::size_t limit);
    template <int K, class Residual, class Test>
    std::size_t alternation(std::size_t s, std::size_t l, double floor, Residual residual, Test test);
    // least-squares screens, (8)
    struct Reference {
        std::size_t start = kNone, end = 0;  // rows start .. end - 1
        double a = 0, b = 0, c = 0;          // circle centre and radius, or line slope and offset
        std::vector<double> sum, max;        // prefix sums and maxima of the deviations
        std::vector<double> lo, hi;          // prefix bounds of the rows' positions along it
    };
    bool circle_lsq_rejects(std::size_t s, std::size_t e);
    bool line_lsq_rejects(std::size_t s, std::size_t e);
    template <class Dev, class Pos>
    void build_reference(Reference& ref, std::size_t s, std::size_t e, Dev dev, Pos pos);
    void circle_reference(std::size_t s, std::size_t e, double cx, double cy, double r);
    void line_reference(std::size_t s, std::size_t e, double m, double c);
    static double weighted_floor(const Reference& ref, std::size_t n, double delta);
    // fitted-residual screen, (9)
    struct ResidualReference {
        std::size_t start = kNone, end = 0;  // rows start .. end - 1
        double p[3] = {0, 0, 0};             // circle parameters about row start
        // Prefix sums of |residual| and of its rounding magnitude, of sign * (2u, 2v, 1) and of
        // |2u|, |2v|; prefix argmax of |residual|.
        std::vector<double> abs, mag, su, sv, sn, au, av;
        std::vector<std::size_t> top;
    };
    void ensure_circle_track(std::size_t s, std::size_t e);
    bool circle_fit_rejects(std::size_t s, std::size_t e);
    void residual_reference(std::size_t s, std::size_t e, const double* p);
    void count_work(std::size_t amount);

    FitTrack<3> circle_track_;
    FitTrack<2> line_track_;
    std::size_t circle_track_start_ = kNone, line_track_start_ = kNone;
    std::size_t circle_track_end_ = 0, line_track_end_ = 0;
    Reference circle_ref_, line_ref_;
    ResidualReference residual_ref_;

    PointSpan p_;
    std::size_t N_;
    double Tc_, Tl_;
    std::size_t thorough_rows_;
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
    if (!(weighted_error(mean_and_max(dev_.data(), n), 0.5) <= Tl_)) return false;
    // The move written for a straight run is the chord between its ends, not the fitted line: where
    // the stretch runs on past a tangent point into a curve, the chord cuts across the curve.
    count_work(2 * n);
    return chord_stray(p_.sub(s, n)) <= 2 * Tc_;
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
    count_work(6 * n);
    if (!(std::abs(travelled_sweep_deg(p_.sub(s, n), f.xc, f.yc)) <= kMaxArcSweepDeg)) return false;
    // The move written is the short arc between the end rows: rows that run back past its ends
    // (a stretch that turns back on itself) are not on it.
    return arc_overrun(p_.sub(s, n), f.xc, f.yc, f.r) <= 2 * Tc_;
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
        const double step = turn_angle(a - Point{cx, cy}, b - Point{cx, cy});
        wind_[k + 1] = wind_[k] + step;
        wind_abs_[k + 1] = wind_abs_[k] + std::abs(step);
        wind_near_[k + 1] = std::min(wind_near_[k], segment_distance(cx, cy, a, b));
    }
    wind_valid_ = true;
}

// A rough look first: the arc through the middle row, from the angle the ends make there, turns
// far enough for the sweep to matter.
bool Scanner::may_turn_far(std::size_t s, std::size_t e) const {
    const Point &first = p_[s], &mid = p_[s + (e - s - 1) / 2], &last = p_[e - 1];
    double ux = first.x - mid.x, uy = first.y - mid.y, vx = last.x - mid.x, vy = last.y - mid.y;
    double at_mid = std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
    return !(2 * kPi - 2 * at_mid < to_radians(140.0));
}

// Bounds, in radians, on the magnitude of the sweep the exact test computes about any centre
// within delta of (cx, cy), from the winding sums; false when a segment comes near that disc.
bool Scanner::sweep_bounds(std::size_t s, std::size_t e, double cx, double cy, double delta, double& lo,
                           double& hi) const {
    const std::size_t segments = e - s - 1;
    const Point &first = p_[s], &last = p_[e - 1];
    double dd = hyp(cx - wx_, cy - wy_) * (1 + 4 * kU) + delta;
    double scale = std::max(std::abs(wx_), std::abs(wy_)) + G_;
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

bool Scanner::sweep_rejects(std::size_t s, std::size_t e, const Reach& reach) {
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

template <class Dev, class Pos>
void Scanner::build_reference(Reference& ref, std::size_t s, std::size_t e, Dev dev, Pos pos) {
    const std::size_t n = e - s;
    count_work(4 * n);
    ref.start = s;
    ref.end = e;
    ref.sum.assign(n + 1, 0.0);
    ref.max.assign(n + 1, 0.0);
    ref.lo.assign(n + 1, kInf);
    ref.hi.assign(n + 1, -kInf);
    for (std::size_t i = 0; i < n; ++i) {
        const double d = dev(p_[s + i]), at = pos(p_[s + i]);
        ref.sum[i + 1] = ref.sum[i] + d;
        ref.max[i + 1] = std::max(ref.max[i], d);
        ref.lo[i + 1] = std::min(ref.lo[i], at);
        ref.hi[i + 1] = std::max(ref.hi[i], at);
    }
}

// Lower bound on the weighted error the exact test computes for the first n rows of the
// reference's stretch, when no exact deviation lies more than delta below the reference's.
double Scanner::weighted_floor(const Reference& ref, std::size_t n, double delta) {
    const double nu = 1.01 * static_cast<double>(n + 2) * kU;
    const double mean = ref.sum[n] / (static_cast<double>(n) * (1 + nu)) * (1 - kU);
    return (0.5 * (mean - delta) * (1 - nu) + 0.5 * (ref.max[n] - delta)) * (1 - 4 * kU);
}

void Scanner::circle_reference(std::size_t s, std::size_t e, double cx, double cy, double r) {
    const double bx = p_[s].x - cx, by = p_[s].y - cy;
    build_reference(
        circle_ref_, s, e, [&](const Point& q) { return std::abs(hyp(q.x - cx, q.y - cy) - r); },
        [&](const Point& q) {
            const double vx = q.x - cx, vy = q.y - cy;
            return std::atan2(bx * vy - by * vx, bx * vx + by * vy);
        });
    circle_ref_.a = cx, circle_ref_.b = cy, circle_ref_.c = r;
}

void Scanner::ensure_circle_track(std::size_t s, std::size_t e) {
    if (circle_track_start_ != s || e > circle_track_end_) {
        count_work(16 * (e - s));
        circle_track_.build(p_, s, e);
        circle_track_start_ = s;
        circle_track_end_ = e;
    }
}

bool Scanner::circle_lsq_rejects(std::size_t s, std::size_t e) {
    const std::size_t n = e - s;
    ensure_circle_track(s, e);
    FitTrack<3>::Solution f;
    if (!circle_track_.solve(n, f)) return false;
    const double x0 = circle_track_.x0(), y0 = circle_track_.y0();
    const double cx = f.x[0] + x0, cy = f.x[1] + y0;
    const double r2 = f.x[2] + f.x[0] * f.x[0] + f.x[1] * f.x[1], r = std::sqrt(r2);
    if (!(std::isfinite(cx) && std::isfinite(cy) && r > 0 && std::isfinite(r))) return false;

    // How far the exact fit's circle may lie from this one: centres by the parameter errors (and
    // the rounding of the shift), radii through R^2 = k + a^2 + b^2 and the rounding of both.
    const double *ee = f.err_exact, *ef = f.err_fast;
    // |R'^2 - R^2| for parameters x' within err of the true ones, whose magnitudes exceed
    // those of x by at most `up`, with the rounding of R^2.
    auto r2_gap = [](const double* x, const double* err, const double* up) {
        const double a = std::abs(x[0]) + up[0], b = std::abs(x[1]) + up[1], k = std::abs(x[2]) + up[2];
        return err[2] + err[0] * (2 * a + err[0]) + err[1] * (2 * b + err[1]) + 4 * kU * (k + a * a + b * b);
    };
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

    Reference& ref = circle_ref_;
    if (ref.start != s || ref.end < e) circle_reference(s, e, cx, cy, r);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A row P's signed deviation moves from the reference's by u . h - (R - R0) + q, with
        // h = c0 - c, u the unit vector from c0 to P and q = (u' . h)^2 / (|P - c| + |P - c0| + u . h)
        // (u' = u turned by 90 degrees), q >= 0; the denominator is at least 2 (|P - c0| + u . h).
        // The angles t of the rows about c0 (from the first row's direction) bound both dot
        // products: u . h = |h| cos(t - phi), u' . h = |h| sin(t - phi) for this fit's centre,
        // within gap_c of them for the exact fit's.
        const double wx = ref.a - cx, wy = ref.b - cy, w = hyp(wx, wy), dr = r - ref.c;
        const double bx = p_[s].x - ref.a, by = p_[s].y - ref.b;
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
        const double near = ref.c - ref.max[n] + w * std::min(cos_min, 0.0) - gap_c - slack;
        if (!(near > 0)) return false;
        const double perp = w * std::min(1.0, sin_max) + gap_c + slack;
        const double q = perp * perp / (2 * near);
        const double delta = (drift + gap_c + gap_r + q) * (1 + 1e-9);
        const double rounding = 32 * kU *
                                (G_ + std::abs(ref.a) + std::abs(ref.b) + ref.c + std::abs(cx) + std::abs(cy) + r +
                                 delta);
        if (weighted_floor(ref, n, delta + rounding) > Tc_) return true;
        // A reference the fits have drifted away from is redrawn, at most once per 1/32 of its
        // length, so the redrawing costs a bounded multiple of the stretch.
        if (attempt == 0 && drift > Tc_ / 16 && 32 * (ref.end - e) >= ref.end - s)
            circle_reference(s, e, cx, cy, r);
        else
            break;
    }
    return false;
}

// ---------------------------------------------------------------- fitted-residual screen, (9)

// Algebraic residual |P - O|^2 - 2 p0 u - 2 p1 v - p2 of row P, (u, v) = P - O, for the circle
// with parameters p about the origin row O, evaluated in this order. `mag` receives the sum of the
// magnitudes of its terms: the computed value lies within 10 u mag of the exact one (the rounding
// of u and v included).
inline double algebraic_residual(const Point& q, double x0, double y0, const double* p, double& mag) {
    const double u = q.x - x0, v = q.y - y0;
    const double b = u * u + v * v, t0 = 2 * u * p[0], t1 = 2 * v * p[1];
    mag = b + std::abs(t0) + std::abs(t1) + std::abs(p[2]);
    return ((b - t0) - t1) - p[2];
}

// Elementwise bounds on |R^-1| for the upper triangular 3 x 3 R from its computed inverse Ri: the
// substitution leaves |R Ri - I| <= 3u |R| |Ri|, so |R^-1 - Ri| <= 8u |Ri| |R| |Ri| while
// 8u |R| |Ri| stays small (false otherwise).
bool inverse_bounds(const double (&R)[3][3], const double (&Ri)[3][3], double (&up)[3][3]) {
    double RRi[3][3] = {}, err[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) RRi[i][j] += std::abs(R[i][k]) * std::abs(Ri[k][j]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (!(8 * kU * RRi[i][j] < 0.25)) return false;
            for (int k = 0; k < 3; ++k) err[i][j] += std::abs(Ri[i][k]) * RRi[k][j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) up[i][j] = (std::abs(Ri[i][j]) + 8 * kU * err[i][j]) * (1 + 4 * kU);
    return true;
}

// |diag(d) M|_F for a matrix of magnitudes M, rounded up.
double row_scaled_norm(const double (&M)[3][3], const double* d) {
    double f = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f += (d[i] * M[i][j]) * (d[i] * M[i][j]);
    return std::sqrt(f) * (1 + 8 * kU);
}

double dot_abs(const double* a, const double* b) {
    return (std::abs(a[0] * b[0]) + std::abs(a[1] * b[1]) + std::abs(a[2] * b[2])) * (1 + 4 * kU);
}

double norm3(const double* a) { return hyp(hyp(a[0], a[1]), a[2]) * (1 + 4 * kU); }

void Scanner::residual_reference(std::size_t s, std::size_t e, const double* p) {
    const std::size_t n = e - s;
    count_work(6 * n);
    ResidualReference& ref = residual_ref_;
    ref.start = s;
    ref.end = e;
    for (int k = 0; k < 3; ++k) ref.p[k] = p[k];
    for (auto* v : {&ref.abs, &ref.mag, &ref.su, &ref.sv, &ref.sn, &ref.au, &ref.av}) {
        v->resize(n + 1);
        (*v)[0] = 0.0;
    }
    ref.top.resize(n + 1);
    ref.top[0] = s;
    const double x0 = p_[s].x, y0 = p_[s].y;
    double top = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& q = p_[s + i];
        double mag;
        const double r = algebraic_residual(q, x0, y0, p, mag);
        const double u2 = 2 * (q.x - x0), v2 = 2 * (q.y - y0), sign = r < 0 ? -1.0 : 1.0;
        ref.abs[i + 1] = ref.abs[i] + std::abs(r);
        ref.mag[i + 1] = ref.mag[i] + mag;
        ref.su[i + 1] = ref.su[i] + sign * u2;
        ref.sv[i + 1] = ref.sv[i] + sign * v2;
        ref.sn[i + 1] = ref.sn[i] + sign;
        ref.au[i + 1] = ref.au[i] + std::abs(u2);
        ref.av[i + 1] = ref.av[i] + std::abs(v2);
        ref.top[i + 1] = ref.top[i];
        if (std::abs(r) > top) {
            top = std::abs(r);
            ref.top[i + 1] = s + i;
        }
    }
}

bool Scanner::circle_fit_rejects(std::size_t s, std::size_t e) {
    const std::size_t n = e - s;
    if (n < kFitScreenRows || !std::isfinite(lim_c_)) return false;
    const double nn = static_cast<double>(n);
    const double cn = 16.0 * 3 * nn * kU;
    if (!(cn < 0.01)) return false;
    ensure_circle_track(s, e);
    const FitTrack<3>::State& st = circle_track_.state(n);
    const double (&R)[3][3] = st.R;

    // The fast fit x about the origin row O = row s, and the inverse of its factor.
    double x[3], Ri[3][3] = {};
    for (int j = 2; j >= 0; --j) {
        if (!(R[j][j] != 0)) return false;
        double acc = st.z[j];
        for (int k = j + 1; k < 3; ++k) acc -= R[j][k] * x[k];
        x[j] = acc / R[j][j];
        Ri[j][j] = 1 / R[j][j];
        for (int k = j + 1; k < 3; ++k) {
            double t = 0;
            for (int m = j + 1; m <= k; ++m) t += R[j][m] * Ri[m][k];
            Ri[j][k] = -t / R[j][j];
        }
    }
    const double x0 = p_[s].x, y0 = p_[s].y, o2 = x0 * x0 + y0 * y0;
    // The same parameters about (0, 0): bounds on their magnitudes (rounding included).
    const double k_abs = x[2] - 2 * x[0] * x0 - 2 * x[1] * y0 - o2;
    const double xa[3] = {std::abs(x[0] + x0) * (1 + kU) + kU * (std::abs(x[0]) + std::abs(x0)),
                          std::abs(x[1] + y0) * (1 + kU) + kU * (std::abs(x[1]) + std::abs(y0)),
                          std::abs(k_abs) +
                              8 * kU * (std::abs(x[2]) + 2 * std::abs(x[0] * x0) + 2 * std::abs(x[1] * y0) + o2)};
    const double ge = cn / (1 - cn), gf = ge + 6 * kU;  // columnwise backward errors (+ the design's rounding)
    const double ne = 64 * kU, nf = 8 * kU;             // normwise: the exact fit's SVD, the fast back substitution

    // Designs: A' about O (tracked; the exact factor of A' + dA'), A = A' Ti about (0, 0) (what
    // the exact fit solves), Ti = [[1, 0, 0], [0, 1, 0], [2 x0, 2 y0, 1]] acting on columns.
    // Column norms: cnf, cna as factored, CNf, CNa bounds on the exact ones.
    const double Ti[3][3] = {{1, 0, 0}, {0, 1, 0}, {2 * x0, 2 * y0, 1}};
    double cnf[3], CNf[3], cna[3], CNa[3];
    for (int j = 0; j < 3; ++j) {
        double f = 0, a = 0, a_abs = 0;
        for (int i = 0; i < 3; ++i) {
            f += R[i][j] * R[i][j];
            double t = 0, t_abs = 0;
            for (int k = i; k < 3; ++k) {
                t += R[i][k] * Ti[k][j];
                t_abs += std::abs(R[i][k] * Ti[k][j]);
            }
            a += t * t;
            a_abs += t_abs * t_abs;
        }
        cnf[j] = std::sqrt(f) * (1 + 4 * kU);
        CNf[j] = cnf[j] / (1 - gf);
        cna[j] = (std::sqrt(a) + 4 * kU * std::sqrt(a_abs)) * (1 + 4 * kU);
    }
    double dAf_a = 0;  // |dA' Ti D|_F, D = diag(1 / cna)
    for (int j = 0; j < 3; ++j) {
        double up = 0;
        for (int k = 0; k < 3; ++k) up += std::abs(Ti[k][j]) * CNf[k];
        CNa[j] = cna[j] + gf * up;
        dAf_a += (gf * up / cna[j]) * (gf * up / cna[j]);
    }
    const double Ff = norm3(CNf), Fa = norm3(CNa);

    // Smallest singular values of the column-scaled designs: (R D')^-1 = diag(cnf) R^-1 and
    // (R Ti D)^-1 = diag(cna) T R^-1 (T = Ti^-1), less the part dA' may take.
    double Ri_up[3][3], TRi_up[3][3];
    if (!inverse_bounds(R, Ri, Ri_up)) return false;
    for (int j = 0; j < 3; ++j) {
        TRi_up[0][j] = Ri_up[0][j];
        TRi_up[1][j] = Ri_up[1][j];
        const double t = Ri[2][j] - 2 * x0 * Ri[0][j] - 2 * y0 * Ri[1][j];
        const double t_abs = std::abs(Ri[2][j]) + std::abs(2 * x0 * Ri[0][j]) + std::abs(2 * y0 * Ri[1][j]);
        const double slack = (Ri_up[2][j] - std::abs(Ri[2][j])) +
                             2 * std::abs(x0) * (Ri_up[0][j] - std::abs(Ri[0][j])) +
                             2 * std::abs(y0) * (Ri_up[1][j] - std::abs(Ri[1][j]));
        TRi_up[2][j] = (std::abs(t) + 4 * kU * t_abs + slack) * (1 + 4 * kU);
    }
    const double sig_f = 1 / row_scaled_norm(Ri_up, cnf) - std::sqrt(3.0) * gf / (1 - gf);
    const double sig_a = 1 / row_scaled_norm(TRi_up, cna) - std::sqrt(dAf_a);
    // |dA D|_F for each solve's perturbation (D as above).
    double ratio_a = 0;
    for (int j = 0; j < 3; ++j) ratio_a = std::max(ratio_a, CNa[j] / cna[j]);
    const double cnf_min = std::min({cnf[0], cnf[1], cnf[2]}), cna_min = std::min({cna[0], cna[1], cna[2]});
    const double eps_f = std::sqrt(3.0) * (gf / (1 - gf) + nf * Ff / cnf_min);
    const double eps_a = std::sqrt(3.0) * (ge * ratio_a + ne * Fa / cna_min);
    if (!(sig_f > 2 * eps_f && sig_a > 2 * eps_a)) return false;
    // The exact fit's pseudo-inverse keeps every singular value: the smallest stays above the cut.
    const double rcond = 2 * kU * static_cast<double>(std::max<std::size_t>(n, 3));
    if (!(sig_a * cna_min - (ge + ne) * Fa > 2 * rcond * Fa * (1 + ge + ne))) return false;

    // |A (solution - x*)| for both solves, x* the true least-squares solution. A solve is exact
    // for its perturbed problem (A + dA, b + db), and then
    //     A (solution - x*) = A (A^T A)^-1 dA^T r' + P_A (db - dA solution),
    // r' that problem's residual. The fast one's is what the factorisation rotated out (rr); the
    // exact one's is at most its residual at the fast solution. The exact solution's dA term is
    // taken at x* (within beta_f / sig_a of x, scaled) plus dA (solution - x*).
    const double gamma = 1.01 * (nn + 2) * kU;
    const double nb_f = std::sqrt(st.bb * (1 + gamma)) * (1 + 6 * kU);  // |b'|
    const double nb_a = std::sqrt(st.ba * (1 + gamma)) * (1 + 4 * kU);  // |b|
    const double res_f = std::sqrt(st.rr * (1 + 2 * gamma)) * (1 + 2 * kU);
    const double dAx_f = gf * (nb_f + dot_abs(x, CNf)) + nf * Ff * norm3(x);
    const double beta_f = (eps_f * res_f / sig_f + dAx_f) * (1 + 1e-9);
    const double res_a = res_f + dAx_f + ge * (nb_a + dot_abs(xa, CNa)) + ne * Fa * norm3(xa);
    double xs[3];  // bounds on |x*| about (0, 0)
    for (int j = 0; j < 3; ++j) xs[j] = xa[j] + beta_f / (sig_a * cna[j]) * (1 + 1e-9);
    const double dAx_a = ge * (nb_a + dot_abs(xs, CNa)) + ne * Fa * norm3(xs);
    const double beta_a = (eps_a * res_a / sig_a + dAx_a) / (1 - eps_a / sig_a) * (1 + 1e-9);
    // The exact fit's radius is rounded from k + xc^2 + yc^2, which moves its circle's constant
    // term by at most tau (the exact parameters bounded like x*).
    double xe[3];
    for (int j = 0; j < 3; ++j) xe[j] = xs[j] + beta_a / (sig_a * cna[j]) * (1 + 1e-9);
    const double tau = 8 * kU * (xe[2] + xe[0] * xe[0] + xe[1] * xe[1]) * (1 + 1e-9);
    // Row i's algebraic residual then differs between the fast fit and the exact fit's circle by at
    // most sqrt(h_i) B + tau, h_i <= 1 its leverage. With the factor of A' + dA', the leverage of
    // A' is at most |R^-T a_i|^2 / (1 - |dA' D'| / sig_f)^2.
    const double B = (beta_a + beta_f) * (1 + 1e-9);
    if (!std::isfinite(B + tau)) return false;
    const double lev_scale = (1 + 1e-9) / (1 - std::sqrt(3.0) * gf / (1 - gf) / sig_f);
    auto row_gap = [&](const Point& q) {
        const double a[3] = {2 * (q.x - x0), 2 * (q.y - y0), 1};
        double w2 = 0;
        for (int j = 0; j < 3; ++j) {
            double w = 0, err = 0;
            for (int k = 0; k <= j; ++k) {
                w += Ri[k][j] * a[k];
                err += (Ri_up[k][j] - std::abs(Ri[k][j]) + 4 * kU * std::abs(Ri[k][j])) * std::abs(a[k]) * (1 + kU);
            }
            w = std::abs(w) + err;
            w2 += w * w;
        }
        return std::min(1.0, std::sqrt(w2) * (1 + 4 * kU) * lev_scale) * B + tau;
    };

    // The difference of the two circle polynomials is affine in P, so B bounds it at three rows
    // and the centres differ by at most dc.
    const std::size_t tri[2][3] = {{s, s + (n - 1) / 2, e - 1}, {s, s + (n - 1) / 3, s + 2 * (n - 1) / 3}};
    double dc = kInf;
    for (const auto& t : tri) {
        const Point &pa = p_[t[0]], &pb = p_[t[1]], &pc = p_[t[2]];
        const double m11 = pb.x - pa.x, m12 = pb.y - pa.y, m21 = pc.x - pa.x, m22 = pc.y - pa.y;
        const double det_lo = std::abs(m11 * m22 - m12 * m21) - 8 * kU * (std::abs(m11 * m22) + std::abs(m12 * m21));
        if (det_lo > 0)
            dc = std::min(dc, std::sqrt(2.0) * (B + tau) * hyp(hyp(m11, m12), hyp(m21, m22)) * (1 + 8 * kU) / det_lo);
    }
    // Suppose every computed deviation of the exact test is within 2T. Then every row lies truly
    // within E of the exact circle (centre c, radius r): r <= |O - c| + E <= r_hi, and each row's
    // distance from c plus r is at most 2 r + E, so its deviation is at least its algebraic
    // residual over den.
    const double T = Tc_, centre_gap = hyp(x[0], x[1]) * (1 + 4 * kU) + dc;
    const double E = (2 * T * (1 + 4 * kU) + 4 * kU * centre_gap) / (1 - 12 * kU) * (1 + kU);
    const double r_hi = centre_gap + E;
    const double den = (2 * r_hi + E) * (1 + 4 * kU);
    const double dev_rounding = 4 * kU * (r_hi + 2 * E);  // computed deviations against exact ones
    if (!std::isfinite(den + dev_rounding)) return false;

    // Largest deviation: single rows, each a lower bound on what the exact test computes there
    // (the last probe is the reference's largest residual, drawn only when needed).
    ResidualReference& ref = residual_ref_;
    double dev_lo = 0;
    std::size_t probes[4] = {hot_circle_, e - 1, s, kNone};
    for (int k = 0; k < 4; ++k) {
        if (k == 3) {
            if (ref.start != s || ref.end < e) residual_reference(s, e, x);
            probes[3] = ref.top[n];
        }
        const std::size_t j = probes[k];
        if (j == kNone || j < s || j >= e) continue;
        double mag;
        const double r = std::abs(algebraic_residual(p_[j], x0, y0, x, mag)), gap = row_gap(p_[j]);
        const double num = r - 10 * kU * mag - gap - 4 * kU * (r + gap);
        const double d = num / den * (1 - 2 * kU) - dev_rounding;
        if (d > lim_c_) {  // contradicts the supposition: the exact test exits on some row
            hot_circle_ = j;
            return true;
        }
        dev_lo = std::max(dev_lo, d);
    }

    // Mean deviation: for the reference's parameters p and the signs of its residuals,
    // sum |rho_i(x)| >= sum sign_i rho_i(x) = sum |rho_i(p)| - (sum sign_i a_i) . (x - p), and the
    // exact fit's residuals lie within B sqrt(h_i) of these (sum of sqrt(h_i) <= sqrt(3 n)).
    for (int attempt = 0; attempt < 2; ++attempt) {
        const double d0 = x[0] - ref.p[0], d1 = x[1] - ref.p[1], d2 = x[2] - ref.p[2];
        const double t0 = ref.su[n] * d0, t1 = ref.sv[n] * d1, t2 = ref.sn[n] * d2;
        const double shift = (std::abs(t0 + t1 + t2) + 4 * kU * (std::abs(t0) + std::abs(t1) + std::abs(t2)) +
                              gamma * (ref.au[n] * std::abs(d0) + ref.av[n] * std::abs(d1))) *
                             (1 + 2 * kU);
        const double abs_lo = ref.abs[n] / (1 + gamma) - 10 * kU * ref.mag[n] * (1 + gamma);
        const double loss = shift + (B * std::sqrt(3 * nn) + tau * nn) * (1 + kU);
        const double sum_lo = abs_lo - loss - 4 * kU * (std::abs(abs_lo) + loss);
        const double dev_sum = sum_lo / den * (1 - 2 * kU) - nn * dev_rounding;
        // The exact test's mean (a pairwise sum over n) and its weighted error, rounded down.
        const double mean_lo = dev_sum > 0 ? dev_sum * (1 - gamma) / nn * (1 - kU) : 0.0;
        const double floor = (0.5 * mean_lo + 0.5 * dev_lo) * (1 - 2 * kU);
        if (floor > T) return true;
        // A reference drawn for a longer stretch loses where residuals change sign, at most twice
        // their drift; redrawn here when that could matter.
        const double drift = ref.au[n] * std::abs(d0) + ref.av[n] * std::abs(d1) + nn * std::abs(d2);
        if (attempt > 0 || ref.end == e || !(floor + drift / (den * nn) > T)) break;
        residual_reference(s, e, x);
    }

    // Sweep: the exact fit's centre lies within dc of this fit's. The winding sums are redrawn
    // about this centre when the sweep could exceed the limit but the disc about their own
    // centre is too wide to tell.
    if (!may_turn_far(s, e)) return false;
    const std::size_t segments = n - 1;
    const double cx = x0 + x[0], cy = y0 + x[1], delta = dc + 4 * kU * (std::abs(cx) + std::abs(cy));
    const double limit = to_radians(kMaxArcSweepDeg);
    double lo = 0, hi = kInf;
    if (!wind_valid_ || wind_.size() <= segments) build_winding(s, segments, cx, cy);
    const bool bounded = sweep_bounds(s, e, cx, cy, delta, lo, hi);
    if (bounded && lo > limit + 1e-9) return true;
    if ((!bounded || hi > limit - 1e-9) && hyp(cx - wx_, cy - wy_) > 4 * delta) {
        build_winding(s, segments, cx, cy);
        return sweep_bounds(s, e, cx, cy, delta, lo, hi) && lo > limit + 1e-9;
    }
    return false;
}

void Scanner::line_reference(std::size_t s, std::size_t e, double m, double c) {
    const double x0 = line_track_.x0(), y0 = line_track_.y0();
    build_reference(
        line_ref_, s, e, [&](const Point& q) { return std::abs((q.y - y0) - (m * (q.x - x0) + c)); },
        [&](const Point& q) { return q.x - x0; });
    line_ref_.a = m, line_ref_.b = c;
}

bool Scanner::line_lsq_rejects(std::size_t s, std::size_t e) {
    const std::size_t n = e - s;
    if (line_track_start_ != s || e > line_track_end_) {
        count_work(8 * n);
        line_track_.build(p_, s, e);
        line_track_start_ = s;
        line_track_end_ = e;
    }
    FitTrack<2>::Solution f;
    if (!line_track_.solve(n, f)) return false;
    const double x0 = line_track_.x0();
    const double m = f.x[0], c = f.x[1];  // y - y0 = m (x - x0) + c
    if (!(std::isfinite(m) && std::isfinite(c))) return false;
    Reference& ref = line_ref_;
    if (ref.start != s || ref.end < e) line_reference(s, e, m, c);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const double lo = ref.lo[n], hi = ref.hi[n], reach = std::max(std::abs(lo), std::abs(hi));
        // A row's deviation moves from the reference's by (m - m0)(x - x0) + (c - c0), largest at
        // the outermost rows; the exact fit's parameters (about (0, 0)) move it by at most
        // err_m |x| + err_c, this fit's (about the first row) by err_m |x - x0| + err_c.
        const double drift = std::max(std::abs((m - ref.a) * lo + (c - ref.b)),
                                      std::abs((m - ref.a) * hi + (c - ref.b)));
        const double gap = f.err_exact[0] * (std::abs(x0) + reach) + f.err_exact[1] + f.err_fast[0] * reach +
                           f.err_fast[1];
        const double delta = (drift * (1 + 4 * kU) + gap) * (1 + 1e-9);
        const double slope = std::abs(m) + std::abs(ref.a) + f.err_exact[0] + f.err_fast[0];
        const double rounding = 16 * kU *
                                (4 * G_ + 6 * slope * G_ + std::abs(f.x_abs[1]) + f.err_exact[1] + std::abs(c) +
                                 std::abs(ref.b) + delta);
        if (weighted_floor(ref, n, delta + rounding) > Tl_) return true;
        if (attempt == 0 && drift > Tl_ / 16 && 32 * (ref.end - e) >= ref.end - s)
            line_reference(s, e, m, c);
        else
            break;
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
        if (cert(s, m))
            l = m;
        else
            below = m;
    }
    return s + l;
}

// The earliest prefix end e <= s + l at which K rows of s .. e - 1, in order, have residuals
// (about a reference) of alternating sign, each at least `floor` in magnitude and together
// passing `test`; kNone when there is none. The rows kept are, for each prefix, those that
// maximise the smallest magnitude, for both sign patterns.
template <int K, class Residual, class Test>
std::size_t Scanner::alternation(std::size_t s, std::size_t l, double floor, Residual residual, Test test) {
    struct Chain {
        double value[K];
        std::size_t rows[K][K];
    };
    Chain chains[2];
    for (Chain& c : chains)
        for (int k = 0; k < K; ++k) c.value[k] = -kInf;
    for (std::size_t i = s; i < s + l; ++i) {
        const double r = residual(p_[i]);
        for (int pattern = 0; pattern < 2; ++pattern) {
            Chain& c = chains[pattern];
            bool full = false;
            for (int k = K - 1; k >= 0; --k) {
                const double v = ((k + pattern) % 2 == 0) ? r : -r;
                double cand = v;
                if (k > 0) {
                    if (c.value[k - 1] == -kInf) continue;
                    cand = std::min(c.value[k - 1], v);
                }
                if (!(cand > c.value[k])) continue;
                c.value[k] = cand;
                for (int j = 0; j < k; ++j) c.rows[k][j] = c.rows[k - 1][j];
                c.rows[k][k] = i;
                if (k == K - 1) full = true;
            }
            if (full && c.value[K - 1] >= floor && test(c.rows[K - 1])) return i + 1;
        }
    }
    return kNone;
}

std::size_t Scanner::alternation_rows(std::size_t s, std::size_t limit) const {
    const std::size_t avail = std::min(N_, limit) - s;
    return std::min(avail, std::max<std::size_t>(kAlternationRows, avail / 8));
}

std::size_t Scanner::line_alternation_cut(std::size_t s, std::size_t limit) {
    const std::size_t avail = alternation_rows(s, limit);
    if (avail < 3) return N_ + 1;
    for (std::size_t l = std::min<std::size_t>(16, avail);; l = std::min(2 * l, avail)) {
        count_work(8 * l);
        LineFit ref = fit_line(p_.sub(s, l));
        if (std::isfinite(ref.m) && std::isfinite(ref.c)) {
            auto residual = [&ref](const Point& q) { return q.y - (ref.m * q.x + ref.c); };
            auto test = [this](const std::size_t* rows) {
                const Point* r3[3] = {&p_[rows[0]], &p_[rows[1]], &p_[rows[2]]};
                return line_gap(*r3[0], *r3[1], *r3[2]) > line_reach(r3, 3, Tl_);
            };
            std::size_t e = alternation<3>(s, l, 2 * Tl_, residual, test);
            if (e != kNone) return e;
        }
        if (l == avail) return N_ + 1;
    }
}

std::size_t Scanner::circle_alternation_cut(std::size_t s, std::size_t limit) {
    const std::size_t avail = alternation_rows(s, limit);
    if (avail < 4) return N_ + 1;
    for (std::size_t l = std::min<std::size_t>(16, avail);; l = std::min(2 * l, avail)) {
        count_work(10 * l);
        CircleFit ref = fit_circle(p_.sub(s, l));
        if (std::isfinite(ref.xc) && std::isfinite(ref.yc) && std::isfinite(ref.r)) {
            auto residual = [&ref](const Point& q) { return hyp(q.x - ref.xc, q.y - ref.yc) - ref.r; };
            auto test = [this](const std::size_t* rows) {
                // Pin the circle down with the widest triangle, judge the remaining row.
                static const int triangles[2][4] = {{0, 1, 3, 2}, {0, 2, 3, 1}};
                for (const auto& t : triangles) {
                    const Point &a = p_[rows[t[0]]], &b = p_[rows[t[1]]], &c = p_[rows[t[2]]];
                    double cx, cy;
                    Reach reach;
                    if (circumcentre(a, b, c, cx, cy) && circle_reach(a, b, c, cx, cy, Tc_, reach) &&
                        circle_excluded(a, b, c, p_[rows[t[3]]], reach))
                        return true;
                }
                return false;
            };
            std::size_t e = alternation<4>(s, l, 2 * Tc_, residual, test);
            if (e != kNone) return e;
        }
        if (l == avail) return N_ + 1;
    }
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
            // Clean paths settle within a few refits; (7) and (8) come in on long stretches and
            // once the refits have cost that many rows. (8) waits for an exact refit from this
            // start to fail: on clean paths the first candidate past (9) is nearly always the one
            // taken, and (8)'s reference would cost a pass over the stretch for nothing.
            std::size_t spent = top - s;
            bool thorough = false, refit_failed = false;
            for (std::size_t e = top; e >= s + 3; --e) {
                count_work(16);
                const std::size_t n = e - s;
                if (!thorough && screens_ && spent >= thorough_rows_) {
                    thorough = true;
                    cut_l = std::min(cut_l, line_alternation_cut(s, std::min(cut_l, e + 1)));
                    cut_c = std::min(cut_c, circle_alternation_cut(s, std::min(cut_c, e + 1)));
                }
                if (n >= kMinLineRows && e < cut_l &&
                    !(screens_ && (line_rejects(s, e) || (thorough && line_lsq_rejects(s, e))))) {
                    spent += n;
                    if (line_exact(s, e)) {
                        runs.push_back(StraightPiece{s, e - 1});
                        s = e - 1;
                        taken = true;
                        break;
                    }
                }
                if (e < cut_c && !(screens_ && circle_rejects(s, e))) {
                    spent += n;
                    if (screens_ &&
                        (circle_fit_rejects(s, e) || (thorough && refit_failed && circle_lsq_rejects(s, e))))
                        continue;
                    CircleFit f;
                    refit_failed = true;  // unless taken just below
                    if (circle_exact(s, e, f)) {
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

ArcScan scan_arcs(PointSpan points, double max_error, std::size_t thorough_rows) {
    return Scanner(points, max_error, thorough_rows).run();
}

}  // namespace camcore
