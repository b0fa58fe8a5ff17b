/*
 * Solves linear least-squares problems for their minimum-norm answer, fits circles and lines to
 * points with them, and summarises how far points lie from a fit. min_norm_solve reduces a tall A
 * by Householder QR, takes the SVD of the small triangular factor, and sums only the singular
 * directions above a relative cut-off. LeadingLeastSquares factors A and every right-hand side
 * once, so each solve(p) reuses the leading block for the fit on the first p columns.
 */
#include "camcore/fit.hpp"

#include <Eigen/Householder>
#include <Eigen/QR>
#include <Eigen/SVD>

#include <algorithm>
#include <limits>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "least_squares.hpp"

namespace camcore {

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

template <int Cols>
using Design = Eigen::Matrix<double, Eigen::Dynamic, Cols>;
template <int Cols>
using Solution = Eigen::Matrix<double, Cols, 1>;

// x = V diag(1/s) U^T rhs over the singular values above the cut-off.
template <class Svd, class Rhs, class Out>
void apply_pseudo_inverse(const Svd& svd, const Rhs& rhs, double cut, Out& x) {
    const auto& s = svd.singularValues();
    x.setZero();
    for (Eigen::Index i = 0; i < s.size(); ++i) {
        // The negated test also skips a NaN singular value, and no direction is divided by a value
        // at or below the cut.
        if (!(s(i) > cut)) continue;
        double coef = svd.matrixU().col(i).dot(rhs) / s(i);
        x += coef * svd.matrixV().col(i);
    }
}

// Householder QR (Eigen) and an SVD of the small triangular factor (Eigen's Jacobi SVD) give the
// SVD of A; the singular values below the cut-off are dropped as numpy's gelsd drops them.
// A and b are overwritten.
template <int Cols>
Solution<Cols> min_norm_solve(Design<Cols>& A, Eigen::VectorXd& b) {
    const Eigen::Index m = A.rows(), n = A.cols();
    Solution<Cols> x(n);
    x.setZero();
    // Non-finite entries in A raise, while a non-finite b alone gives an all-NaN answer below; an
    // empty A gives zeros.
    if (!A.allFinite()) raise(ErrorKind::LinAlg, "SVD did not converge in Linear Least Squares");
    if (m == 0 || n == 0) return x;
    if (!b.allFinite()) {
        x.setConstant(std::numeric_limits<double>::quiet_NaN());
        return x;
    }
    // The cut-off is relative to the largest singular value: with 100 rows and 3 columns, values
    // below 100·eps·s(0), about 2.2e-14·s(0), count as zero.
    const double rcond = kEps * static_cast<double>(std::max(m, n));
    if (m >= n) {
        Eigen::HouseholderQR<Eigen::Ref<Design<Cols>>> qr(A);
        // Only the first n entries of Q^T b meet R; the rest belong to the residual.
        b.applyOnTheLeft(qr.householderQ().adjoint());
        Eigen::Matrix<double, Cols, Cols> R(n, n);
        R = qr.matrixQR().topRows(n).template triangularView<Eigen::Upper>();
        Eigen::JacobiSVD<Eigen::Matrix<double, Cols, Cols>> svd(R, Eigen::ComputeFullU | Eigen::ComputeFullV);
        double cut = rcond * svd.singularValues()(0);
        apply_pseudo_inverse(svd, b.head(n), cut, x);
    } else {
        // A wide system skips QR and takes the SVD of A itself.
        Eigen::JacobiSVD<Eigen::MatrixXd> svd(Eigen::MatrixXd(A), Eigen::ComputeFullU | Eigen::ComputeFullV);
        double cut = rcond * svd.singularValues()(0);
        apply_pseudo_inverse(svd, b, cut, x);
    }
    return x;
}

}  // namespace

Eigen::VectorXd least_squares(const Eigen::MatrixXd& A, const Eigen::VectorXd& b) {
    // These copies exist because min_norm_solve overwrites both arguments.
    Design<Eigen::Dynamic> a = A;
    Eigen::VectorXd rhs = b;
    return min_norm_solve<Eigen::Dynamic>(a, rhs);
}

