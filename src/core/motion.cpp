#include "camcore/motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/ordering.hpp"
#include "camcore/vector_math.hpp"

namespace camcore {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// NaN after every number; NaNs equivalent to one another.
inline bool angle_before(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

// `rows` (indices into `angles`, rising) sorted by angle, equal angles in their given order.
void sort_rows(Column angles, std::vector<std::size_t>& rows) {
    std::vector<double> keys(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) keys[i] = angles[rows[i]];
    const std::vector<std::size_t> order = argsort(keys);
    std::vector<std::size_t> sorted(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) sorted[i] = rows[order[i]];
    rows.swap(sorted);
}

void require_rows(std::size_t n, const char* which) {
    if (n < 3)
        raise(ErrorKind::Value,
              "the table has " + std::to_string(n) + " row" + (n == 1 ? "" : "s") + which + "; at least 3 are needed");
}

// A column of a row-major result table `W` columns wide: element i is p[i * W]. The width is
// known to the compiler, so that it can vectorise loops over such columns.
template <std::size_t W>
struct Col {
    double* p;
    double& operator[](std::size_t i) const { return p[i * W]; }
};

// The loops below that divide write to a column other than the ones they read, so that the
// compiler may divide several rows at once: the divisions are what these tables cost.

// d[i] = (q[i+1] - q[i-1]) / (s[i] + s[i-1]) inside, one-sided quotients at both ends.
template <std::size_t W>
void step_differences(Col<W> q, Col<W> s, std::size_t n, Col<W> d) {
    d[0] = (q[1] - q[0]) / s[0];
    for (std::size_t i = 1; i + 1 < n; ++i) d[i] = (q[i + 1] - q[i - 1]) / (s[i] + s[i - 1]);
    d[n - 1] = (q[n - 1] - q[n - 2]) / s[n - 2];
}

// d[i] = (q[i+1] - q[i-1]) / (t[i+1] - t[i-1]) inside, one-sided quotients at both ends.
template <std::size_t W>
void time_differences(Col<W> q, Col<W> t, std::size_t n, Col<W> d) {
    d[0] = (q[1] - q[0]) / (t[1] - t[0]);
    for (std::size_t i = 1; i + 1 < n; ++i) d[i] = (q[i + 1] - q[i - 1]) / (t[i + 1] - t[i - 1]);
    d[n - 1] = (q[n - 1] - q[n - 2]) / (t[n - 1] - t[n - 2]);
}

// out = the three-point smoothing of x (another column).
template <std::size_t W>
void smooth_into(Col<W> x, std::size_t n, Col<W> out) {
    const double w = 1.0 / 3.0;
    out[0] = x[0] * w + x[1] * w;
    for (std::size_t k = 1; k + 1 < n; ++k) out[k] = x[k - 1] * w + x[k] * w + x[k + 1] * w;
    out[n - 1] = x[n - 2] * w + x[n - 1] * w;
}

// t[0] = 0 and t[k] = t[k-1] + (angle[k] - angle[k-1]) / per_turn: numpy's cumsum of the time
// steps behind a leading 0.
template <std::size_t W>
void cumulated_times(Col<W> angle, double per_turn, std::size_t n, Col<W> t) {
    t[0] = 0.0;
    for (std::size_t k = 1; k < n; ++k) t[k] = (angle[k] - angle[k - 1]) / per_turn;
    for (std::size_t k = 2; k < n; ++k) t[k] = t[k - 1] + t[k];
}

// out[k] = c[k] (+ offset) for the cumulative trapezoid c[0] = 0,
// c[k] = c[k-1] + (t[k] - t[k-1]) (q[k-1] + q[k]) / 2 (scipy's, with an initial 0). `t` may be
// `out` itself: each time is read before its place is written.
template <std::size_t W>
void cumulative_trapezoid(Col<W> q, Col<W> t, std::size_t m, Col<W> out, const double* offset) {
    double sum = 0.0;
    double t_before = t[0];
    out[0] = offset != nullptr ? *offset + 0.0 : 0.0;
    for (std::size_t k = 1; k < m; ++k) {
        const double t_here = t[k];
        const double term = (t_here - t_before) * (q[k - 1] + q[k]) / 2.0;
        sum = k == 1 ? term : sum + term;  // a running sum from the first term, as cumsum's
        out[k] = offset != nullptr ? *offset + sum : sum;
        t_before = t_here;
    }
}

// Rows `order` of the two columns `a` and `b` into the result columns `ca` and `cb`.
template <std::size_t W>
void gather(Column a, Column b, const RowOrder& order, Col<W> ca, Col<W> cb) {
    if (order.identity) {
        for (std::size_t i = 0; i < order.count; ++i) {
            ca[i] = a[i];
            cb[i] = b[i];
        }
    } else {
        for (std::size_t i = 0; i < order.count; ++i) {
            ca[i] = a[order.rows[i]];
            cb[i] = b[order.rows[i]];
        }
    }
}

template <std::size_t W>
void gather(Column a, const RowOrder& order, Col<W> ca) {
    if (order.identity)
        for (std::size_t i = 0; i < order.count; ++i) ca[i] = a[i];
    else
        for (std::size_t i = 0; i < order.count; ++i) ca[i] = a[order.rows[i]];
}

// Radius of curvature at `c` of the parametric curve through p, c, q with unit parameter step;
// infinity where a strict test against 1e-10 takes the curve as straight or degenerate.
double three_point_radius(const Point& p, const Point& c, const Point& q) {
    constexpr double tiny = 1e-10;
    const double dx1 = c.x - p.x, dy1 = c.y - p.y;
    const double dx2 = q.x - c.x, dy2 = q.y - c.y;
    const double dx = (dx1 + dx2) / 2.0, dy = (dy1 + dy2) / 2.0;
    const double ddx = dx2 - dx1, ddy = dy2 - dy1;
    if (std::fabs(dx) < tiny && std::fabs(dy) < tiny) return kInf;
    const double numerator = std::fabs(dx * ddy - dy * ddx);
    const double squared = dx * dx + dy * dy;
    // s sqrt(s) is s^1.5 within an ulp or two at a fraction of pow's cost; near a threshold the
    // decision is taken on pow's own value.
    double denominator = squared * std::sqrt(squared);
    double curvature = numerator / denominator;
    if (std::fabs(denominator - tiny) <= 1e-12 * tiny || std::fabs(curvature - tiny) <= 1e-12 * tiny) {
        denominator = std::pow(squared, 1.5);
        curvature = numerator / denominator;
    }
    if (denominator < tiny) return kInf;
    if (curvature < tiny) return kInf;
    return 1.0 / curvature;
}

}  // namespace

RowOrder ascending_order(Column angles, std::size_t n) {
    RowOrder order;
    order.count = n;
    for (std::size_t i = 1; i < n && order.identity; ++i) order.identity = !angle_before(angles[i], angles[i - 1]);
    if (!order.identity) {
        order.rows.resize(n);
        for (std::size_t i = 0; i < n; ++i) order.rows[i] = i;
        sort_rows(angles, order.rows);
    }
    return order;
}

RowOrder rows_within_turn(Column angles, std::size_t n) {
    auto passes = [](double a) { return a >= 0.0 && a < 360.0; };
    RowOrder order;
    bool sorted = true;
    double last = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = angles[i];
        if (!passes(a)) continue;
        if (order.count > 0 && a < last) sorted = false;
        last = a;
        ++order.count;
    }
    if (order.count == n && sorted) return order;
    order.identity = false;
    order.rows.reserve(order.count);
    for (std::size_t i = 0; i < n; ++i)
        if (passes(angles[i])) order.rows.push_back(i);
    if (!sorted) sort_rows(angles, order.rows);
    return order;
}

