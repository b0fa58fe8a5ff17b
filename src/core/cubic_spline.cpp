/*
 * Builds a not-a-knot cubic spline through at least four points and evaluates it. The constructor
 * solves once for the slopes at the knots and stores four coefficients per interval. evaluate runs
 * through the values with a moving interval hint, so ascending inputs cost a few comparisons each.
 */
#include "camcore/cubic_spline.hpp"

#include <algorithm>
#include <string>

#include "camcore/errors.hpp"

namespace camcore {

// Neighbouring knots with equal x give a dx of 0 and non-finite slopes.
CubicSpline::CubicSpline(const std::vector<double>& x, const std::vector<double>& y) : x_(x) {
    const std::size_t n = x.size();
    if (n < 4 || y.size() != n)
        raise(ErrorKind::Value,
              "a not-a-knot cubic spline needs at least 4 points with one value each, got " + std::to_string(n));
    std::vector<double> dx(n - 1), slope(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        dx[i] = x[i + 1] - x[i];
        slope[i] = (y[i + 1] - y[i]) / dx[i];
    }

    // The slopes m at the knots: the tridiagonal system of continuous second derivatives, with
    // the third derivative continuous across the second and the second-last knots (not-a-knot).
    std::vector<double> lower(n), diag(n), upper(n), rhs(n);
    // Row 0 couples m[0] and m[1], and row n - 1 couples m[n-2] and m[n-1]. The whole system stays
    // tridiagonal.
    const double d0 = x[2] - x[0];
    diag[0] = dx[1];
    upper[0] = d0;
    rhs[0] = ((dx[0] + 2 * d0) * dx[1] * slope[0] + dx[0] * dx[0] * slope[1]) / d0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        lower[i] = dx[i];
        diag[i] = 2 * (dx[i - 1] + dx[i]);
        upper[i] = dx[i - 1];
        rhs[i] = 3 * (dx[i] * slope[i - 1] + dx[i - 1] * slope[i]);
    }
    const double d1 = x[n - 1] - x[n - 3];
    lower[n - 1] = d1;
    diag[n - 1] = dx[n - 3];
    rhs[n - 1] = (dx[n - 2] * dx[n - 2] * slope[n - 3] + (2 * d1 + dx[n - 2]) * dx[n - 3] * slope[n - 2]) / d1;

    // Forward elimination and back substitution.
    std::vector<double> m(n);
    // Thomas elimination without pivoting: row 0 is normalised, and each later row subtracts the
    // one above. upper and rhs are overwritten in place.
    upper[0] /= diag[0];
    rhs[0] /= diag[0];
    for (std::size_t i = 1; i < n; ++i) {
        const double pivot = diag[i] - lower[i] * upper[i - 1];
        upper[i] /= pivot;
        rhs[i] = (rhs[i] - lower[i] * rhs[i - 1]) / pivot;
    }
    m[n - 1] = rhs[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) m[i] = rhs[i] - upper[i] * m[i + 1];

    // With c0 = y[i] and c1 = m[i], c2 and c3 are the Hermite cubic's terms. They give the value
    // y[i+1] and the slope m[i+1] at dx[i] past knot i.
    c0_.assign(y.begin(), y.end() - 1);
    c1_.assign(m.begin(), m.end() - 1);
    c2_.resize(n - 1);
    c3_.resize(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        c2_[i] = (3 * slope[i] - 2 * m[i] - m[i + 1]) / dx[i];
        c3_[i] = (m[i] + m[i + 1] - 2 * slope[i]) / (dx[i] * dx[i]);
    }
}

std::size_t CubicSpline::interval(double v, std::size_t hint) const {
    const std::size_t last = x_.size() - 2;  // the last piece
    std::size_t i = std::min(hint, last);
    // A few steps from the hint, else a binary search. A NaN stays where it is.
    for (int step = 0; step < 4; ++step) {
        if (i < last && v >= x_[i + 1])
            ++i;
        else if (i > 0 && v < x_[i])
            --i;
        else
            return i;
    }
    // Values below x[1] give piece 0, and values at or above x[last] give the last piece.
    if (!(v >= x_[1])) return 0;
    if (v >= x_[last]) return last;
    // With knots 0,1,2,3,4 (last 3) and v 2.5, upper_bound over {1,2} returns index 3, so the
    // answer is piece 2.
    return static_cast<std::size_t>(std::upper_bound(x_.begin() + 1, x_.begin() + last, v) - x_.begin()) - 1;
}

void CubicSpline::evaluate(const double* v, std::size_t n, double* out) const {
    // The hint carries from one value to the next.
    std::size_t hint = 0;
    for (std::size_t k = 0; k < n; ++k) {
        hint = interval(v[k], hint);
        out[k] = piece(v[k], hint);
    }
}

}  // namespace camcore
