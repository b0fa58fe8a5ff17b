// The arc scan's fitted-residual screen, (9) of arc_scan_detail.hpp: from the tracked fit of a
// candidate, a bound on how far the exact fit's algebraic residuals lie from its own, and from
// that lower bounds on the largest and the mean deviation the exact test computes, and on the sweep.
#include <algorithm>
#include <cmath>

#include "arc_scan_detail.hpp"
#include "camcore/arc_scan.hpp"
#include "camcore/numeric.hpp"

namespace camcore::arc_scan {

namespace {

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

}  // namespace

// ---------------------------------------------------------------- the tracked fit, bounded

// The fast fit x about the origin row O = row s, the inverse of its factor, and bounds on the
// magnitudes of the same parameters about (0, 0) (rounding included).
struct FastFit {
    double x[3];
    double Ri[3][3];
    double x0, y0;
    double xa[3];
};

// Backward errors of the two solves: columnwise (the fast one's with the design's rounding), and
// normwise (the exact fit's SVD, the fast back substitution).
struct BackwardErrors {
    double ge, gf;
    double ne, nf;
};

// Designs: A' about O (tracked; the exact factor of A' + dA'), A = A' Ti about (0, 0) (what the
// exact fit solves), Ti = [[1, 0, 0], [0, 1, 0], [2 x0, 2 y0, 1]] acting on columns. Column
// norms of each as factored (shifted_norms for A', origin_norms for A), and bounds on the exact
// ones (the _up ones).
struct DesignNorms {
    double shifted_norms[3], shifted_norms_up[3], origin_norms[3], origin_norms_up[3];
    double dAf_a;   // |dA' Ti D|_F, D = diag(1 / origin_norms)
    double Ff, Fa;  // norms of shifted_norms_up, origin_norms_up
};

// Smallest singular values of the column-scaled designs, less the part dA' may take, and |dA D|_F
// for each solve's perturbation.
struct Conditioning {
    double Ri_up[3][3];  // elementwise bounds on |R^-1|
    double sig_f, sig_a;
    double eps_f, eps_a;
};

// Row i's algebraic residual differs between the fast fit and the exact fit's circle by at most
// sqrt(h_i) B + tau, h_i <= 1 its leverage, bounded by lev_scale |R^-T a_i|.
struct ResidualGap {
    double gamma;  // relative rounding of a sum over the rows
    double B, tau;
    double lev_scale;
};

// How a row's algebraic residual bounds its deviation from below, when every row lies within E of
// the exact circle: over den, less `rounding` for the computed deviation.
struct DeviationScale {
    double den, rounding;
};

// What (9) knows of a candidate's tracked fit once it is bounded.
struct FitBounds {
    FastFit fit;
    Conditioning cond;
    ResidualGap gap;
    double dc;  // the exact fit's centre lies within dc of this fit's
    DeviationScale scale;
};

// The largest deviation's lower bound, and whether one row already contradicts the acceptance.
struct LargestDeviation {
    bool contradicts;
    double lower;
};

namespace {

bool fast_fit(const FitTrack<3>::State& st, const Point& origin, FastFit& f) {
    const double (&R)[3][3] = st.R;
    double (&x)[3] = f.x;
    double (&Ri)[3][3] = f.Ri;
    for (auto& row : Ri)
        for (double& v : row) v = 0;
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
    const double x0 = origin.x, y0 = origin.y, o2 = x0 * x0 + y0 * y0;
    f.x0 = x0;
    f.y0 = y0;
    const double k_abs = x[2] - 2 * x[0] * x0 - 2 * x[1] * y0 - o2;
    f.xa[0] = std::abs(x[0] + x0) * (1 + kU) + kU * (std::abs(x[0]) + std::abs(x0));
    f.xa[1] = std::abs(x[1] + y0) * (1 + kU) + kU * (std::abs(x[1]) + std::abs(y0));
    f.xa[2] = std::abs(k_abs) + 8 * kU * (std::abs(x[2]) + 2 * std::abs(x[0] * x0) + 2 * std::abs(x[1] * y0) + o2);
    return true;
}

BackwardErrors backward_errors(double cn) {
    const double ge = cn / (1 - cn), gf = ge + 6 * kU;
    return BackwardErrors{ge, gf, 64 * kU, 8 * kU};
}

DesignNorms design_norms(const double (&R)[3][3], const FastFit& f, const BackwardErrors& be) {
    DesignNorms d;
    const double Ti[3][3] = {{1, 0, 0}, {0, 1, 0}, {2 * f.x0, 2 * f.y0, 1}};
    for (int j = 0; j < 3; ++j) {
        double sf = 0, a = 0, a_abs = 0;
        for (int i = 0; i < 3; ++i) {
            sf += R[i][j] * R[i][j];
            double t = 0, t_abs = 0;
            for (int k = i; k < 3; ++k) {
                t += R[i][k] * Ti[k][j];
                t_abs += std::abs(R[i][k] * Ti[k][j]);
            }
            a += t * t;
            a_abs += t_abs * t_abs;
        }
        d.shifted_norms[j] = std::sqrt(sf) * (1 + 4 * kU);
        d.shifted_norms_up[j] = d.shifted_norms[j] / (1 - be.gf);
        d.origin_norms[j] = (std::sqrt(a) + 4 * kU * std::sqrt(a_abs)) * (1 + 4 * kU);
    }
    d.dAf_a = 0;
    for (int j = 0; j < 3; ++j) {
        double up = 0;
        for (int k = 0; k < 3; ++k) up += std::abs(Ti[k][j]) * d.shifted_norms_up[k];
        d.origin_norms_up[j] = d.origin_norms[j] + be.gf * up;
        d.dAf_a += (be.gf * up / d.origin_norms[j]) * (be.gf * up / d.origin_norms[j]);
    }
    d.Ff = norm3(d.shifted_norms_up);
    d.Fa = norm3(d.origin_norms_up);
    return d;
}

// Elementwise bounds on |T R^-1| (T = Ti^-1) from those on |R^-1|.
void shifted_inverse_bounds(const FastFit& f, const double (&Ri_up)[3][3], double (&TRi_up)[3][3]) {
    const double (&Ri)[3][3] = f.Ri;
    const double x0 = f.x0, y0 = f.y0;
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
}

// (R D')^-1 = diag(shifted_norms) R^-1 and (R Ti D)^-1 = diag(origin_norms) T R^-1; false where
// the designs are too ill-conditioned to be bounded, or the exact fit's cut-off could drop a
// singular value.
bool conditioning(const double (&R)[3][3], const FastFit& f, const DesignNorms& d, const BackwardErrors& be,
                  std::size_t n, Conditioning& c) {
    double TRi_up[3][3];
    if (!inverse_bounds(R, f.Ri, c.Ri_up)) return false;
    shifted_inverse_bounds(f, c.Ri_up, TRi_up);
    c.sig_f = 1 / row_scaled_norm(c.Ri_up, d.shifted_norms) - std::sqrt(3.0) * be.gf / (1 - be.gf);
    c.sig_a = 1 / row_scaled_norm(TRi_up, d.origin_norms) - std::sqrt(d.dAf_a);
    double ratio_a = 0;
    for (int j = 0; j < 3; ++j) ratio_a = std::max(ratio_a, d.origin_norms_up[j] / d.origin_norms[j]);
    const double shifted_min = std::min({d.shifted_norms[0], d.shifted_norms[1], d.shifted_norms[2]}),
                 origin_min = std::min({d.origin_norms[0], d.origin_norms[1], d.origin_norms[2]});
    c.eps_f = std::sqrt(3.0) * (be.gf / (1 - be.gf) + be.nf * d.Ff / shifted_min);
    c.eps_a = std::sqrt(3.0) * (be.ge * ratio_a + be.ne * d.Fa / origin_min);
    if (!(c.sig_f > 2 * c.eps_f && c.sig_a > 2 * c.eps_a)) return false;
    // The exact fit's pseudo-inverse keeps every singular value: the smallest stays above the cut.
    const double rcond = 2 * kU * static_cast<double>(std::max<std::size_t>(n, 3));
    return c.sig_a * origin_min - (be.ge + be.ne) * d.Fa > 2 * rcond * d.Fa * (1 + be.ge + be.ne);
}

// |A (solution - x*)| for both solves, x* the true least-squares solution. A solve is exact for
// its perturbed problem (A + dA, b + db), and then
//     A (solution - x*) = A (A^T A)^-1 dA^T r' + P_A (db - dA solution),
// r' that problem's residual. The fast one's is what the factorisation rotated out (rr); the exact
// one's is at most its residual at the fast solution. The exact solution's dA term is taken at x*
// (within beta_f / sig_a of x, scaled) plus dA (solution - x*).
ResidualGap residual_gap(const FitTrack<3>::State& st, double nn, const FastFit& f, const DesignNorms& d,
                         const Conditioning& c, const BackwardErrors& be) {
    const double gamma = 1.01 * (nn + 2) * kU;
    const double nb_f = std::sqrt(st.bb * (1 + gamma)) * (1 + 6 * kU);  // |b'|
    const double nb_a = std::sqrt(st.ba * (1 + gamma)) * (1 + 4 * kU);  // |b|
    const double res_f = std::sqrt(st.rr * (1 + 2 * gamma)) * (1 + 2 * kU);
    const double dAx_f = be.gf * (nb_f + dot_abs(f.x, d.shifted_norms_up)) + be.nf * d.Ff * norm3(f.x);
    const double beta_f = (c.eps_f * res_f / c.sig_f + dAx_f) * (1 + 1e-9);
    const double res_a = res_f + dAx_f + be.ge * (nb_a + dot_abs(f.xa, d.origin_norms_up)) + be.ne * d.Fa * norm3(f.xa);
    double xs[3];  // bounds on |x*| about (0, 0)
    for (int j = 0; j < 3; ++j) xs[j] = f.xa[j] + beta_f / (c.sig_a * d.origin_norms[j]) * (1 + 1e-9);
    const double dAx_a = be.ge * (nb_a + dot_abs(xs, d.origin_norms_up)) + be.ne * d.Fa * norm3(xs);
    const double beta_a = (c.eps_a * res_a / c.sig_a + dAx_a) / (1 - c.eps_a / c.sig_a) * (1 + 1e-9);
    // The exact fit's radius is rounded from k + xc^2 + yc^2, which moves its circle's constant
    // term by at most tau (the exact parameters bounded like x*).
    double xe[3];
    for (int j = 0; j < 3; ++j) xe[j] = xs[j] + beta_a / (c.sig_a * d.origin_norms[j]) * (1 + 1e-9);
    const double tau = 8 * kU * (xe[2] + xe[0] * xe[0] + xe[1] * xe[1]) * (1 + 1e-9);
    // With the factor of A' + dA', the leverage of A' is at most |R^-T a_i|^2 / (1 - |dA' D'| / sig_f)^2.
    const double B = (beta_a + beta_f) * (1 + 1e-9);
    const double lev_scale = (1 + 1e-9) / (1 - std::sqrt(3.0) * be.gf / (1 - be.gf) / c.sig_f);
    return ResidualGap{gamma, B, tau, lev_scale};
}

// The bound sqrt(h_i) B + tau of ResidualGap at row q.
double row_gap(const Point& q, const FastFit& f, const Conditioning& c, const ResidualGap& g) {
    const double a[3] = {2 * (q.x - f.x0), 2 * (q.y - f.y0), 1};
    double w2 = 0;
    for (int j = 0; j < 3; ++j) {
        double w = 0, err = 0;
        for (int k = 0; k <= j; ++k) {
            w += f.Ri[k][j] * a[k];
            err += (c.Ri_up[k][j] - std::abs(f.Ri[k][j]) + 4 * kU * std::abs(f.Ri[k][j])) * std::abs(a[k]) * (1 + kU);
        }
        w = std::abs(w) + err;
        w2 += w * w;
    }
    return std::min(1.0, std::sqrt(w2) * (1 + 4 * kU) * g.lev_scale) * g.B + g.tau;
}

// The difference of the two circle polynomials is affine in P, so B bounds it at three rows and
// the centres differ by at most the distance returned (infinite where no triangle pins it down).
double centre_shift(PointSpan p, std::size_t s, std::size_t e, const ResidualGap& g) {
    const std::size_t n = e - s;
    const std::size_t tri[2][3] = {{s, s + (n - 1) / 2, e - 1}, {s, s + (n - 1) / 3, s + 2 * (n - 1) / 3}};
    double dc = kInf;
    for (const auto& t : tri) {
        const Point &pa = p[t[0]], &pb = p[t[1]], &pc = p[t[2]];
        const double m11 = pb.x - pa.x, m12 = pb.y - pa.y, m21 = pc.x - pa.x, m22 = pc.y - pa.y;
        const double det_lo = std::abs(m11 * m22 - m12 * m21) - 8 * kU * (std::abs(m11 * m22) + std::abs(m12 * m21));
        if (det_lo > 0)
            dc = std::min(dc,
                          std::sqrt(2.0) * (g.B + g.tau) * hyp(hyp(m11, m12), hyp(m21, m22)) * (1 + 8 * kU) / det_lo);
    }
    return dc;
}

// Suppose every computed deviation of the exact test is within 2T. Then every row lies truly
// within E of the exact circle (centre c, radius r): r <= |O - c| + E <= r_hi, and each row's
// distance from c plus r is at most 2 r + E, so its deviation is at least its algebraic residual
// over den.
DeviationScale deviation_scale(double T, const FastFit& f, double dc) {
    const double centre_gap = hyp(f.x[0], f.x[1]) * (1 + 4 * kU) + dc;
    const double E = (2 * T * (1 + 4 * kU) + 4 * kU * centre_gap) / (1 - 12 * kU) * (1 + kU);
    const double r_hi = centre_gap + E;
    const double den = (2 * r_hi + E) * (1 + 4 * kU);
    const double dev_rounding = 4 * kU * (r_hi + 2 * E);  // computed deviations against exact ones
    return DeviationScale{den, dev_rounding};
}

// The lower bound on the deviation the exact test computes at row q, from its algebraic residual.
double deviation_floor(const Point& q, const FitBounds& b) {
    double mag;
    const double r = std::abs(algebraic_residual(q, b.fit.x0, b.fit.y0, b.fit.x, mag));
    const double gap = row_gap(q, b.fit, b.cond, b.gap);
    const double num = r - 10 * kU * mag - gap - 4 * kU * (r + gap);
    return num / b.scale.den * (1 - 2 * kU) - b.scale.rounding;
}

// A lower bound on the exact test's weighted error, from the mean deviation's and the largest
// deviation's, and how far the fit has drifted from the reference's parameters.
struct MeanFloor {
    double floor;
    double drift;
};

}  // namespace

void CircleScreens::residual_reference(std::size_t s, std::size_t e, const double* p) {
    const std::size_t n = e - s;
    ctx_.count_work(6 * n);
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
    const double x0 = ctx_.p[s].x, y0 = ctx_.p[s].y;
    double top = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& q = ctx_.p[s + i];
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

bool CircleScreens::bound_fit(std::size_t s, std::size_t e, FitBounds& b) {
    const std::size_t n = e - s;
    const double nn = static_cast<double>(n);
    const double cn = 16.0 * 3 * nn * kU;
    if (!(cn < 0.01)) return false;
    track_.ensure(ctx_, s, e);
    const FitTrack<3>::State& st = track_.state(n);
    if (!fast_fit(st, ctx_.p[s], b.fit)) return false;
    const BackwardErrors be = backward_errors(cn);
    const DesignNorms norms = design_norms(st.R, b.fit, be);
    if (!conditioning(st.R, b.fit, norms, be, n, b.cond)) return false;
    b.gap = residual_gap(st, nn, b.fit, norms, b.cond, be);
    if (!std::isfinite(b.gap.B + b.gap.tau)) return false;
    b.dc = centre_shift(ctx_.p, s, e, b.gap);
    b.scale = deviation_scale(ctx_.Tc, b.fit, b.dc);
    return std::isfinite(b.scale.den + b.scale.rounding);
}

// Largest deviation: single rows, each a lower bound on what the exact test computes there (the
// last probe is the reference's largest residual, drawn only when needed).
LargestDeviation CircleScreens::largest_deviation(std::size_t s, std::size_t e, const FitBounds& b) {
    double dev_lo = 0;
    std::size_t probes[4] = {ctx_.hot_circle, e - 1, s, kNone};
    for (int k = 0; k < 4; ++k) {
        if (k == 3) {
            if (residual_ref_.start != s || residual_ref_.end < e) residual_reference(s, e, b.fit.x);
            probes[3] = residual_ref_.top[e - s];
        }
        const std::size_t j = probes[k];
        if (j == kNone || j < s || j >= e) continue;
        const double d = deviation_floor(ctx_.p[j], b);
        if (d > ctx_.lim_c) {  // contradicts the supposition: the exact test exits on some row
            ctx_.hot_circle = j;
            return LargestDeviation{true, d};
        }
        dev_lo = std::max(dev_lo, d);
    }
    return LargestDeviation{false, dev_lo};
}

namespace {

// Mean deviation: for the reference's parameters p and the signs of its residuals,
// sum |rho_i(x)| >= sum sign_i rho_i(x) = sum |rho_i(p)| - (sum sign_i a_i) . (x - p), and the
// exact fit's residuals lie within B sqrt(h_i) of these (sum of sqrt(h_i) <= sqrt(3 n)).
MeanFloor mean_floor(const ResidualReference& ref, std::size_t n, const FitBounds& b, double dev_lo) {
    const double nn = static_cast<double>(n), gamma = b.gap.gamma;
    const double* x = b.fit.x;
    const double d0 = x[0] - ref.p[0], d1 = x[1] - ref.p[1], d2 = x[2] - ref.p[2];
    const double t0 = ref.su[n] * d0, t1 = ref.sv[n] * d1, t2 = ref.sn[n] * d2;
    const double shift = (std::abs(t0 + t1 + t2) + 4 * kU * (std::abs(t0) + std::abs(t1) + std::abs(t2)) +
                          gamma * (ref.au[n] * std::abs(d0) + ref.av[n] * std::abs(d1))) *
                         (1 + 2 * kU);
    const double abs_lo = ref.abs[n] / (1 + gamma) - 10 * kU * ref.mag[n] * (1 + gamma);
    const double loss = shift + (b.gap.B * std::sqrt(3 * nn) + b.gap.tau * nn) * (1 + kU);
    const double sum_lo = abs_lo - loss - 4 * kU * (std::abs(abs_lo) + loss);
    const double dev_sum = sum_lo / b.scale.den * (1 - 2 * kU) - nn * b.scale.rounding;
    // The exact test's mean (a pairwise sum over n) and its weighted error, rounded down.
    const double mean_lo = dev_sum > 0 ? dev_sum * (1 - gamma) / nn * (1 - kU) : 0.0;
    const double floor = (0.5 * mean_lo + 0.5 * dev_lo) * (1 - 2 * kU);
    const double drift = ref.au[n] * std::abs(d0) + ref.av[n] * std::abs(d1) + nn * std::abs(d2);
    return MeanFloor{floor, drift};
}

}  // namespace

bool CircleScreens::mean_rejects(std::size_t s, std::size_t e, const FitBounds& b, double dev_lo) {
    const std::size_t n = e - s;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const MeanFloor m = mean_floor(residual_ref_, n, b, dev_lo);
        if (m.floor > ctx_.Tc) return true;
        // A reference drawn for a longer stretch loses where residuals change sign, at most twice
        // their drift; redrawn here when that could matter.
        if (attempt > 0 || residual_ref_.end == e ||
            !(m.floor + m.drift / (b.scale.den * static_cast<double>(n)) > ctx_.Tc))
            break;
        residual_reference(s, e, b.fit.x);
    }
    return false;
}

// Sweep: the exact fit's centre lies within dc of this fit's. The winding sums are redrawn about
// this centre when the sweep could exceed the limit but the disc about their own centre is too
// wide to tell.
bool CircleScreens::fitted_sweep_rejects(std::size_t s, std::size_t e, const FitBounds& b) {
    if (!may_turn_far(s, e)) return false;
    const std::size_t segments = e - s - 1;
    const double cx = b.fit.x0 + b.fit.x[0], cy = b.fit.y0 + b.fit.x[1];
    const double delta = b.dc + 4 * kU * (std::abs(cx) + std::abs(cy));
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

bool CircleScreens::fit_rejects(std::size_t s, std::size_t e) {
    if (e - s < kFitScreenRows || !std::isfinite(ctx_.lim_c)) return false;
    FitBounds b;
    if (!bound_fit(s, e, b)) return false;
    const LargestDeviation largest = largest_deviation(s, e, b);
    if (largest.contradicts) return true;
    return mean_rejects(s, e, b, largest.lower) || fitted_sweep_rejects(s, e, b);
}

}  // namespace camcore::arc_scan