LeadingLeastSquares::LeadingLeastSquares(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B)
    : rows_(A.rows()), finite_cols_(0), finite_rhs_(static_cast<std::size_t>(B.cols())) {
    if (A.rows() < A.cols()) raise(ErrorKind::Value, "nested least squares need at least as many rows as columns");
    if (B.rows() != A.rows()) raise(ErrorKind::Value, "right-hand sides must have one row per row of A");
    // A non-finite column would spoil the blocked reflectors of the columns before it too, so
    // only the leading finite columns are factored; fits that need more raise.
    while (finite_cols_ < A.cols() && A.col(finite_cols_).allFinite()) ++finite_cols_;
    Eigen::MatrixXd a = A.leftCols(finite_cols_);
    Eigen::MatrixXd b = B;
    for (Eigen::Index j = 0; j < B.cols(); ++j) {
        finite_rhs_[static_cast<std::size_t>(j)] = B.col(j).allFinite();
        if (!finite_rhs_[static_cast<std::size_t>(j)]) b.col(j).setZero();
    }
    // Householder QR works column by column, so the top-left p×p block of R and the first p rows
    // of Q^T B equal the factorisation of A's first p columns alone, and one factorisation serves
    // every p.
    Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(a);
    b.applyOnTheLeft(qr.householderQ().adjoint());
    R_ = qr.matrixQR().topRows(finite_cols_).triangularView<Eigen::Upper>();
    QtB_ = b.topRows(finite_cols_);
}

Eigen::MatrixXd LeadingLeastSquares::solve(Eigen::Index p) const {
    // Asking for more than the leading finite columns raises the same error that min_norm_solve
    // raises for a non-finite A.
    if (p > finite_cols_) raise(ErrorKind::LinAlg, "SVD did not converge in Linear Least Squares");
    Eigen::MatrixXd X = Eigen::MatrixXd::Zero(p, QtB_.cols());
    if (rows_ == 0 || p == 0) return X;
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(R_.topLeftCorner(p, p), Eigen::ComputeFullU | Eigen::ComputeFullV);
    // Same cut-off rule as min_norm_solve, with rows_ being the row count of the full A.
    const double cut = kEps * static_cast<double>(std::max(rows_, p)) * svd.singularValues()(0);
    for (Eigen::Index j = 0; j < QtB_.cols(); ++j) {
        auto x = X.col(j);
        // Right-hand sides zeroed for the factorisation because they held a non-finite value come
        // back as NaN columns.
        if (!finite_rhs_[static_cast<std::size_t>(j)])
            x.setConstant(std::numeric_limits<double>::quiet_NaN());
        else
            apply_pseudo_inverse(svd, QtB_.col(j).head(p), cut, x);
    }
    return X;
}

CircleFit fit_circle(PointSpan pts) {
    const auto n = static_cast<Eigen::Index>(pts.size);
    Design<3> A(n, 3);
    Eigen::VectorXd b(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Point& p = pts[static_cast<std::size_t>(i)];
        // Writing the circle as x²+y² = 2·xc·x + 2·yc·y + k makes it linear in xc, yc and k, and
        // the radius is sqrt(k + xc² + yc²); points on the unit circle about (1, 0) give xc 1, yc
        // 0, k 0 and radius 1.
        A(i, 0) = 2.0 * p.x;
        A(i, 1) = 2.0 * p.y;
        A(i, 2) = 1.0;
        b(i) = p.x * p.x + p.y * p.y;
    }
    Solution<3> s = min_norm_solve<3>(A, b);
    const double xc = s(0), yc = s(1);
    // k + xc^2 first, then + yc^2: the order numpy evaluates the written formula in.
    return CircleFit{xc, yc, std::sqrt(s(2) + xc * xc + yc * yc)};
}

LineFit fit_line(PointSpan pts) {
    const auto n = static_cast<Eigen::Index>(pts.size);
    Design<2> A(n, 2);
    Eigen::VectorXd b(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const Point& p = pts[static_cast<std::size_t>(i)];
        // Fits y = m·x + c, with s(0) the slope and s(1) the intercept.
        A(i, 0) = p.x;
        A(i, 1) = 1.0;
        b(i) = p.y;
    }
    Solution<2> s = min_norm_solve<2>(A, b);
    return LineFit{s(0), s(1)};
}

void radial_deviations(PointSpan pts, double xc, double yc, double r, double* out) {
    for (std::size_t i = 0; i < pts.size; ++i) out[i] = radial_deviation(pts[i], xc, yc, r);
}

void vertical_deviations(PointSpan pts, double m, double c, double* out) {
    for (std::size_t i = 0; i < pts.size; ++i) out[i] = vertical_deviation(pts[i], m, c);
}

Deviation mean_and_max(const double* e, std::size_t n) {
    // Requires n >= 1, since e[0] is read. Once a NaN is met the maximum becomes NaN and stays
    // NaN, because later values never replace it. The mean divides pairwise_sum over all n values
    // by n.
    double mx = e[0];
    for (std::size_t i = 1; i < n; ++i)
        if (e[i] > mx || std::isnan(e[i])) mx = std::isnan(mx) ? mx : e[i];
    return Deviation{pairwise_sum(e, n) / static_cast<double>(n), mx};
}

}  // namespace camcore
