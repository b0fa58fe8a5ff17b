/*
 * Builds a checked B-spline curve, rational when any weight differs from 1, and evaluates points
 * on it. The constructor checks the degree, the counts and the knot order, then fixes the domain
 * [knot[p], knot[n]]. at maps a parameter u in [0, 1] onto that domain. span finds the knot
 * interval holding it, and de Boor's algorithm blends that interval's p + 1 control points, in
 * homogeneous form when weighted.
 */
#include "camcore/bspline.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "camcore/errors.hpp"
#include "camcore/numfmt.hpp"

namespace camcore {

std::string spline_degree_too_large(const std::string& degree) {
    return "spline degree " + degree + " is too large (at most " + std::to_string(kMaxSplineDegree) + ")";
}

BSplineCurve::BSplineCurve(int degree, std::vector<Point> control_points, std::vector<double> knots,
                           std::vector<double> weights)
    : degree_(degree), ctrl_(std::move(control_points)), knots_(std::move(knots)) {
    const std::size_t n = ctrl_.size();
    if (degree_ < 0) raise(ErrorKind::Value, "spline degree is negative (" + std::to_string(degree_) + ")");
    if (degree_ > kMaxSplineDegree) raise(ErrorKind::Value, spline_degree_too_large(std::to_string(degree_)));
    // The cast is valid because a negative degree was rejected above.
    const std::size_t p = static_cast<std::size_t>(degree_);
    if (n < p + 1)
        raise(ErrorKind::Value, "spline of degree " + std::to_string(p) + " needs at least " + std::to_string(p + 1) +
                                    " control points, it has " + std::to_string(n));
    // For example, 4 control points of degree 3 need 4 + 3 + 1 = 8 knots.
    if (knots_.size() != n + p + 1)
        raise(ErrorKind::Value, "spline knot vector has " + std::to_string(knots_.size()) + " values; " +
                                    std::to_string(n) + " control points of degree " + std::to_string(p) + " need " +
                                    std::to_string(n + p + 1));
    for (std::size_t i = 0; i < knots_.size(); ++i) {
        if (!std::isfinite(knots_[i]))
            raise(ErrorKind::Value,
                  "spline knot " + std::to_string(i) + " is not finite (" + float_repr(knots_[i]) + ")");
        if (i > 0 && knots_[i] < knots_[i - 1])
            raise(ErrorKind::Value, "spline knot vector decreases at knot " + std::to_string(i) + " (" +
                                        float_repr(knots_[i - 1]) + " to " + float_repr(knots_[i]) + ")");
    }
    if (!weights.empty()) {
        if (weights.size() != n)
            raise(ErrorKind::Value, "spline has " + std::to_string(weights.size()) + " weights for " +
                                        std::to_string(n) + " control points");
        // All-unit weights take the plain path: the homogeneous sums would not keep w exactly 1.
        if (std::any_of(weights.begin(), weights.end(), [](double w) { return w != 1.0; }))
            weights_ = std::move(weights);
    }
    // Outside [knot[p], knot[n]] fewer than p + 1 basis functions are defined, so an unclamped
    // knot vector is only valid there.
    lo_ = knots_[p];
    hi_ = knots_[n];
    // For example, knots {0, 1, 1, 1} with 2 points of degree 1 give knot[1] = knot[2] = 1, which
    // is rejected here.
    if (!(lo_ < hi_))
        raise(ErrorKind::Value, "spline knot vector has an empty domain (knot " + std::to_string(p) + " = knot " +
                                    std::to_string(n) + " = " + float_repr(lo_) + ")");
}

std::size_t BSplineCurve::span(double t) const {
    const std::size_t p = static_cast<std::size_t>(degree_);
    const std::size_t n = ctrl_.size();
    // Largest s in [p, n - 1] with knot[s] <= t < knot[s + 1]; at the domain's end, the last
    // span of non-zero width.
    if (t >= hi_) {
        // This steps back past zero-width spans at the end; it stops no lower than p because lo_ <
        // hi_ guarantees a span of non-zero width in [p, n - 1].
        std::size_t s = n - 1;
        while (knots_[s] >= knots_[s + 1]) --s;
        return s;
    }
    auto first = knots_.begin() + static_cast<std::ptrdiff_t>(p);
    auto last = knots_.begin() + static_cast<std::ptrdiff_t>(n) + 1;
    // upper_bound over knot[p..n] gives the first knot above t. For example, degree 2, knots
    // {0,0,0,1,2,2,2} and t = 0.5 search {0,1,2}, stop at index 3 and give span 2.
    return static_cast<std::size_t>(std::upper_bound(first, last, t) - knots_.begin()) - 1;
}

Point BSplineCurve::at(double u) const {
    double t = (1.0 - u) * lo_ + u * hi_;  // exact at both ends
    // The clamp holds t in the domain for u outside [0, 1] and for rounding.
    t = std::min(std::max(t, lo_), hi_);
    const std::size_t p = static_cast<std::size_t>(degree_);
    const std::size_t s = span(t);
    const bool weighted = !weights_.empty();
    // de Boor's scratch on the stack: the degree is at most kMaxSplineDegree.
    constexpr auto kMost = static_cast<std::size_t>(kMaxSplineDegree) + 1;
    std::array<double, kMost> sx{}, sy{}, sw{};
    // This loads control points s - p .. s, premultiplied by their weights when weighted.
    for (std::size_t j = 0; j <= p; ++j) {
        const std::size_t i = j + s - p;
        const double w = weighted ? weights_[i] : 1.0;
        sx[j] = weighted ? ctrl_[i].x * w : ctrl_[i].x;
        sy[j] = weighted ? ctrl_[i].y * w : ctrl_[i].y;
        sw[j] = w;
    }
    for (std::size_t r = 1; r <= p; ++r) {
        // j runs downward so that sx[j - 1] still holds the previous level's value when it is
        // read.
        for (std::size_t j = p; j >= r; --j) {
            const double k0 = knots_[j + s - p];
            // The knot interval here always contains span s, so its width is positive and the
            // division is defined.
            const double alpha = (t - k0) / (knots_[j + 1 + s - r] - k0);
            sx[j] = (1.0 - alpha) * sx[j - 1] + alpha * sx[j];
            sy[j] = (1.0 - alpha) * sy[j - 1] + alpha * sy[j];
            if (weighted) sw[j] = (1.0 - alpha) * sw[j - 1] + alpha * sw[j];
        }
    }
    // Dividing by the blended weight projects the homogeneous point back to the plane.
    if (weighted) return Point{sx[p] / sw[p], sy[p] / sw[p]};
    return Point{sx[p], sy[p]};
}

}  // namespace camcore
