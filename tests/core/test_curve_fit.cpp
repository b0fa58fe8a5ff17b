#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "camcore/curve_fit.hpp"
#include "camcore/fit.hpp"
#include "test_support.hpp"

using camcore::ErrorKind;
using camtest::kind_of;
using camtest::kInf;
using camtest::kNan;

namespace {

Eigen::MatrixXd random_matrix(int rows, int cols, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal;
    Eigen::MatrixXd m(rows, cols);
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) m(i, j) = normal(gen);
    return m;
}

}  // namespace

// Every leading block gives what least_squares gives for those columns alone, also where the
// block is rank-deficient (a repeated column) and the minimum-norm solution is the one taken.
TEST(LeadingLeastSquares, EachLeadingBlockSolvesAsItsOwnProblem) {
    Eigen::MatrixXd A = random_matrix(50, 6, 1);
    A.col(4) = A.col(1);  // from p = 5 on, rank deficient
    const Eigen::MatrixXd B = random_matrix(50, 2, 2);
    const camcore::LeadingLeastSquares nested(A, B);
    for (Eigen::Index p = 1; p <= 6; ++p) {
        const Eigen::MatrixXd X = nested.solve(p);
        ASSERT_EQ(X.rows(), p);
        ASSERT_EQ(X.cols(), 2);
        for (Eigen::Index j = 0; j < 2; ++j) {
            const Eigen::VectorXd want = camcore::least_squares(A.leftCols(p), B.col(j));
            EXPECT_LT((X.col(j) - want).norm(), 1e-12 * (1 + want.norm())) << p << " " << j;
        }
    }
    // The repeated column shares its weight equally: the minimum-norm answer.
    const Eigen::MatrixXd X = nested.solve(5);
    EXPECT_NEAR(X(1, 0), X(4, 0), 1e-12);
}

TEST(LeadingLeastSquares, NonFiniteColumnsAndRightHandSides) {
    Eigen::MatrixXd A = random_matrix(20, 4, 3);
    A(7, 2) = kNan;
    Eigen::MatrixXd B = random_matrix(20, 2, 4);
    B(3, 1) = kInf;
    const camcore::LeadingLeastSquares nested(A, B);
    const Eigen::MatrixXd X = nested.solve(2);
    const Eigen::VectorXd want = camcore::least_squares(A.leftCols(2), B.col(0));
    EXPECT_LT((X.col(0) - want).norm(), 1e-12);
    EXPECT_TRUE(X.col(1).array().isNaN().all());
    EXPECT_EQ(kind_of([&] { nested.solve(3); }), ErrorKind::LinAlg);
    EXPECT_EQ(kind_of([&] { camcore::LeadingLeastSquares(random_matrix(3, 4, 5), random_matrix(3, 1, 6)); }),
              ErrorKind::Value);
}

TEST(FourierBasis, ColumnsOfOnesCosinesAndSines) {
    const std::vector<double> t = {0.0, 0.5, -2.0};
    std::vector<double> out(t.size() * 5);
    camcore::fourier_basis(t.data(), t.size(), 2, out.data());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const double* row = out.data() + 5 * i;
        EXPECT_EQ(row[0], 1.0);
        EXPECT_EQ(row[1], std::cos(t[i]));
        EXPECT_EQ(row[2], std::sin(t[i]));
        EXPECT_EQ(row[3], std::cos(2 * t[i]));
        EXPECT_EQ(row[4], std::sin(2 * t[i]));
    }
}

TEST(Polyval, HornerFromZero) {
    const std::vector<double> c = {2.0, -3.0, 0.5};
    EXPECT_EQ(camcore::polyval(c.data(), 3, 1, 2.0), 2.0 * 4 - 6 + 0.5);
    EXPECT_EQ(camcore::polyval(c.data(), 0, 1, 2.0), 0.0);
    // Starting from 0 * t, an infinite t gives NaN even for a constant polynomial, as numpy's does.
    const double one = 1.0;
    EXPECT_TRUE(std::isnan(camcore::polyval(&one, 1, 1, kInf)));
    // A strided column of coefficients.
    const std::vector<double> two_columns = {1.0, 9.0, 0.0, 9.0, -1.0, 9.0};
    EXPECT_EQ(camcore::polyval(two_columns.data(), 3, 2, 3.0), 8.0);
}

TEST(FourierSeriesFit, ACircleIsExactAtOneHarmonic) {
    const std::size_t n = 16, k_max = 4;
    std::vector<double> t(n), x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = 2 * camcore::kPi * static_cast<double>(i) / n;
        x[i] = 3 + 2 * std::cos(t[i]);
        y[i] = -1 + 2 * std::sin(t[i]);
    }
    std::vector<double> rows(n * (2 * k_max + 1));
    camcore::fourier_basis(t.data(), n, k_max, rows.data());
    const Eigen::MatrixXd basis =
        Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(rows.data(), n, 9);
    const camcore::FourierSeriesFit fits(basis, x, y);
    const camcore::SeriesFit one = fits.fit(1);
    EXPECT_NEAR(one.coeffs(0, 0), 3, 1e-14);
    EXPECT_NEAR(one.coeffs(1, 0), 2, 1e-14);
    EXPECT_NEAR(one.coeffs(2, 1), 2, 1e-14);
    EXPECT_LT(one.deviation.max, 1e-14);
    EXPECT_EQ(fits.fit(4).coeffs.rows(), 9);
    EXPECT_EQ(kind_of([&] { fits.fit(5); }), ErrorKind::Value);
}

TEST(RaiseOrder, FirstOrderThatMeetsElseTheLastFitted) {
    // Fits are their order's error; a solver failure skips an order.
    auto fit_with = [](std::vector<double> errors, std::vector<std::size_t> failing) {
        return [errors, failing](std::size_t order) -> std::optional<double> {
            for (std::size_t f : failing)
                if (f == order) return std::nullopt;
            return errors[order];
        };
    };
    std::vector<std::size_t> tried;
    auto below = [&tried](double bound) {
        return [&tried, bound](const double& error) {
            tried.push_back(static_cast<std::size_t>(error * 10));
            return error <= bound;
        };
    };
    const std::vector<double> errors{0.0, 0.5, 0.3, 0.1, 0.2, 0.4};

    auto met = camcore::raise_order<double>(1, 5, fit_with(errors, {}), below(0.3));
    ASSERT_TRUE(met);
    EXPECT_EQ(met->order, 2u);  // the first that meets the bound, not the best one
    EXPECT_TRUE(met->met);
    EXPECT_EQ(tried, (std::vector<std::size_t>{5, 3}));

    // None meets it: the highest order fitted is kept, though an earlier one was better.
    auto kept = camcore::raise_order<double>(1, 5, fit_with(errors, {5}), below(0.05));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->order, 4u);
    EXPECT_FALSE(kept->met);
    EXPECT_EQ(kept->fit, 0.2);

    EXPECT_FALSE((camcore::raise_order<double>(1, 5, fit_with(errors, {1, 2, 3, 4, 5}), below(1.0))));
    EXPECT_FALSE((camcore::raise_order<double>(2, 1, fit_with(errors, {}), below(1.0))));  // no order to try
}