void smooth3(double* a, std::size_t n, std::ptrdiff_t stride) {
    // Each value enters three sums with the same weight: its weighted value is taken once.
    const double w = 1.0 / 3.0;
    auto at = [&](std::size_t k) -> double& { return a[static_cast<std::ptrdiff_t>(k) * stride]; };
    double before = 0.0, here = at(0) * w;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double after = at(k + 1) * w;
        at(k) = k == 0 ? here + after : before + here + after;
        before = here;
        here = after;
    }
    at(n - 1) = before + here;
}

void velocity_acceleration(Column angles, Column heights, std::size_t n, double revolutions_per_second, double* out) {
    require_rows(n, "");
    const RowOrder order = ascending_order(angles, n);
    const Col<3> c0{out}, c1{out + 1}, c2{out + 2};
    const double per_turn = 360.0 * revolutions_per_second;
    // Each column holds what the next step reads, and the angles are put back at the end.
    gather(angles, heights, order, c0, c1);                                          // angle, height
    for (std::size_t k = 0; k + 1 < n; ++k) c2[k] = (c0[k + 1] - c0[k]) / per_turn;  // time step
    step_differences(c1, c2, n, c0);                                                 // velocity
    step_differences(c0, c2, n, c1);                                                 // acceleration
    smooth_into(c1, n, c2);
    smooth_into(c0, n, c1);
    gather(angles, order, c0);
}

