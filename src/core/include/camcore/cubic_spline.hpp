// The not-a-knot cubic interpolating spline (what scipy's interp1d(kind="cubic") and
// make_interp_spline(k=3) build), held as one cubic per interval and continued beyond both ends
// by its end pieces.
#pragma once

#include <cstddef>
#include <vector>

namespace camcore {

class CubicSpline {
public:
    // Through (x[i], y[i]); x strictly increasing, at least 4 points (a Value error otherwise).
    CubicSpline(const std::vector<double>& x, const std::vector<double>& y);

    // The spline at v; before x[0] and after the last knot the end pieces continue.
    double operator()(double v) const { return piece(v, interval(v, 0)); }

    // The spline at n values, searching each one's interval from the previous one's: cheap for
    // values that mostly move little from one to the next.
    void evaluate(const double* v, std::size_t n, double* out) const;

    std::size_t knots() const { return x_.size(); }

private:
    std::size_t interval(double v, std::size_t hint) const;
    double piece(double v, std::size_t i) const {
        const double t = v - x_[i];
        return c0_[i] + t * (c1_[i] + t * (c2_[i] + t * c3_[i]));
    }

    std::vector<double> x_, c0_, c1_, c2_, c3_;
};

}  // namespace camcore
