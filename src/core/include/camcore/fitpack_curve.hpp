// A plane spline curve in FITPACK's B-spline form (the tck that scipy's splprep returns),
// evaluated with the very arithmetic of FITPACK's splev, so every value is the double splev gives;
// and the parameter FITPACK's closed curve fit gives the rows it is fitted through.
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

// The parameter values FITPACK's closed curve fit (clocur, which splprep(per=1) calls) gives the
// rows `pts` when it chooses them: the chord lengths summed from row 0, the last row taken as
// row 0 again (the fit closes there), each sum divided by the whole, the last value 1. The same
// operations in the same order, so every value is FITPACK's double. The fit refuses values that
// do not increase strictly ("Invalid inputs."); rows that are all one point give NaN.
std::vector<double> periodic_chord_parameter(PointSpan pts);

// The rows of `pts` (ascending) that the closed curve fit cannot take: each row whose parameter
// value does not exceed the one of the row before it, as the rows left after them give it. Such a
// row repeats the one before it to within the parameter's precision (its step vanishes against
// the length summed before it); the last row stands for row 0. None where the values increase
// already, and none where they are no numbers (a row not finite, all rows one point, fewer than
// two rows): the fit says what is wrong with those.
std::vector<std::size_t> rows_the_closed_fit_cannot_separate(PointSpan pts);

// The rows of `pts` (ascending) that the closed curve fit takes: every row but those it cannot
// separate. None where it takes every row (the rows go on as they are).
std::vector<std::size_t> rows_the_closed_fit_takes(PointSpan pts);

}  // namespace camcore
