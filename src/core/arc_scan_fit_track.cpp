// The least-squares fits of every prefix of a stretch that the arc scan's screens (8) and (9)
// bound the exact fits by (see arc_scan_detail.hpp).
#include <algorithm>
#include <cmath>

#include "arc_scan_detail.hpp"

namespace camcore::arc_scan {

template <int K>
void FitTrack<K>::build(PointSpan p, std::size_t s, std::size_t e_max) {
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

template <int K>
bool FitTrack<K>::solve(std::size_t n, Solution& out) const {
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

template <int K>
void FitTrack<K>::design(const Point& q, double* a, double& beta) const {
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
template <int K>
void FitTrack<K>::to_absolute(const double* x, double* xa) const {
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
template <int K>
void FitTrack<K>::transform(double (&M)[K][K], double (&Mi)[K][K]) const {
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
template <int K>
bool FitTrack<K>::perturbation(const double (&F)[K][K], const double (&Fi)[K][K], const double* x, double r,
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

template class FitTrack<2>;
template class FitTrack<3>;

}  // namespace camcore::arc_scan
