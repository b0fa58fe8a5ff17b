#include "camcore/polar.hpp"

#include <algorithm>
#include <cmath>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/ordering.hpp"
#include "camcore/parallel.hpp"

namespace camcore {

namespace {

// Element-wise passes split over threads in chunks of this many items.
constexpr std::size_t kGrain = 1u << 15;

constexpr double kTurn = 2.0 * kPi;  // numpy's 2 * np.pi

}  // namespace

double polar_angle(double x, double y, bool clockwise) {
    double theta = atan2_fast(y, x);
    if (clockwise) theta = -theta;
    return reduce_turn(theta, kTurn);
}

// The conversion loop over contiguous runs, free of branches so that it vectorises; built for
// the widest vector unit the machine has (the same operations, so the same bits, on every one).
// This file is compiled without floating-point trap semantics and without errno from sqrt, which
// lets the compiler evaluate both sides of a selection; the values are IEEE's either way.
CAMCORE_VECTOR_CLONES
void detail::cartesian_to_polar_run(const double* x, const double* y, std::size_t n, bool clockwise,
                                    bool use_degrees, double* theta, double* r) {
    // The flags as doubles: selections on them vectorise, selections on bools do not.
    const double negate = clockwise ? 1.0 : 0.0, degrees = use_degrees ? 1.0 : 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double xi = x[i], yi = y[i];
        r[i] = std::sqrt(xi * xi + yi * yi);
        double t = atan2_fast(yi, xi);
        t = negate != 0 ? -t : t;
        // reduce_turn for |t| <= pi: below 0 add a turn, a zero of either sign becomes +0.
        t = t < 0 ? t + kTurn : (t == 0 ? 0.0 : t);
        theta[i] = degrees != 0 ? to_degrees(t) : t;
    }
}

CAMCORE_VECTOR_CLONES
void detail::polar_to_cartesian_run(const double* angles, const double* radii, std::size_t n, bool clockwise,
                                    bool use_degrees, Point* out) {
    const double negate = clockwise ? 1.0 : 0.0, degrees = use_degrees ? 1.0 : 0.0;
    double* xy = &out[0].x;
    for (std::size_t i = 0; i < n; ++i) {
        double a = angles[i];
        a = degrees != 0 ? to_radians(a) : a;
        a = negate != 0 ? -a : a;
        const SinCos v = sincos_fast(a);
        xy[2 * i] = radii[i] * v.cos;
        xy[2 * i + 1] = radii[i] * v.sin;
    }
}

void polar_to_cartesian(Values angles, Values radii, std::size_t n, PolarUnits units, Point* out) {
    std::vector<double> angle_run, radius_run;
    if (angles.scalar) angle_run.assign(n, angles.data[0]);
    if (radii.scalar) radius_run.assign(n, radii.data[0]);
    const double* as = angles.scalar ? angle_run.data() : angles.data;
    const double* rs = radii.scalar ? radius_run.data() : radii.data;
    parallel_for(n, kGrain, [&](std::size_t first, std::size_t last) {
        detail::polar_to_cartesian_run(as + first, rs + first, last - first, units.clockwise, units.use_degrees,
                                       out + first);
        // Angles beyond the fast range (and infinities, NaN) take the C library's sine and cosine.
        for (std::size_t i = first; i < last; ++i) {
            double a = as[i];
            if (units.use_degrees) a = to_radians(a);
            if (units.clockwise) a = -a;
            if (std::fabs(a) <= kSinCosFastLimit) continue;
            out[i] = {rs[i] * std::cos(a), rs[i] * std::sin(a)};
        }
    });
}

void cartesian_to_polar(Values x, Values y, std::size_t n, PolarUnits units, double* theta, double* r) {
    // A broadcast scalar becomes a run of its value, so the loop reads two plain runs.
    std::vector<double> x_run, y_run;
    if (x.scalar) x_run.assign(n, x.data[0]);
    if (y.scalar) y_run.assign(n, y.data[0]);
    const double* xs = x.scalar ? x_run.data() : x.data;
    const double* ys = y.scalar ? y_run.data() : y.data;
    parallel_for(n, kGrain, [&](std::size_t first, std::size_t last) {
        detail::cartesian_to_polar_run(xs + first, ys + first, last - first, units.clockwise, units.use_degrees,
                                       theta + first, r + first);
    });
}

void rotate_and_translate(PointSpan points, double angle_degrees, double translation_y, bool rotate_first,
                          Point* out) {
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
    parallel_for(n, kGrain, [&](std::size_t first, std::size_t last) {
        std::vector<double> squares(cols > 2 ? cols : 0);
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
            const double degrees = to_degrees(atan2_fast(row[1], row[0]));
            angle[i] = reduce_turn((clockwise ? -degrees : degrees) + 360.0, 360.0);
        }
    });

    DistanceTable t;
    const std::size_t imax = argmax(diff), imin = argmin(diff);
    t.max_distance = diff[imax];
    t.max_distance_angle = angle[imax];
    t.min_distance = diff[imin];
    t.min_distance_angle = angle[imin];

    // Rows with equal angles keep their input order, so results are reproducible.
    poll_interrupt();
    const std::vector<std::size_t> order = argsort(angle);
    t.sorted.resize(n);
    for (std::size_t k = 0; k < n; ++k) t.sorted[k] = {angle[order[k]], diff[order[k]]};
    return t;
}

}  // namespace camcore
