#include "camcore/conjugate.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// `o` turned clockwise by theta about the origin: where the centre (or pivot) stands while the
// mate has turned by theta.
Point turned_clockwise(Point o, double theta) {
    const double cos_t = std::cos(-theta), sin_t = std::sin(-theta);
    return {o.x * cos_t - o.y * sin_t, o.x * sin_t + o.y * cos_t};
}

// ---------------------------------------------------------------- the extreme direction

// Directions are ordered without arctangents, by a pseudo-angle in [-4, 4] that grows with the
// angle in (-pi, pi]: the ratio r = min(|x|, |y|) / max(|x|, |y|) gives the angle within an
// octant of the first quadrant (r below the diagonal, 2 - r above it), 4 - that for x < 0, and
// the sign of y (the sign bit, so that y = -0 with x < 0 is -pi as for atan2). Every step rounds
// monotonically, so the pseudo-angle never falls while the angle rises: the largest angle is
// among the points of the largest pseudo-angle, which are settled by their own arctangents.
// In [0, 2 pi) the pseudo-angle is the same plus 8 where it is negative.
inline double pseudo_angle(double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double r = (ax < ay ? ax : ay) / (ax < ay ? ay : ax);
    double v = ay > ax ? 2.0 - r : r;
    v = x < 0 ? 4.0 - v : v;
    return std::copysign(v, y);
}

inline double turned_pseudo(double v) { return v < 0 ? v + 8.0 : v; }
inline double turned_angle(double a) { return a < 0 ? a + kTwoPi : a; }

// numpy's max: a NaN wins, the first of equal values stays.
inline void np_max_step(double& m, double v) {
    if (!(m >= v || std::isnan(m))) m = v;
}

// Every arctangent taken: for a point that is not a number or sits on the centre.
double extreme_direction_by_arctangents(const double* xs, const double* ys, std::size_t n, Point o) {
    std::vector<double> angles(n);
    bool above = false, below = false;
    for (std::size_t i = 0; i < n; ++i) {
        angles[i] = std::atan2(ys[i] - o.y, xs[i] - o.x);
        above = above || angles[i] > 2.0;
        below = below || angles[i] < -2.0;
    }
    const bool turn = above && below;
    double m = turn ? turned_angle(angles[0]) : angles[0];
    for (std::size_t i = 1; i < n; ++i) np_max_step(m, turn ? turned_angle(angles[i]) : angles[i]);
    return turn ? std::atan2(std::sin(m), std::cos(m)) : m;
}

// The pseudo-angle of the direction 2.0 rad; the one of -2.0 is its negative. Pseudo-angles this
// close to it are settled by the arctangent.
const double kPseudoTwo = pseudo_angle(std::cos(2.0), std::sin(2.0));
constexpr double kBoundMargin = 1e-9;

// The columns of a path and the scratch space of one scan.
struct DirectionScan {
    std::vector<double> xs, ys, pseudo;

    explicit DirectionScan(PointSpan curve) : xs(curve.size), ys(curve.size), pseudo(curve.size) {
        for (std::size_t i = 0; i < curve.size; ++i) xs[i] = curve[i].x, ys[i] = curve[i].y;
    }

    double extreme(Point o) {
        const std::size_t n = xs.size();
        if (n == 0) raise(ErrorKind::Value, "zero-size array to reduction operation maximum which has no identity");
        double* v = pseudo.data();
        double plain_max = -INFINITY, turned_max = -INFINITY;
        int above = 0, below = 0, near = 0, invalid = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double p = pseudo_angle(xs[i] - o.x, ys[i] - o.y);
            v[i] = p;
            invalid |= p != p;  // NaN: a NaN coordinate, or the point on the centre
            plain_max = p > plain_max ? p : plain_max;
            const double t = turned_pseudo(p);
            turned_max = t > turned_max ? t : turned_max;
            above |= p > kPseudoTwo;
            below |= p < -kPseudoTwo;
            near |= std::fabs(std::fabs(p) - kPseudoTwo) <= kBoundMargin;
        }
        if (invalid) return extreme_direction_by_arctangents(xs.data(), ys.data(), n, o);
        if (near) {
            // Some angle lies within rounding of 2.0 or -2.0: those points ask their arctangent.
            above = below = 0;
            for (std::size_t i = 0; i < n; ++i) {
                if (std::fabs(std::fabs(v[i]) - kPseudoTwo) <= kBoundMargin) {
                    const double a = std::atan2(ys[i] - o.y, xs[i] - o.x);
                    above |= a > 2.0;
                    below |= a < -2.0;
                } else {
                    above |= v[i] > kPseudoTwo;
                    below |= v[i] < -kPseudoTwo;
                }
            }
        }
        const bool turn = above && below;
        const double top = turn ? turned_max : plain_max;
        double m = kNan;
        for (std::size_t i = 0; i < n; ++i) {
            if ((turn ? turned_pseudo(v[i]) : v[i]) != top) continue;
            double a = std::atan2(ys[i] - o.y, xs[i] - o.x);
            if (turn) a = turned_angle(a);
            if (std::isnan(m))
                m = a;
            else
                np_max_step(m, a);
        }
        return turn ? std::atan2(std::sin(m), std::cos(m)) : m;
    }
};

}  // namespace

double extreme_direction(PointSpan curve, Point o) { return DirectionScan(curve).extreme(o); }

// ---------------------------------------------------------------- envelope

