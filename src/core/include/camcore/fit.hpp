// Least-squares circle and line fits and the deviation measures of the arc fitter.
//
// Every result here must agree with what numpy gives for the same formula: the solutions are
// minimum-norm least squares with numpy's singular-value cut-off, and means are summed in numpy's
// pairwise order, so an accept/reject decision near a bound comes out the same way.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// Circle x^2 + y^2 = 2 xc x + 2 yc y + k fitted algebraically; R = sqrt(k + xc^2 + yc^2).
struct CircleFit {
    double xc;
    double yc;
    double r;
};
CircleFit fit_circle(PointSpan pts);

// Line y = m x + c, least squares along y.
struct LineFit {
    double m;
    double c;
};
LineFit fit_line(PointSpan pts);

// Per-row deviations, written to out[0 .. pts.size).
// Radial: |sqrt((x - xc)^2 + (y - yc)^2) - r|. Vertical: |y - (m x + c)|.
void radial_deviations(PointSpan pts, double xc, double yc, double r, double* out);
void vertical_deviations(PointSpan pts, double m, double c, double* out);

inline double radial_deviation(const Point& p, double xc, double yc, double r) {
    double dx = p.x - xc, dy = p.y - yc;
    return std::abs(std::sqrt(dx * dx + dy * dy) - r);
}
inline double vertical_deviation(const Point& p, double m, double c) { return std::abs(p.y - (m * p.x + c)); }

// Mean (numpy's pairwise summation order) and maximum (NaN wins, as in numpy's max) of n >= 1
// values.
struct Deviation {
    double mean;
    double max;
};
Deviation mean_and_max(const double* e, std::size_t n);

// weight * mean + (1 - weight) * max: the error measure the arc fitter compares with its bounds.
inline double weighted_error(const Deviation& d, double weight) { return weight * d.mean + (1.0 - weight) * d.max; }

}  // namespace camcore