void lift(Column angles, Column values, const RowOrder& rows, LiftInput input, double revolutions_per_second,
          double initial_height, double* out) {
    const std::size_t m = rows.count;
    require_rows(m, " with angles in [0, 360)");
    const double per_turn = 360.0 * revolutions_per_second;
    const Col<4> angle{out}, height{out + 1}, velocity{out + 2}, acceleration{out + 3};
    if (input == LiftInput::Velocity) {
        gather(angles, values, rows, angle, velocity);
        cumulated_times(angle, per_turn, m, acceleration);  // held there until the quotients come
        cumulative_trapezoid(velocity, acceleration, m, height, &initial_height);
        time_differences(velocity, acceleration, m, angle);
        smooth_into(angle, m, acceleration);
        gather(angles, rows, angle);
    } else {
        gather(angles, values, rows, angle, acceleration);
        cumulated_times(angle, per_turn, m, height);  // replaced by the heights as they are read
        cumulative_trapezoid(acceleration, height, m, velocity, nullptr);
        cumulative_trapezoid(velocity, height, m, height, &initial_height);
        smooth3(acceleration.p, m, 4);
    }
    smooth3(height.p, m, 4);
    smooth3(velocity.p, m, 4);
}

std::vector<Point> circle_points(double radius, std::size_t n) {
    const std::vector<double> theta = linspace_no_endpoint(0.0, kTwoPi, n);
    std::vector<Point> out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = {radius * std::cos(theta[k]), radius * std::sin(theta[k])};
    return out;
}

void curvature_and_angle(PointSpan pts, Point center, bool clockwise, double* out) {
    const std::size_t n = pts.size;
    // The angles a block at a time, through buffers that stay in cache.
    constexpr std::size_t kBlock = 256;
    double rel_y[kBlock], rel_x[kBlock];
    for (std::size_t first = 0; first < n; first += kBlock) {
        const std::size_t count = std::min(kBlock, n - first);
        for (std::size_t j = 0; j < count; ++j) {
            rel_y[j] = pts[first + j].y - center.y;
            rel_x[j] = pts[first + j].x - center.x;
        }
        atan2_each(rel_y, rel_x, rel_y, count);
        for (std::size_t j = 0; j < count; ++j) {
            double a = to_degrees(rel_y[j]);
            if (clockwise) a = -a;
            out[2 * (first + j)] = normalize_angle(a);
        }
    }

    if (n < 3) {
        for (std::size_t i = 0; i < n; ++i) out[2 * i + 1] = kInf;
        return;
    }
    for (std::size_t i = 1; i + 1 < n; ++i) out[2 * i + 1] = three_point_radius(pts[i - 1], pts[i], pts[i + 1]);
    out[1] = out[3];
    out[2 * n - 1] = out[2 * n - 3];
}

}  // namespace camcore
