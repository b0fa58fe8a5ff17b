#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "camcore/curve_fit.hpp"
#include "least_squares.hpp"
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
    // The basis is read in place from a wider table: only its first 9 columns count.
    const std::size_t stride = 2 * k_max + 3;
    std::vector<double> rows(n * stride, kNan);
    std::vector<double> basis(n * (2 * k_max + 1));
    camcore::fourier_basis(t.data(), n, k_max, basis.data());
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < 2 * k_max + 1; ++j) rows[i * stride + j] = basis[i * (2 * k_max + 1) + j];
    const camcore::FourierSeriesFit fits(camcore::TableView{rows.data(), n, 2 * k_max + 1, stride}, x, y);
    const camcore::CurveFit one = fits.fit(1);
    ASSERT_EQ(one.coeffs_x.size(), 3u);
    EXPECT_NEAR(one.coeffs_x[0], 3, 1e-14);
    EXPECT_NEAR(one.coeffs_x[1], 2, 1e-14);
    EXPECT_NEAR(one.coeffs_x[2], 0, 1e-14);
    EXPECT_NEAR(one.coeffs_y[0], -1, 1e-14);
    EXPECT_NEAR(one.coeffs_y[1], 0, 1e-14);
    EXPECT_NEAR(one.coeffs_y[2], 2, 1e-14);
    EXPECT_LT(one.deviation.max, 1e-14);
    EXPECT_EQ(fits.fit(4).coeffs_x.size(), 9u);
    EXPECT_EQ(kind_of([&] { fits.fit(5); }), ErrorKind::Value);
}

// A coordinate the series cannot follow leaves a deviation; its coefficients are those of the
// least-squares solver over the same columns.
TEST(FourierSeriesFit, CoefficientsAreTheSolversAndDeviationsThePointDistances) {
    const std::size_t n = 12, k_max = 2, width = 2 * k_max + 1;
    std::vector<double> t(n), x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        t[i] = 2 * camcore::kPi * static_cast<double>(i) / n;
        x[i] = i % 3 == 0 ? 1.0 : 0.0;
        y[i] = static_cast<double>(i);
    }
    std::vector<double> basis(n * width);
    camcore::fourier_basis(t.data(), n, k_max, basis.data());
    const camcore::FourierSeriesFit fits(camcore::TableView{basis.data(), n, width, width}, x, y);
    const camcore::CurveFit f = fits.fit(2);
    Eigen::MatrixXd A(n, width);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < width; ++j) A(i, j) = basis[i * width + j];
    const Eigen::VectorXd want_x = camcore::least_squares(A, Eigen::Map<const Eigen::VectorXd>(x.data(), n));
    const Eigen::VectorXd want_y = camcore::least_squares(A, Eigen::Map<const Eigen::VectorXd>(y.data(), n));
    double worst = 0;
    for (std::size_t j = 0; j < width; ++j) {
        EXPECT_NEAR(f.coeffs_x[j], want_x(j), 1e-12) << j;
        EXPECT_NEAR(f.coeffs_y[j], want_y(j), 1e-12) << j;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Eigen::VectorXd row = A.row(i);
        worst = std::max(worst, std::hypot(x[i] - row.dot(want_x), y[i] - row.dot(want_y)));
    }
    EXPECT_NEAR(f.deviation.max, worst, 1e-12);
    EXPECT_GT(f.deviation.max, 0.1);
    EXPECT_LT(f.deviation.mean, f.deviation.max);
}

TEST(BasisTimesCoefficients, SumsEachRowIntoAStridedColumn) {
    // Two rows of three read from a table four wide; the results land in column 1 of two.
    const std::vector<double> table = {1, 2, 3, 99, -1, 0.5, 4, 99};
    const std::vector<double> c = {2, -1, 0.25};
    std::vector<double> out(4, 7.0);
    camcore::basis_times_coefficients(camcore::TableView{table.data(), 2, 3, 4}, c.data(), out.data() + 1, 2);
    EXPECT_EQ(out, (std::vector<double>{7.0, 2 - 2 + 0.75, 7.0, -2 - 0.5 + 1}));
    // Summed from the first column on, as written: (1e16 + 1) - 1e16 loses the 1.
    const std::vector<double> big = {1e16, 1, -1e16};
    const std::vector<double> ones = {1, 1, 1};
    double sum = -1;
    camcore::basis_times_coefficients(camcore::TableView{big.data(), 1, 3, 3}, ones.data(), &sum, 1);
    EXPECT_EQ(sum, 0.0);
}

TEST(OrderLimits, OrdersPerPointCountAndTheFewestPoints) {
    struct Case {
        std::size_t n, fourier_last, polynomial_last;
    };
    const Case cases[] = {{0, 0, 0},    {3, 0, 1},    {4, 1, 1},    {5, 1, 1},    {6, 1, 2},
                          {79, 19, 26}, {80, 20, 26}, {89, 20, 29}, {90, 20, 30}, {100000, 20, 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(camcore::kFourierOrders.last(c.n), c.fourier_last) << c.n;
        EXPECT_EQ(camcore::kPolynomialOrders.last(c.n), c.polynomial_last) << c.n;
    }
    EXPECT_EQ(camcore::kFourierOrders.first, 1u);
    EXPECT_EQ(camcore::kPolynomialOrders.first, 2u);
    EXPECT_EQ(camcore::kFourierOrders.fewest_points(), 4u);
    EXPECT_EQ(camcore::kPolynomialOrders.fewest_points(), 6u);
    // The fewest points give exactly the first order, one point fewer gives none.
    for (const camcore::OrderLimits& o : {camcore::kFourierOrders, camcore::kPolynomialOrders}) {
        EXPECT_EQ(o.last(o.fewest_points()), o.first);
        EXPECT_LT(o.last(o.fewest_points() - 1), o.first);
    }
}

TEST(PolyfitDesign, ScaledColumnsUnscaleIntoThePolynomial) {
    // Points on y = 2 t^2 - t + 0.5: the scaled system's exact solution unscales into 2, -1, 0.5.
    const std::vector<double> t = {0.0, 0.25, 0.5, 0.75, 1.0};
    const camcore::PolyfitDesign design(t, 3);
    std::vector<double> lhs(t.size() * 3);
    design.write(2, lhs.data());
    for (std::size_t power = 0; power <= 2; ++power) {
        double sum = 0;
        for (double v : t) sum += std::pow(v, static_cast<double>(power)) * std::pow(v, static_cast<double>(power));
        EXPECT_NEAR(design.scale(power), std::sqrt(sum), 1e-15) << power;
        for (std::size_t i = 0; i < t.size(); ++i)
            EXPECT_EQ(lhs[i * 3 + (2 - power)], std::pow(t[i], static_cast<double>(power)) / design.scale(power));
    }
    const double scaled[] = {2 * design.scale(2), -1 * design.scale(1), 0.5 * design.scale(0)};
    const std::vector<double> c = design.unscaled(2, scaled);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0], 2, 1e-15);
    EXPECT_NEAR(c[1], -1, 1e-15);
    EXPECT_NEAR(c[2], 0.5, 1e-15);

    std::vector<double> x, y;
    for (double v : t) x.push_back(camcore::polyval(c.data(), 3, 1, v)), y.push_back(1.0);
    y[4] = 4.0;  // 3 away from the constant polynomial 1
    const camcore::Deviation d = camcore::polynomial_deviation(c, {1.0}, t, x, y);
    EXPECT_EQ(d.max, 3.0);
    EXPECT_EQ(d.mean, 0.6);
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
