#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/fit.hpp"
#include "least_squares.hpp"
#include "test_support.hpp"

using camcore::kPi;

using camcore::Point;

namespace {

// A (m x 2) matrix with orthonormal columns u1 (constant) and u2 (alternating signs), singular
// values s1 and s2, and right singular vectors rotated by 30 degrees.
Eigen::MatrixXd with_singular_values(int m, double s1, double s2, Eigen::Matrix2d& V) {
    Eigen::MatrixXd U(m, 2);
    for (int i = 0; i < m; ++i) {
        U(i, 0) = 1.0 / std::sqrt(m);
        U(i, 1) = (i % 2 ? -1.0 : 1.0) / std::sqrt(m);
    }
    const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    V << c, -s, s, c;
    return U * Eigen::Vector2d(s1, s2).asDiagonal() * V.transpose();
}

}  // namespace

// Singular values at or below eps * max(rows, cols) * sigma_max count as zero; the row count
// matters, not only the column count.
TEST(LeastSquares, CutOffScalesWithTheLargerDimension) {
    struct Case {
        int rows;
        double s2;
        bool kept;
    };
    // eps * 1000 = 2.2e-13; eps * 4 = 8.9e-16.
    for (Case c : {Case{1000, 1e-14, false}, Case{4, 1e-16, false}, Case{4, 1e-10, true}}) {
        Eigen::Matrix2d V;
        Eigen::MatrixXd A = with_singular_values(c.rows, 1.0, c.s2, V);
        Eigen::VectorXd b = A * V * Eigen::Vector2d(1.0, 1.0);  // = u1 + s2 u2
        Eigen::VectorXd x = camcore::least_squares(A, b);
        Eigen::Vector2d expected = c.kept ? Eigen::Vector2d(V * Eigen::Vector2d(1.0, 1.0))
                                          : Eigen::Vector2d(V * Eigen::Vector2d(1.0, 0.0));
        EXPECT_NEAR(x(0), expected(0), c.kept ? 1e-5 : 1e-12) << c.rows << " " << c.s2;
        EXPECT_NEAR(x(1), expected(1), c.kept ? 1e-5 : 1e-12) << c.rows << " " << c.s2;
    }
}

TEST(LeastSquares, DegenerateShapesAndNonFiniteInput) {
    // No rows: zeros. Fewer rows than unknowns: the minimum-norm solution.
    EXPECT_EQ(camcore::least_squares(Eigen::MatrixXd(0, 3), Eigen::VectorXd(0)), Eigen::Vector3d::Zero());
    Eigen::MatrixXd A(1, 2);
    A << 3.0, 4.0;
    Eigen::VectorXd x = camcore::least_squares(A, Eigen::VectorXd::Constant(1, 25.0));
    EXPECT_NEAR(x(0), 3.0, 1e-14);
    EXPECT_NEAR(x(1), 4.0, 1e-14);
    // A zero matrix has no singular value above the cut-off.
    EXPECT_EQ(camcore::least_squares(Eigen::MatrixXd::Zero(3, 2), Eigen::VectorXd::Ones(3)), Eigen::Vector2d::Zero());

    Eigen::MatrixXd bad = Eigen::MatrixXd::Ones(3, 2);
    bad(1, 0) = std::numeric_limits<double>::infinity();
    try {
        camcore::least_squares(bad, Eigen::VectorXd::Ones(3));
        FAIL() << "expected a LinAlg error";
    } catch (const camcore::Error& e) {
        EXPECT_EQ(e.kind(), camcore::ErrorKind::LinAlg);
        EXPECT_STREQ(e.what(), "SVD did not converge in Linear Least Squares");
    }
    Eigen::VectorXd b = Eigen::VectorXd::Ones(3);
    b(2) = std::nan("");
    EXPECT_TRUE(camcore::least_squares(Eigen::MatrixXd::Ones(3, 2), b).array().isNaN().all());
}

TEST(Fits, RecoverExactCirclesAndLinesAtAnyPlacement) {
    struct Case {
        double xc, yc, r, from, to;
    };
    for (Case c : {Case{1, 2, 5, 0, 2 * kPi}, Case{-300, 150, 170, 0.1, 0.3}, Case{1e4, -2e4, 0.5, 1, 4}}) {
        std::vector<Point> pts;
        for (int i = 0; i < 50; ++i) {
            double t = c.from + (c.to - c.from) * i / 49.0;
            pts.push_back({c.xc + c.r * std::cos(t), c.yc + c.r * std::sin(t)});
        }
        camcore::CircleFit f = camcore::fit_circle(camcore::span_of(pts));
        const double tol = 1e-9 * (std::abs(c.xc) + std::abs(c.yc) + c.r);
        EXPECT_NEAR(f.xc, c.xc, tol);
        EXPECT_NEAR(f.yc, c.yc, tol);
        EXPECT_NEAR(f.r, c.r, tol);
    }
    std::vector<Point> line;
    for (int i = 0; i < 30; ++i) line.push_back({-7.0 + 0.5 * i, -0.25 * (-7.0 + 0.5 * i) + 1e3});
    camcore::LineFit l = camcore::fit_line(camcore::span_of(line));
    EXPECT_NEAR(l.m, -0.25, 1e-12);
    EXPECT_NEAR(l.c, 1e3, 1e-10);
}

TEST(Deviations, MaximumPropagatesNaNAndWeightsMix) {
    // NaN anywhere wins the maximum, as in numpy's maximum.reduce.
    const double nan = std::nan("");
    for (std::vector<double> e : {std::vector<double>{nan, 1, 3}, {1, nan, 3}, {1, 3, nan}}) {
        camcore::Deviation d = camcore::mean_and_max(e.data(), e.size());
        EXPECT_TRUE(std::isnan(d.max));
        EXPECT_TRUE(std::isnan(d.mean));
    }
    std::vector<double> e = {0.0, 0.0, 3.0};
    camcore::Deviation d = camcore::mean_and_max(e.data(), e.size());
    EXPECT_EQ(camcore::weighted_error(d, 0.5), 2.0);
    EXPECT_EQ(camcore::weighted_error(d, 2.0), -1.0);
}
