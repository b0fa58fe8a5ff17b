// Closed-curve fits: x(t) and y(t) as Fourier series of rising order, or as polynomials, and the
// deviation measures that decide where the order stops. Computed in numpy's order of operations
// (Horner from zero as polyval, pairwise means), so the decisions come out as numpy's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "camcore/fit.hpp"

namespace camcore {

// ---------------------------------------------------------------- orders and tables

// The orders a fit tries on n points: `first`, first + 1, ... up to one order per
// `points_per_order` points, and never beyond `cap`.
struct OrderLimits {
    std::size_t first;
    std::size_t points_per_order;
    std::size_t cap;

    // The highest order tried on n points; below `first` when n gives none.
    std::size_t last(std::size_t n) const { return std::min(n / points_per_order, cap); }
    // The fewest points that give the first order.
    std::size_t fewest_points() const { return first * points_per_order; }
};

// Fourier series: 1 to min(n / 4, 20) harmonics. Polynomials: degree 2 to min(n / 3, 30).
inline constexpr OrderLimits kFourierOrders{1, 4, 20};
inline constexpr OrderLimits kPolynomialOrders{2, 3, 30};

// A row-major table of doubles read in place: `rows` rows of `cols` values, each row `stride`
// values after the one before (stride >= cols).
struct TableView {
    const double* data;
    std::size_t rows;
    std::size_t cols;
    std::size_t stride;

    double operator()(std::size_t i, std::size_t j) const { return data[i * stride + j]; }
};

// The Fourier basis of m parameter values with K harmonics, written row-major to out
// (m x (2K + 1)): column 0 is 1, column 2k - 1 is cos(k t) and column 2k is sin(k t).
void fourier_basis(const double* t, std::size_t m, std::size_t harmonics, double* out);

// A basis table times one coefficient per column (numpy's `A @ c`), summed along each row from
// the first column on; row i's value goes to out[i * stride].
void basis_times_coefficients(TableView basis, const double* coeffs, double* out, std::ptrdiff_t stride);

// numpy's polyval of the coefficients c[0 .. n) (highest power first) at t: Horner from zero.
inline double polyval(const double* c, std::size_t n, std::ptrdiff_t stride, double t) {
    double y = 0.0;
    for (std::size_t i = 0; i < n; ++i) y = y * t + c[static_cast<std::ptrdiff_t>(i) * stride];
    return y;
}

// ---------------------------------------------------------------- fits

// One fit of both coordinates: the coefficients of x(t) and y(t) (in basis-column order for a
// Fourier series, highest power first for a polynomial) and the deviations of the fitted points.
struct CurveFit {
    std::vector<double> coeffs_x, coeffs_y;
    Deviation deviation;
};

// Fourier fits of one point run at any number of harmonics up to the basis's, from one
// factorisation of the basis: K harmonics use its first 2K + 1 columns.
class FourierSeriesFit {
public:
    // `basis` holds one row per point; x and y are the points' coordinates (kept by reference).
    FourierSeriesFit(TableView basis, const std::vector<double>& x, const std::vector<double>& y);
    ~FourierSeriesFit();
    FourierSeriesFit(const FourierSeriesFit&) = delete;
    FourierSeriesFit& operator=(const FourierSeriesFit&) = delete;

    // The least-squares coefficients with K harmonics and the deviations of the fitted points.
    // A Value error when the basis has fewer than 2K + 1 columns; a LinAlg error when those
    // columns hold a non-finite entry.
    CurveFit fit(std::size_t harmonics) const;

private:
    struct Solver;
    std::unique_ptr<const Solver> solver_;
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
    // The polynomial's coefficients, highest power first, from the degree + 1 values that solve
    // the scaled matrix of `degree`: each divided by its column's scale, as polyfit unscales them.
    std::vector<double> unscaled(std::size_t degree, const double* solution) const;

private:
    std::size_t n_;
    std::vector<double> powers_;  // power k at powers_[k n ..)
    std::vector<double> scales_;
};

// The deviations of the polynomials with coefficients `coeffs_x` and `coeffs_y` (highest power
// first) evaluated at t from the points (x, y).
Deviation polynomial_deviation(const std::vector<double>& coeffs_x, const std::vector<double>& coeffs_y,
                               const std::vector<double>& t, const std::vector<double>& x,
                               const std::vector<double>& y);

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

// raise_order over the orders `limits` gives for n points.
template <class Fit, class FitAt, class Meets>
std::optional<OrderChoice<Fit>> raise_order(const OrderLimits& limits, std::size_t n, FitAt&& fit_at, Meets&& meets) {
    return raise_order<Fit>(limits.first, limits.last(n), std::forward<FitAt>(fit_at), std::forward<Meets>(meets));
}

}  // namespace camcore