namespace {

struct Line {
    double nx, ny, c;
};

// The intersection of two lines by LU with partial pivoting, as LAPACK's solver takes a 2 x 2
// system. False when the pair is skipped: |det| < 1e-4, or an exactly singular matrix.
bool intersect(const Line& l1, const Line& l2, Point& p) {
    double a11 = l1.nx, a12 = l1.ny, b1 = l1.c;
    double a21 = l2.nx, a22 = l2.ny, b2 = l2.c;
    double sign = 1.0;
    if (std::fabs(a21) > std::fabs(a11)) {
        std::swap(a11, a21);
        std::swap(a12, a22);
        std::swap(b1, b2);
        sign = -1.0;
    }
    if (a11 == 0) return false;  // both first entries 0: singular
    const double l = a21 * (1.0 / a11);
    const double u22 = a22 - l * a12;
    const double det = sign * (a11 * u22);
    if (std::fabs(det) < 1e-4) return false;
    if (u22 == 0) return false;
    const double y2 = b2 - l * b1;
    const double x2 = y2 / u22;
    const double x1 = (b1 - a12 * x2) / a11;
    p = {x1, x2};
    return true;
}

}  // namespace

std::vector<Point> drop_outliers(const std::vector<Point>& pts, double ratio) {
    const std::size_t n = pts.size();
    if (n == 0) return {};
    double sx = 0.0, sy = 0.0;
    for (const Point& p : pts) sx += p.x, sy += p.y;
    const Point center{sx / static_cast<double>(n), sy / static_cast<double>(n)};
    std::vector<double> dists(n);
    bool any_nan = false;
    for (std::size_t i = 0; i < n; ++i) {
        dists[i] = distance(center, pts[i]);
        any_nan = any_nan || std::isnan(dists[i]);
    }
    double median = kNan;
    if (!any_nan) {
        std::vector<double> sorted = dists;
        const std::size_t mid = n / 2;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(mid), sorted.end());
        median = sorted[mid];
        if (n % 2 == 0) {
            const double below = *std::max_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(mid));
            median = (below + median) / 2.0;
        }
    }
    const double bound = median * ratio;
    std::vector<Point> kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (dists[i] < bound || (median == 0 && dists[i] == 0)) kept.push_back(pts[i]);
    return kept;
}

std::vector<Point> conjugate_envelope(std::vector<Point> c1, Point o, double angle_deg, std::size_t num_steps,
                                      double dist_threshold_ratio) {
    close_path(c1);
    const PointSpan curve = span_of(c1);
    const double beta = to_radians(angle_deg);
    const std::vector<double> thetas = linspace_no_endpoint(0.0, kTwoPi, num_steps);
    std::vector<double> xs(c1.size());
    for (std::size_t i = 0; i < c1.size(); ++i) xs[i] = c1[i].x;
    const double center_x = pairwise_sum(xs.data(), xs.size()) / static_cast<double>(xs.size());
    const bool o_left = o.x < center_x;

    DirectionScan scan(curve);
    std::vector<Line> lines(num_steps);
    for (std::size_t k = 0; k < num_steps; ++k) {
        poll_interrupt();
        const Point turned = turned_clockwise(o, thetas[k]);
        const double psi_1 = scan.extreme(turned);
        const double psi_2 = o_left ? psi_1 - beta : psi_1 + beta;
        const double nx = -std::sin(psi_2), ny = std::cos(psi_2);
        lines[k] = {nx, ny, nx * turned.x + ny * turned.y};
    }

    std::vector<Point> c2;
    c2.reserve(num_steps);
    for (std::size_t i = 0; i < num_steps; ++i) {
        Point p;
        if (intersect(lines[i], lines[(i + 1) % num_steps], p)) c2.push_back(p);
    }
    return drop_outliers(c2, dist_threshold_ratio);
}

// ---------------------------------------------------------------- dual arm

void arm_crossings(PointSpan curve, Point o, double l1, std::vector<Point>& out, std::vector<double>& dists) {
    out.clear();
    const std::size_t n = curve.size;
    dists.resize(n);
    for (std::size_t i = 0; i < n; ++i) dists[i] = distance(o, curve[i]);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (std::signbit(dists[k] - l1) == std::signbit(dists[k + 1] - l1)) continue;
        const double d_start = dists[k], d_end = dists[k + 1];
        const double t = std::fabs(d_end - d_start) < 1e-9 ? 0.5 : (l1 - d_start) / (d_end - d_start);
        const Point& a = curve[k];
        const Point& b = curve[k + 1];
        out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
    }
}

std::vector<Point> dual_arm_trace(std::vector<Point> c1, Point o, double l1, double l2, double angle_deg,
                                  std::size_t num_steps) {
    close_path(c1);
    const PointSpan curve = span_of(c1);
    const double beta = to_radians(angle_deg);
    const std::vector<double> thetas = linspace_no_endpoint(0.0, kTwoPi, num_steps);
    std::vector<Point> trace(num_steps, Point{kNan, kNan});
    std::vector<Point> candidates;
    std::vector<double> dists;
    bool have_last = false;
    Point last{};
    for (std::size_t k = 0; k < num_steps; ++k) {
        poll_interrupt();
        const Point pivot = turned_clockwise(o, thetas[k]);
        arm_crossings(curve, pivot, l1, candidates, dists);
        // A crossing with a coordinate that is not finite is no contact.
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [](const Point& p) { return !(std::isfinite(p.x) && std::isfinite(p.y)); }),
                         candidates.end());
        if (candidates.empty()) continue;
        std::size_t best = 0;
        if (have_last) {
            double min_dist = INFINITY;
            for (std::size_t i = 0; i < candidates.size(); ++i) {
                const double d = distance(last, candidates[i]);
                if (d < min_dist) {
                    min_dist = d;
                    best = i;
                }
            }
        }
        last = candidates[best];
        have_last = true;
        const double angle_v2 = std::atan2(last.y - pivot.y, last.x - pivot.x) + beta;
        trace[k] = {pivot.x + l2 * std::cos(angle_v2), pivot.y + l2 * std::sin(angle_v2)};
    }
    return trace;
}

}  // namespace camcore
