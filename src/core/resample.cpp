#include "camcore/resample.hpp"

#include <algorithm>
#include <cmath>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

namespace {

// numpy's interp over knots `xp` (n of them) and values f(0) .. f(n - 1), at each query of `xq`.
// The knot of a query is the last one not above it. Rising queries (a resampling grid) find it by
// walking on from the previous query's knot, so a whole grid costs one pass over the knots;
// other queries, and knots that do not rise (or hold NaN), by binary search.
template <class F>
std::vector<Point> interp_with(const std::vector<double>& xq, const std::vector<double>& xp, std::size_t n, F f) {
    std::vector<Point> out = make_vector<Point>(xq.size(), "points");
    if (n == 1) {
        std::fill(out.begin(), out.end(), f(0));
        return out;
    }
    const std::size_t last = n - 1;
    const bool walk = std::adjacent_find(xp.begin(), xp.end(), [](double a, double b) { return !(a <= b); }) ==
                      xp.end();
    std::size_t hint = 0;
    for (std::size_t i = 0; i < xq.size(); ++i) {
        poll_every(i, 1 << 16);
        const double x = xq[i];
        if (std::isnan(x)) {
            out[i] = {x, x};
            continue;
        }
        if (x < xp[0]) {
            out[i] = f(0);
            continue;
        }
        if (x > xp[last]) {
            out[i] = f(last);
            continue;
        }
        std::size_t j;
        if (walk && xp[hint] <= x) {
            j = hint;
            // A few steps on; a query far ahead is found by binary search over the rest.
            int steps = 0;
            while (j < last && xp[j + 1] <= x && steps < 32) ++j, ++steps;
            if (j < last && xp[j + 1] <= x)
                j = static_cast<std::size_t>(
                        std::upper_bound(xp.begin() + static_cast<std::ptrdiff_t>(j), xp.end(), x) - xp.begin()) -
                    1;
        } else {
            j = static_cast<std::size_t>(std::upper_bound(xp.begin(), xp.end(), x) - xp.begin()) - 1;
        }
        hint = j;
        if (j == last || xp[j] == x) {
            out[i] = f(j);
            continue;
        }
        const Point a = f(j), b = f(j + 1);
        auto lerp = [&](double va, double vb) {
            const double slope = (vb - va) / (xp[j + 1] - xp[j]);
            double v = slope * (x - xp[j]) + va;
            if (std::isnan(v)) {
                // Try from the other end; a flat run stays flat.
                v = slope * (x - xp[j + 1]) + vb;
                if (std::isnan(v) && va == vb) v = va;
            }
            return v;
        };
        out[i] = {lerp(a.x, b.x), lerp(a.y, b.y)};
    }
    return out;
}

}  // namespace

std::vector<Point> interp_points(const std::vector<double>& xq, const std::vector<double>& xp, PointSpan f) {
    const std::size_t n = xp.size();
    if (n == 0 || f.size != n) raise(ErrorKind::Value, "interpolation needs as many values as knots, at least one");
    return interp_with(xq, xp, n, [&](std::size_t i) { return f[i]; });
}

namespace {

// Arc length at each point of `pts`, starting with 0.
std::vector<double> running_length(PointSpan pts) {
    std::vector<double> c(pts.size);
    c[0] = 0.0;
    for (std::size_t i = 1; i < pts.size; ++i) c[i] = c[i - 1] + distance(pts[i - 1], pts[i]);
    return c;
}

void require_points(PointSpan pts) {
    if (pts.size == 0) raise(ErrorKind::Value, "cannot resample an empty point set");
}

}  // namespace

std::vector<Point> resample_closed(PointSpan pts, std::size_t rows) {
    require_points(pts);
    std::vector<double> cum = running_length(pts);
    cum.push_back(cum.back() + distance(pts[0], pts[pts.size - 1]));
    // The closed polygon: the first point once more at the end.
    return interp_with(linspace(0.0, cum.back(), rows), cum, pts.size + 1,
                       [&](std::size_t i) { return i < pts.size ? pts[i] : pts[0]; });
}

std::vector<Point> resample_open(PointSpan pts, std::size_t rows) {
    require_points(pts);
    std::vector<double> cum = running_length(pts);
    return interp_points(linspace(0.0, cum.back(), rows), cum, pts);
}

std::vector<std::size_t> uniform_sample(std::size_t n, std::size_t sample_size) {
    if (n == 0) raise(ErrorKind::Index, "no rows to sample");
    if (sample_size == 0) raise(ErrorKind::Value, "sample size must be at least 1");
    const std::size_t step = std::max<std::size_t>(1, n / sample_size);
    std::vector<std::size_t> idx;
    for (std::size_t i = 0; i < n && idx.size() < sample_size; i += step) idx.push_back(i);
    return idx;
}

}  // namespace camcore
