// Closed-curve fits: x(t) and y(t) as Fourier series of rising order, or as polynomials, and the
// deviation measures that decide where the order stops. Computed in numpy's order of operations
// (Horner from zero as polyval, pairwise means), so the decisions come out as numpy's.
#pragma once

#include <Eigen/Core>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "camcore/fit.hpp"

namespace camcore {

// The Fourier basis of m parameter values with K harmonics, written row-major to out
// (m x (2K + 1)): column 0 is 1, column 2k - 1 is cos(k t) and column 2k is sin(k t).
void fourier_basis(const double* t, std::size_t m, std::size_t harmonics, double* out);

// numpy's polyval of the coefficients c[0 .. n) (highest power first) at t: Horner from zero.
inline double polyval(const double* c, std::size_t n, std::ptrdiff_t stride, double t) {
    double y = 0.0;
    for (std::size_t i = 0; i < n; ++i) y = y * t + c[static_cast<std::ptrdiff_t>(i) * stride];
    return y;
}

// Mean and maximum of the distances sqrt((x - fx)^2 + (y - fy)^2) between the points and the
// fitted points of the same rows (the n x 2 `fitted`).
Deviation fit_deviation(const std::vector<double>& x, const std::vector<double>& y, const Eigen::MatrixXd& fitted);

struct SeriesFit {
    Eigen::MatrixXd coeffs;  // one column for x, one for y
    Deviation deviation;
};

// Fourier fits of one point run at any number of harmonics up to the basis's, from one
// factorisation of the basis: K harmonics use its first 2K + 1 columns.
class FourierSeriesFit {
public:
    FourierSeriesFit(const Eigen::MatrixXd& basis, const std::vector<double>& x, const std::vector<double>& y);

    // The least-squares coefficients with K harmonics and the deviations of the fitted points.
    // A LinAlg error when those columns of the basis hold a non-finite entry.
    SeriesFit fit(std::size_t harmonics) const;

private:
    const Eigen::MatrixXd& basis_;
    const std::vector<double>& x_;
    const std::vector<double>& y_;
    LeadingLeastSquares solver_;
};

// The scaled design matrices of numpy's polyfit over t for every degree up to `max_degree`,
// value for value as polyfit makes them: the powers t^k by repeated multiplication (as vander
// makes them), each column divided by its scale sqrt(sum of its squares), the squares summed
// down the column from the first row on (as numpy sums a column of a row-major table).
class PolyfitDesign {
public:
    PolyfitDesign(const std::vector<double>& t, std::size_t max_degree);

    // The n x (degree + 1) matrix of degree `degree`, row-major, highest power first.
    void write(std::size_t degree, double* out) const;
    // The scale of the column of power k.
    double scale(std::size_t power) const { return scales_[power]; }

private:
    std::size_t n_;
    std::vector<double> powers_;  // power k at powers_[k n ..)
    std::vector<double> scales_;
};

// The deviations of the polynomials with coefficients `coeffs` ((d + 1) x 2, highest power
// first) evaluated at t from the points.
Deviation polynomial_deviation(const Eigen::MatrixXd& coeffs, const std::vector<double>& t,
                               const std::vector<double>& x, const std::vector<double>& y);

// ---------------------------------------------------------------- the order of a fit

// The order a fit settles on, with its fit, and whether that fit met the caller's bound.
template <class Fit>
struct OrderChoice {
    Fit fit;
    std::size_t order;
    bool met;
};

// Raises the order of a fit from `first` to `last`: `fit_at(order)` fits at that order (an
// empty optional when the solver fails at that order only, which is skipped), and the first fit
// for which `meets(fit)` holds is taken. When none does, the fit of the highest order that could
// be fitted is kept, even when a lower one came closer. Empty when no order could be fitted.
template <class Fit, class FitAt, class Meets>
std::optional<OrderChoice<Fit>> raise_order(std::size_t first, std::size_t last, FitAt&& fit_at, Meets&& meets) {
    std::optional<OrderChoice<Fit>> kept;
    for (std::size_t order = first; order <= last; ++order) {
        std::optional<Fit> fit = fit_at(order);
        if (!fit) continue;
        const bool met = meets(*fit);
        kept = OrderChoice<Fit>{std::move(*fit), order, met};
        if (met) break;
    }
    return kept;
}

}  // namespace camcore
