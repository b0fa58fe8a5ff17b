#include "camcore/polar.hpp"

#include <algorithm>
#include <cmath>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/ordering.hpp"
#include "camcore/parallel.hpp"
#include "camcore/vector_math.hpp"

namespace camcore {

namespace {

// Element-wise passes split over threads in chunks of this many items.
constexpr std::size_t kGrain = 1u << 15;

}  // namespace

double polar_angle(double x, double y, bool clockwise) {
    double theta;
    atan2_each(&y, &x, &theta, 1);
    if (clockwise) theta = -theta;
    return reduce_turn(theta, kTwoPi);
}

void polar_to_cartesian(Values angles, Values radii, std::size_t n, PolarUnits units, Point* out) {
    parallel_for(n, kGrain, [&](std::size_t first, std::size_t last) {
        const std::size_t len = last - first;
        std::vector<double> a(len), s(len), c(len);
        for (std::size_t k = 0; k < len; ++k) {
            double v = angles[first + k];
            if (units.use_degrees) v = to_radians(v);
            if (units.clockwise) v = -v;
            a[k] = v;
        }
        sincos_each(a.data(), s.data(), c.data(), len);
        for (std::size_t k = 0; k < len; ++k) {
            const double r = radii[first + k];
            out[first + k] = {r * c[k], r * s[k]};
        }
    });
}

void cartesian_to_polar(Values x, Values y, std::size_t n, PolarUnits units, double* theta, double* r) {
    parallel_for(n, kGrain, [&](std::size_t first, std::size_t last) {
        const std::size_t len = last - first;
        // A broadcast scalar becomes a run of its value.
        std::vector<double> x_run(x.scalar ? len : 0, x[0]), y_run(y.scalar ? len : 0, y[0]);
        const double* xs = x.scalar ? x_run.data() : x.data + first;
        const double* ys = y.scalar ? y_run.data() : y.data + first;
        double* t = theta + first;
        atan2_each(ys, xs, t, len);
        for (std::size_t k = 0; k < len; ++k) {
            r[first + k] = std::sqrt(xs[k] * xs[k] + ys[k] * ys[k]);
            double v = units.clockwise ? -t[k] : t[k];
            v = reduce_turn(v, kTwoPi);
            t[k] = units.use_degrees ? to_degrees(v) : v;
        }
    });
}

void rotate_and_translate(PointSpan points, double angle_degrees, double translation_y, bool rotate_first, Point* out) {
    const double a = to_radians(angle_degrees);
    const double c = std::cos(a), s = std::sin(a), minus_s = -s;
    parallel_for(points.size, kGrain, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) {
            // The shift vector is (0, translation_y): adding its 0 still turns -0.0 into 0.0.
            if (rotate_first) {
                const double x = points[i].x, y = points[i].y;
                out[i] = {(x * c + y * s) + 0.0, (x * minus_s + y * c) + translation_y};
            } else {
                const double x = points[i].x + 0.0, y = points[i].y + translation_y;
                out[i] = {x * c + y * s, x * minus_s + y * c};
            }
        }
    });
}

DistanceTable distances_and_angles(const double* rows, std::size_t n, std::size_t cols, double reference_length,
                                   bool clockwise) {
    if (n == 0) raise(ErrorKind::Value, "attempt to get argmax of an empty sequence");
    std::vector<double> diff(n), angle(n);
    // Each chunk also finds its own extremes (the first largest and smallest difference, or its
    // first NaN); the first of those in chunk order is numpy's argmax (argmin) over all rows.
    const std::size_t chunks = n / kGrain + (n % kGrain != 0);
    std::vector<std::size_t> chunk_max(chunks), chunk_min(chunks);
    parallel_for(n, kGrain, [&](std::size_t first, std::size_t last) {
        std::vector<double> squares(cols > 2 ? cols : 0), xs(last - first), ys(last - first);
        for (std::size_t i = first; i < last; ++i) {
            const double* row = rows + i * cols;
            double sum;
            if (cols == 2) {
                sum = row[0] * row[0] + row[1] * row[1];
            } else {
                for (std::size_t j = 0; j < cols; ++j) squares[j] = row[j] * row[j];
                sum = pairwise_sum(squares.data(), cols);
            }
            diff[i] = std::sqrt(sum) - reference_length;
            xs[i - first] = row[0];
            ys[i - first] = row[1];
        }
        atan2_each(ys.data(), xs.data(), angle.data() + first, last - first);
        for (std::size_t i = first; i < last; ++i) {
            const double degrees = to_degrees(angle[i]);
            angle[i] = reduce_turn((clockwise ? -degrees : degrees) + 360.0, 360.0);
        }
        chunk_max[first / kGrain] = first + argmax(diff.data() + first, last - first);
        chunk_min[first / kGrain] = first + argmin(diff.data() + first, last - first);
    });
    const auto first_of = [&](const std::vector<std::size_t>& winners, bool largest) {
        std::vector<double> values(winners.size());
        for (std::size_t c = 0; c < winners.size(); ++c) values[c] = diff[winners[c]];
        return winners[largest ? argmax(values) : argmin(values)];
    };

    DistanceTable t;
    const std::size_t imax = first_of(chunk_max, true), imin = first_of(chunk_min, false);
    t.max_distance = diff[imax];
    t.max_distance_angle = angle[imax];
    t.min_distance = diff[imin];
    t.min_distance_angle = angle[imin];

    // Rows with equal angles keep their input order, so results are reproducible.
    poll_interrupt();
    const std::vector<std::size_t> order = argsort(angle);
    t.sorted.resize(n);
    parallel_for(n, kGrain, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) t.sorted[k] = {angle[order[k]], diff[order[k]]};
    });
    return t;
}

}  // namespace camcore
