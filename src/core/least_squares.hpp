// The core's least-squares solvers over Eigen matrices. Private to the core (and its tests): the
// public headers speak in plain values, so no unit outside the core sees Eigen.
#pragma once

#include <Eigen/Core>

#include <vector>

namespace camcore {

// Minimum-norm least-squares solution of A x ~ b. Singular values at or below
// eps * max(rows, cols) * sigma_max count as zero, as in numpy's lstsq(rcond=None). No rows
// give zeros; a non-finite entry of A raises a LinAlg error; a non-finite b (A finite) gives
// NaNs, which is what numpy does.
Eigen::VectorXd least_squares(const Eigen::MatrixXd& A, const Eigen::VectorXd& b);

// Minimum-norm least-squares solutions of A[:, :p] X ~ B for any number p of leading columns
// of A, from one Householder QR of A: the QR of the leading columns is the leading block of A's,
// so a run of nested fits (a series fitted to one more term at a time) factors once. Each solve
// is least_squares' for A[:, :p], column by column of B: singular values at or below
// eps * max(rows, p) * sigma_max count as zero. Needs rows >= cols.
class LeadingLeastSquares {
public:
    LeadingLeastSquares(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B);

    // The p x B.cols() solution. A LinAlg error when A[:, :p] holds a non-finite entry; a column
    // of B with a non-finite entry gives a column of NaN.
    Eigen::MatrixXd solve(Eigen::Index p) const;

private:
    Eigen::Index rows_;
    Eigen::Index finite_cols_;  // leading columns of A without a non-finite entry: those factored
    Eigen::MatrixXd R_;         // their triangular factor
    Eigen::MatrixXd QtB_;       // Q^T B, first finite_cols_ rows
    std::vector<bool> finite_rhs_;
};

}  // namespace camcore
