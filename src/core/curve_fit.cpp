#include "camcore/curve_fit.hpp"

#include <cmath>

#include "camcore/errors.hpp"

namespace camcore {

namespace {

Eigen::MatrixXd xy_matrix(const std::vector<double>& x, const std::vector<double>& y) {
    Eigen::MatrixXd b(static_cast<Eigen::Index>(x.size()), 2);
    for (std::size_t i = 0; i < x.size(); ++i) {
        b(static_cast<Eigen::Index>(i), 0) = x[i];
        b(static_cast<Eigen::Index>(i), 1) = y[i];
    }
    return b;
}

}  // namespace

void fourier_basis(const double* t, std::size_t m, std::size_t harmonics, double* out) {
    const std::size_t width = 2 * harmonics + 1;
    for (std::size_t i = 0; i < m; ++i) {
        double* row = out + i * width;
        row[0] = 1.0;
        for (std::size_t k = 1; k <= harmonics; ++k) {
            const double kt = static_cast<double>(k) * t[i];
            row[2 * k - 1] = std::cos(kt);
            row[2 * k] = std::sin(kt);
        }
    }
}

Deviation fit_deviation(const std::vector<double>& x, const std::vector<double>& y, const Eigen::MatrixXd& fitted) {
    const std::size_t n = x.size();
    std::vector<double> e(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double dx = x[i] - fitted(static_cast<Eigen::Index>(i), 0);
        const double dy = y[i] - fitted(static_cast<Eigen::Index>(i), 1);
        e[i] = std::sqrt(dx * dx + dy * dy);
    }
    return mean_and_max(e.data(), n);
}

FourierSeriesFit::FourierSeriesFit(const Eigen::MatrixXd& basis, const std::vector<double>& x,
                                   const std::vector<double>& y)
    : basis_(basis), x_(x), y_(y), solver_(basis, xy_matrix(x, y)) {}

SeriesFit FourierSeriesFit::fit(std::size_t harmonics) const {
    const auto p = static_cast<Eigen::Index>(2 * harmonics + 1);
    if (p > basis_.cols()) raise(ErrorKind::Value, "the basis has too few columns for this order");
    SeriesFit f;
    f.coeffs = solver_.solve(p);
    const Eigen::MatrixXd fitted = basis_.leftCols(p) * f.coeffs;
    f.deviation = fit_deviation(x_, y_, fitted);
    return f;
}

PolyfitDesign::PolyfitDesign(const std::vector<double>& t, std::size_t max_degree)
    : n_(t.size()), powers_(t.size() * (max_degree + 1)), scales_(max_degree + 1) {
    for (std::size_t i = 0; i < n_; ++i) powers_[i] = 1.0;
    for (std::size_t k = 1; k <= max_degree; ++k)
        for (std::size_t i = 0; i < n_; ++i) powers_[k * n_ + i] = powers_[(k - 1) * n_ + i] * t[i];
    for (std::size_t k = 0; k <= max_degree; ++k) {
        const double* p = powers_.data() + k * n_;
        double sum = n_ > 0 ? p[0] * p[0] : 0.0;
        for (std::size_t i = 1; i < n_; ++i) sum += p[i] * p[i];
        scales_[k] = std::sqrt(sum);
    }
}

void PolyfitDesign::write(std::size_t degree, double* out) const {
    const std::size_t width = degree + 1;
    for (std::size_t j = 0; j < width; ++j) {
        const std::size_t power = degree - j;
        const double* p = powers_.data() + power * n_;
        for (std::size_t i = 0; i < n_; ++i) out[i * width + j] = p[i] / scales_[power];
    }
}

Deviation polynomial_deviation(const Eigen::MatrixXd& coeffs, const std::vector<double>& t,
                               const std::vector<double>& x, const std::vector<double>& y) {
    const auto terms = static_cast<std::size_t>(coeffs.rows());
    Eigen::MatrixXd fitted(static_cast<Eigen::Index>(t.size()), 2);
    for (Eigen::Index j = 0; j < 2; ++j)
        for (std::size_t i = 0; i < t.size(); ++i)
            fitted(static_cast<Eigen::Index>(i), j) = polyval(coeffs.col(j).data(), terms, 1, t[i]);
    return fit_deviation(x, y, fitted);
}

}  // namespace camcore
