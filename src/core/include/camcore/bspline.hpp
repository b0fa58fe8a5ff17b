// B-spline curves in the plane: plain and rational, clamped or not.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// Highest degree a spline may have. Drawings use 1 to 11; each evaluation costs the degree
// squared, so a corrupt degree in the hundreds would keep the reader busy for minutes.
constexpr int kMaxSplineDegree = 31;

// "spline degree <degree> is too large (at most 31)"
std::string spline_degree_too_large(const std::string& degree);

class BSplineCurve {
public:
    // `weights` empty (or all 1) gives a plain B-spline; otherwise one weight per control point.
    // Raises a Value error for a negative degree or one above kMaxSplineDegree, fewer than degree + 1 control points, a knot
    // count other than control points + degree + 1, decreasing or non-finite knots, a weight count
    // that does not match, or an empty valid domain.
    BSplineCurve(int degree, std::vector<Point> control_points, std::vector<double> knots,
                 std::vector<double> weights = {});

    // The curve point at u in [0, 1], mapped linearly onto the valid domain
    // [knot[degree], knot[control count]]; for clamped knots that is the whole knot range.
    Point at(double u) const;

    int degree() const { return degree_; }
    bool rational() const { return !weights_.empty(); }
    double domain_start() const { return lo_; }
    double domain_end() const { return hi_; }

private:
    std::size_t span(double t) const;

    int degree_;
    std::vector<Point> ctrl_;
    std::vector<double> knots_;
    std::vector<double> weights_;  // empty when every weight is 1
    double lo_ = 0.0, hi_ = 0.0;
};

}  // namespace camcore
