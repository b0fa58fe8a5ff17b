// A plane spline curve in FITPACK's B-spline form (the tck that scipy's splprep returns),
// evaluated with the very arithmetic of FITPACK's splev, so every value is the double splev gives.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

class FitpackCurve {
public:
    // Degrees the evaluation takes (those splprep fits).
    static constexpr int kMinDegree = 1;
    static constexpr int kMaxDegree = 5;

    // Whether knots `t` (n of them), degree `k` and coefficient arrays of `nx` and `ny` values
    // form a spline this class evaluates as splev does: k within [kMinDegree, kMaxDegree], at
    // least 2k + 2 knots, finite and never decreasing, and at least n - k - 1 coefficients per
    // coordinate (splev refuses fewer). Other forms are left to splev.
    static bool evaluable(const std::vector<double>& t, int k, std::size_t nx, std::size_t ny);

    // Raises a Value error when evaluable() does not hold. Coefficients past n - k - 1 are unused.
    FitpackCurve(std::vector<double> t, std::vector<double> cx, std::vector<double> cy, int k);

    // The curve at parameter x, as splev(x, tck) with ext = 0 gives it: inside
    // [t[k], t[n - k - 1]] the spline, outside it the end polynomial pieces continued.
    Point at(double x) const;

    // at(x[i]) into out[i] for i < m, split over threads for long runs.
    void evaluate(const double* x, std::size_t m, Point* out) const;

    // evaluate() at the m values of linspace(start, stop, m) (see numeric.hpp), made as they are
    // needed.
    void evaluate_linspace(double start, double stop, std::size_t m, Point* out) const;

private:
    std::vector<double> t_, cx_, cy_;
    int k_;
};

}  // namespace camcore
