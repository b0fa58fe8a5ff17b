/*
 * Fits x,y points by least squares, as a Fourier series of a chosen harmonic count or through a
 * scaled polynomial design. Each fit is measured by the mean and largest point distance.
 * FourierSeriesFit builds one LeadingLeastSquares over the full basis at construction, and every
 * fit() call reuses it for its leading columns. PolyfitDesign stores the powers of t column by
 * column together with their norms. write() emits the scaled design, and unscaled() undoes the
 * scaling on a solved vector.
 */
#include "camcore/curve_fit.hpp"

#include <Eigen/Core>

#include <cmath>

#include "camcore/errors.hpp"
#include "least_squares.hpp"

namespace camcore {

namespace {

using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Builds the n x 2 right-hand side: column 0 holds x and column 1 holds y. y must be at least as
// long as x.
Eigen::MatrixXd xy_matrix(const std::vector<double>& x, const std::vector<double>& y) {
    Eigen::MatrixXd b(static_cast<Eigen::Index>(x.size()), 2);
    for (std::size_t i = 0; i < x.size(); ++i) {
        b(static_cast<Eigen::Index>(i), 0) = x[i];
        b(static_cast<Eigen::Index>(i), 1) = y[i];
    }
    return b;
}

// The table's values as a matrix (column-major, as the solver takes it).
Eigen::MatrixXd matrix_of(TableView t) {
    using Strided = Eigen::Map<const RowMajor, 0, Eigen::OuterStride<>>;
    const auto rows = static_cast<Eigen::Index>(t.rows), cols = static_cast<Eigen::Index>(t.cols);
    // The Map reads the row-major strided data in place; returning it as a MatrixXd copies it into
    // column-major storage.
    return Strided(t.data, rows, cols, Eigen::OuterStride<>(static_cast<Eigen::Index>(t.stride)));
}

std::vector<double> column_of(const Eigen::MatrixXd& m, Eigen::Index j) {
    // A MatrixXd column is contiguous, so its rows copy straight into the vector.
    return std::vector<double>(m.col(j).data(), m.col(j).data() + m.rows());
}

// Mean and maximum of the distances sqrt((x - fx)^2 + (y - fy)^2) between the points and the
// fitted points of the same rows (the n x 2 `fitted`).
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

}  // namespace

void fourier_basis(const double* t, std::size_t m, std::size_t harmonics, double* out) {
    // Each row reads 1, cos t, sin t, cos 2t, sin 2t, and so on. With harmonics 2 that is 5
    // columns.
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

// out is written at i * stride, so a stride of 2 fills one column of interleaved x,y pairs.
void basis_times_coefficients(TableView basis, const double* coeffs, double* out, std::ptrdiff_t stride) {
    for (std::size_t i = 0; i < basis.rows; ++i) {
        const double* row = basis.data + i * basis.stride;
        double sum = 0.0;
        for (std::size_t j = 0; j < basis.cols; ++j) sum += row[j] * coeffs[j];
        out[static_cast<std::ptrdiff_t>(i) * stride] = sum;
    }
}

struct FourierSeriesFit::Solver {
    Eigen::MatrixXd basis;
    // These are references, so the vectors passed in must outlive the fit object.
    const std::vector<double>& x;
    const std::vector<double>& y;
    // Declared after basis, so basis is already filled when leading is built from it; moving this
    // member above basis would break that.
    LeadingLeastSquares leading;

    Solver(TableView t, const std::vector<double>& x_values, const std::vector<double>& y_values)
        : basis(matrix_of(t)), x(x_values), y(y_values), leading(basis, xy_matrix(x_values, y_values)) {}
};

FourierSeriesFit::FourierSeriesFit(TableView basis, const std::vector<double>& x, const std::vector<double>& y)
    : solver_(std::make_unique<const Solver>(basis, x, y)) {}

FourierSeriesFit::~FourierSeriesFit() = default;

CurveFit FourierSeriesFit::fit(std::size_t harmonics) const {
    const Solver& s = *solver_;
    // Order k uses the first 2k + 1 basis columns, so harmonics 3 needs 7 columns.
    const auto p = static_cast<Eigen::Index>(2 * harmonics + 1);
    if (p > s.basis.cols()) raise(ErrorKind::Value, "the basis has too few columns for this order");
    // coeffs is p x 2: column 0 fits x and column 1 fits y.
    const Eigen::MatrixXd coeffs = s.leading.solve(p);
    const Eigen::MatrixXd fitted = s.basis.leftCols(p) * coeffs;
    return CurveFit{column_of(coeffs, 0), column_of(coeffs, 1), fit_deviation(s.x, s.y, fitted)};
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
        // Columns run from the highest power down: column j holds t^(degree - j), divided by its
        // norm.
        const std::size_t power = degree - j;
        const double* p = powers_.data() + power * n_;
        for (std::size_t i = 0; i < n_; ++i) out[i * width + j] = p[i] / scales_[power];
    }
}

std::vector<double> PolyfitDesign::unscaled(std::size_t degree, const double* solution) const {
    std::vector<double> coeffs(degree + 1);
    // A scaled column p/s with coefficient c contributes (c/s)·p, so dividing by the same norm
    // gives coefficients for raw powers, highest first.
    for (std::size_t i = 0; i <= degree; ++i) coeffs[i] = solution[i] / scales_[degree - i];
    return coeffs;
}

Deviation polynomial_deviation(const std::vector<double>& coeffs_x, const std::vector<double>& coeffs_y,
                               const std::vector<double>& t, const std::vector<double>& x,
                               const std::vector<double>& y) {
    // Both polynomials are evaluated at each t and fit_deviation is reused, so polynomial and
    // Fourier fits are measured alike.
    Eigen::MatrixXd fitted(static_cast<Eigen::Index>(t.size()), 2);
    for (std::size_t i = 0; i < t.size(); ++i) {
        fitted(static_cast<Eigen::Index>(i), 0) = polyval(coeffs_x.data(), coeffs_x.size(), 1, t[i]);
        fitted(static_cast<Eigen::Index>(i), 1) = polyval(coeffs_y.data(), coeffs_y.size(), 1, t[i]);
    }
    return fit_deviation(x, y, fitted);
}

}  // namespace camcore
