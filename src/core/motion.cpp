#include "camcore/motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/vector_math.hpp"

namespace camcore {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// NaN sorts after every number; NaNs are equivalent to one another (a strict weak order).
inline bool angle_before(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

void require_rows(std::size_t n, const char* what) {
    if (n < 3)
        raise(ErrorKind::Value, std::string(what) + " holds " + std::to_string(n) + " row" + (n == 1 ? "" : "s") +
                                    "; at least 3 are needed");
}

// d[i] = (q[i+1] - q[i-1]) / (step[i] + step[i-1]) inside, one-sided quotients at both ends.
std::vector<double> row_differences(const std::vector<double>& q, const std::vector<double>& step) {
    const std::size_t n = q.size();
    std::vector<double> d(n);
    d[0] = (q[1] - q[0]) / step[0];
    for (std::size_t i = 1; i + 1 < n; ++i) d[i] = (q[i + 1] - q[i - 1]) / (step[i] + step[i - 1]);
    d[n - 1] = (q[n - 1] - q[n - 2]) / step[n - 2];
    return d;
}

// (b - a) / (360 rps) between consecutive angles.
std::vector<double> time_steps(const std::vector<double>& angles, double revolutions_per_second) {
    const double per_turn = 360.0 * revolutions_per_second;
    std::vector<double> dt(angles.size() - 1);
    for (std::size_t k = 0; k + 1 < angles.size(); ++k) dt[k] = (angles[k + 1] - angles[k]) / per_turn;
    return dt;
}

// c[0] = 0, c[k] = c[k-1] + (t[k] - t[k-1]) (q[k-1] + q[k]) / 2: scipy's cumulative trapezoid
// with an initial 0.
std::vector<double> cumulative_trapezoid(const std::vector<double>& q, const std::vector<double>& t) {
    std::vector<double> c(q.size());
    c[0] = 0.0;
    double sum = 0.0;
    for (std::size_t k = 1; k < q.size(); ++k) {
        sum += (t[k] - t[k - 1]) * (q[k - 1] + q[k]) / 2.0;
        c[k] = sum;
    }
    return c;
}

std::vector<double> plus(double offset, std::vector<double> c) {
    for (double& v : c) v = offset + v;
    return c;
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

std::vector<std::size_t> ascending_order(const double* angles, std::size_t n) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    bool sorted = true;
    for (std::size_t i = 1; i < n && sorted; ++i) sorted = !angle_before(angles[i], angles[i - 1]);
    if (!sorted)
        std::stable_sort(order.begin(), order.end(),
                         [angles](std::size_t a, std::size_t b) { return angle_before(angles[a], angles[b]); });
    return order;
}

std::vector<double> smooth3(const std::vector<double>& a) {
    const std::size_t n = a.size();
    const double w = 1.0 / 3.0;
    std::vector<double> s(n);
    s[0] = a[0] * w + a[1] * w;
    for (std::size_t k = 1; k + 1 < n; ++k) s[k] = a[k - 1] * w + a[k] * w + a[k + 1] * w;
    s[n - 1] = a[n - 2] * w + a[n - 1] * w;
    return s;
}

MotionTable velocity_acceleration(const std::vector<double>& angles, const std::vector<double>& heights,
                                  double revolutions_per_second) {
    const std::size_t n = angles.size();
    require_rows(n, "the table");
    const std::vector<std::size_t> order = ascending_order(angles.data(), n);
    MotionTable t;
    t.angles.resize(n);
    std::vector<double> h(n);
    for (std::size_t i = 0; i < n; ++i) {
        t.angles[i] = angles[order[i]];
        h[i] = heights[order[i]];
    }
    const std::vector<double> dt = time_steps(t.angles, revolutions_per_second);
    const std::vector<double> v = row_differences(h, dt);
    const std::vector<double> a = row_differences(v, dt);
    t.velocity = smooth3(v);
    t.acceleration = smooth3(a);
    return t;
}

TurnRows rows_within_turn(const std::vector<double>& angles, const std::vector<double>& values) {
    TurnRows r;
    std::vector<double> a, q;
    a.reserve(angles.size());
    q.reserve(angles.size());
    for (std::size_t i = 0; i < angles.size(); ++i) {
        if (angles[i] >= 0.0 && angles[i] < 360.0) {
            a.push_back(angles[i]);
            q.push_back(values[i]);
        }
    }
    r.dropped = angles.size() - a.size();
    const std::vector<std::size_t> order = ascending_order(a.data(), a.size());
    r.angles.resize(a.size());
    r.values.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        r.angles[i] = a[order[i]];
        r.values[i] = q[order[i]];
    }
    return r;
}

MotionTable lift(const TurnRows& rows, LiftInput input, double revolutions_per_second, double initial_height) {
    const std::size_t m = rows.angles.size();
    require_rows(m, "the range [0, 360)");
    const std::vector<double> dt = time_steps(rows.angles, revolutions_per_second);
    std::vector<double> times(m);
    times[0] = 0.0;
    for (std::size_t k = 1; k < m; ++k) times[k] = times[k - 1] + dt[k - 1];

    std::vector<double> h, v, a;
    if (input == LiftInput::Velocity) {
        v = rows.values;
        h = plus(initial_height, cumulative_trapezoid(v, times));
        a.resize(m);
        a[0] = (v[1] - v[0]) / (times[1] - times[0]);
        for (std::size_t i = 1; i + 1 < m; ++i) a[i] = (v[i + 1] - v[i - 1]) / (times[i + 1] - times[i - 1]);
        a[m - 1] = (v[m - 1] - v[m - 2]) / (times[m - 1] - times[m - 2]);
    } else {
        a = rows.values;
        v = cumulative_trapezoid(a, times);
        h = plus(initial_height, cumulative_trapezoid(v, times));
    }
    MotionTable t;
    t.angles = rows.angles;
    t.heights = smooth3(h);
    t.velocity = smooth3(v);
    t.acceleration = smooth3(a);
    return t;
}

std::vector<Point> circle_points(double radius, std::size_t n) {
    const std::vector<double> theta = linspace_no_endpoint(0.0, 2.0 * kPi, n);
    std::vector<Point> out(n);
    for (std::size_t k = 0; k < n; ++k) out[k] = {radius * std::cos(theta[k]), radius * std::sin(theta[k])};
    return out;
}

void curvature_and_angle(PointSpan pts, Point center, bool clockwise, double* out) {
    const std::size_t n = pts.size;
    std::vector<double> rel_y(n), rel_x(n);
    for (std::size_t i = 0; i < n; ++i) {
        rel_y[i] = pts[i].y - center.y;
        rel_x[i] = pts[i].x - center.x;
    }
    atan2_each(rel_y.data(), rel_x.data(), rel_y.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
        double a = to_degrees(rel_y[i]);
        if (clockwise) a = -a;
        out[2 * i] = normalize_angle(a);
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
