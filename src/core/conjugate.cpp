#include "camcore/conjugate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/parallel.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace camcore {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Point directions the envelope takes at least per chunk of steps handed to a thread (a few
// milliseconds' work): shorter work runs in the calling thread, where starting threads and
// waiting for them on a busy machine would cost more than it saves.
constexpr std::size_t kDirectionsPerChunk = std::size_t{1} << 22;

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
inline double pseudo_angle(double x, double y) noexcept {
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

// What one pass over the pseudo-angles of the points seen from a centre tells.
struct PseudoSummary {
    double max = -INFINITY;  // largest pseudo-angle
    double min = INFINITY;   // smallest
    double sum = 0.0;        // NaN when some pseudo-angle is (a sum of values in [-4, 4] is finite)

    void add(double p) {
        max = p > max ? p : max;
        min = p < min ? p : min;
        sum += p;
    }

    // Takes in the lanes of a vector pass: its largest, smallest and sums per lane.
    void merge_lanes(const double* lane_max, const double* lane_min, const double* lane_sum, int lanes) {
        for (int k = 0; k < lanes; ++k) {
            max = lane_max[k] > max ? lane_max[k] : max;
            min = lane_min[k] < min ? lane_min[k] : min;
            sum += lane_sum[k];
        }
    }
};

// v[i] = pseudo_angle of point i seen from o, for i in [first, n), summarised into s.
void pseudo_pass_plain(const double* xs, const double* ys, std::size_t first, std::size_t n, Point o, double* v,
                       PseudoSummary& s) {
    for (std::size_t i = first; i < n; ++i) {
        v[i] = pseudo_angle(xs[i] - o.x, ys[i] - o.y);
        s.add(v[i]);
    }
}

// The largest of m and the pseudo-angles of v[first, n) in [0, 2 pi) terms.
double turned_max_plain(const double* v, std::size_t first, std::size_t n, double m) {
    for (std::size_t i = first; i < n; ++i) {
        const double t = turned_pseudo(v[i]);
        m = t > m ? t : m;
    }
    return m;
}

// The first index from `first` on whose pseudo-angle (in [0, 2 pi) terms when `turned`) equals
// `top`, or n.
std::size_t next_equal_plain(const double* v, std::size_t first, std::size_t n, double top, bool turned) {
    for (std::size_t i = first; i < n; ++i)
        if ((turned ? turned_pseudo(v[i]) : v[i]) == top) return i;
    return n;
}

#if defined(__x86_64__)

// The same passes eight or four points at a time. Every lane takes the steps of pseudo_angle()
// with the same roundings (IEEE division; the sign of y set into a value that is +0 or more, or
// NaN), so the values are those of the plain pass; the largest and smallest over the lanes can
// differ from the plain pass's only in the sign of a zero, which no comparison sees.

// GCC's plain _mm512_max_pd, _mm512_min_pd and _mm512_andnot_si512 start from an undefined
// vector, which strict builds report: the masked forms with every lane set, and a plain AND,
// are the same instructions.
constexpr __mmask8 kAllLanes = 0xFF;

// Each vector pass leaves the last points (fewer than a vector) to the plain pass: it returns
// where it stopped.
__attribute__((target("avx512f"))) std::size_t pseudo_pass_avx512(const double* xs, const double* ys, std::size_t n,
                                                                  Point o, double* v, PseudoSummary& s) {
    const __m512d ox = _mm512_set1_pd(o.x), oy = _mm512_set1_pd(o.y), zero = _mm512_setzero_pd();
    const __m512d two = _mm512_set1_pd(2.0), four = _mm512_set1_pd(4.0);
    const __m512i sign = _mm512_set1_epi64(std::numeric_limits<std::int64_t>::min());
    const __m512i magnitude = _mm512_set1_epi64(std::numeric_limits<std::int64_t>::max());
    __m512d max = _mm512_set1_pd(-INFINITY), min = _mm512_set1_pd(INFINITY), sum = zero;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m512d x = _mm512_sub_pd(_mm512_loadu_pd(xs + i), ox);
        const __m512d y = _mm512_sub_pd(_mm512_loadu_pd(ys + i), oy);
        const __m512i y_sign = _mm512_and_si512(sign, _mm512_castpd_si512(y));
        const __m512d ax = _mm512_castsi512_pd(_mm512_and_si512(magnitude, _mm512_castpd_si512(x)));
        const __m512d ay = _mm512_castsi512_pd(_mm512_xor_si512(y_sign, _mm512_castpd_si512(y)));
        const __mmask8 x_below = _mm512_cmp_pd_mask(ax, ay, _CMP_LT_OQ);
        const __m512d r = _mm512_div_pd(_mm512_mask_blend_pd(x_below, ay, ax), _mm512_mask_blend_pd(x_below, ax, ay));
        __m512d p = _mm512_mask_sub_pd(r, _mm512_cmp_pd_mask(ay, ax, _CMP_GT_OQ), two, r);
        p = _mm512_mask_sub_pd(p, _mm512_cmp_pd_mask(x, zero, _CMP_LT_OQ), four, p);
        p = _mm512_castsi512_pd(_mm512_or_si512(_mm512_castpd_si512(p), y_sign));
        _mm512_storeu_pd(v + i, p);
        max = _mm512_mask_max_pd(max, kAllLanes, p, max);  // p > max ? p : max
        min = _mm512_mask_min_pd(min, kAllLanes, p, min);  // p < min ? p : min
        sum = _mm512_add_pd(sum, p);
    }
    alignas(64) double lanes[3][8];
    _mm512_store_pd(lanes[0], max);
    _mm512_store_pd(lanes[1], min);
    _mm512_store_pd(lanes[2], sum);
    s.merge_lanes(lanes[0], lanes[1], lanes[2], 8);
    return i;
}

__attribute__((target("avx2"))) std::size_t pseudo_pass_avx2(const double* xs, const double* ys, std::size_t n, Point o,
                                                             double* v, PseudoSummary& s) {
    const __m256d ox = _mm256_set1_pd(o.x), oy = _mm256_set1_pd(o.y);
    const __m256d sign = _mm256_set1_pd(-0.0), zero = _mm256_setzero_pd();
    const __m256d two = _mm256_set1_pd(2.0), four = _mm256_set1_pd(4.0);
    __m256d max = _mm256_set1_pd(-INFINITY), min = _mm256_set1_pd(INFINITY), sum = zero;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d x = _mm256_sub_pd(_mm256_loadu_pd(xs + i), ox);
        const __m256d y = _mm256_sub_pd(_mm256_loadu_pd(ys + i), oy);
        const __m256d ax = _mm256_andnot_pd(sign, x), ay = _mm256_andnot_pd(sign, y);
        const __m256d x_below = _mm256_cmp_pd(ax, ay, _CMP_LT_OQ);
        const __m256d r = _mm256_div_pd(_mm256_blendv_pd(ay, ax, x_below), _mm256_blendv_pd(ax, ay, x_below));
        __m256d p = _mm256_blendv_pd(r, _mm256_sub_pd(two, r), _mm256_cmp_pd(ay, ax, _CMP_GT_OQ));
        p = _mm256_blendv_pd(p, _mm256_sub_pd(four, p), _mm256_cmp_pd(x, zero, _CMP_LT_OQ));
        p = _mm256_or_pd(p, _mm256_and_pd(sign, y));
        _mm256_storeu_pd(v + i, p);
        max = _mm256_max_pd(p, max);  // p > max ? p : max
        min = _mm256_min_pd(p, min);  // p < min ? p : min
        sum = _mm256_add_pd(sum, p);
    }
    alignas(32) double lanes[3][4];
    _mm256_store_pd(lanes[0], max);
    _mm256_store_pd(lanes[1], min);
    _mm256_store_pd(lanes[2], sum);
    s.merge_lanes(lanes[0], lanes[1], lanes[2], 4);
    return i;
}

__attribute__((target("avx2"))) double turned_max_avx2(const double* v, std::size_t n) {
    const __m256d zero = _mm256_setzero_pd(), eight = _mm256_set1_pd(8.0);
    __m256d max = _mm256_set1_pd(-INFINITY);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m256d p = _mm256_loadu_pd(v + i);
        max = _mm256_max_pd(_mm256_blendv_pd(p, _mm256_add_pd(p, eight), _mm256_cmp_pd(p, zero, _CMP_LT_OQ)), max);
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, max);
    double m = -INFINITY;
    for (double t : lanes) m = t > m ? t : m;
    return turned_max_plain(v, i, n, m);
}

__attribute__((target("avx2"))) std::size_t next_equal_avx2(const double* v, std::size_t first, std::size_t n,
                                                            double top, bool turned) {
    const __m256d t = _mm256_set1_pd(top), zero = _mm256_setzero_pd(), eight = _mm256_set1_pd(8.0);
    std::size_t i = first;
    for (; i + 4 <= n; i += 4) {
        __m256d p = _mm256_loadu_pd(v + i);
        if (turned) p = _mm256_blendv_pd(p, _mm256_add_pd(p, eight), _mm256_cmp_pd(p, zero, _CMP_LT_OQ));
        const int hit = _mm256_movemask_pd(_mm256_cmp_pd(p, t, _CMP_EQ_OQ));
        if (hit != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hit)));
    }
    return next_equal_plain(v, i, n, top, turned);
}

#endif

PseudoSummary pseudo_pass(ScanKernel kernel, const double* xs, const double* ys, std::size_t n, Point o, double* v) {
    PseudoSummary s;
    std::size_t done = 0;
#if defined(__x86_64__)
    if (kernel == ScanKernel::Avx512) done = pseudo_pass_avx512(xs, ys, n, o, v, s);
    if (kernel == ScanKernel::Avx2) done = pseudo_pass_avx2(xs, ys, n, o, v, s);
#endif
    (void)kernel;
    pseudo_pass_plain(xs, ys, done, n, o, v, s);
    return s;
}

double turned_max(ScanKernel kernel, const double* v, std::size_t n) {
#if defined(__x86_64__)
    if (kernel != ScanKernel::Plain) return turned_max_avx2(v, n);
#endif
    (void)kernel;
    return turned_max_plain(v, 0, n, -INFINITY);
}

std::size_t next_equal(ScanKernel kernel, const double* v, std::size_t first, std::size_t n, double top, bool turned) {
#if defined(__x86_64__)
    if (kernel != ScanKernel::Plain) return next_equal_avx2(v, first, n, top, turned);
#endif
    (void)kernel;
    return next_equal_plain(v, first, n, top, turned);
}

inline bool near_bound(double p) { return std::fabs(std::fabs(p) - kPseudoTwo) <= kBoundMargin; }

// The columns of a path, read by every scan of it.
struct PathColumns {
    std::vector<double> xs, ys;

    explicit PathColumns(PointSpan curve) : xs(curve.size), ys(curve.size) {
        for (std::size_t i = 0; i < curve.size; ++i) xs[i] = curve[i].x, ys[i] = curve[i].y;
    }
};

// The extreme direction of a path seen from one centre after another; `pseudo` is the scratch
// space of one scan, so each thread keeps its own.
struct DirectionScan {
    const PathColumns& path;
    ScanKernel kernel;
    std::vector<double> pseudo;

    DirectionScan(const PathColumns& columns, ScanKernel k) : path(columns), kernel(k), pseudo(columns.xs.size()) {}

    double extreme(Point o) {
        const double* xs = path.xs.data();
        const double* ys = path.ys.data();
        const std::size_t n = path.xs.size();
        if (n == 0) raise(ErrorKind::Value, "zero-size array to reduction operation maximum which has no identity");
        double* v = pseudo.data();
        const PseudoSummary s = pseudo_pass(kernel, xs, ys, n, o, v);
        if (std::isnan(s.sum)) return extreme_direction_by_arctangents(xs, ys, n, o);
        bool above = s.max > kPseudoTwo, below = s.min < -kPseudoTwo;
        // Pseudo-angles within rounding of the bounds (near_bound) are settled by their points'
        // arctangents. Near ones of one sign form one run of values, so they can decide the
        // bound of their sign only when the largest (positive side) or smallest (negative side)
        // pseudo-angle is among them: beyond the run, that extreme decides as it stands; short
        // of it, there are none.
        if (near_bound(s.max) || near_bound(s.min)) {
            above = below = false;
            for (std::size_t i = 0; i < n; ++i) {
                if (near_bound(v[i])) {
                    const double a = std::atan2(ys[i] - o.y, xs[i] - o.x);
                    above = above || a > 2.0;
                    below = below || a < -2.0;
                } else {
                    above = above || v[i] > kPseudoTwo;
                    below = below || v[i] < -kPseudoTwo;
                }
            }
        }
        const bool turn = above && below;
        const double top = turn ? turned_max(kernel, v, n) : s.max;
        double m = kNan;
        for (std::size_t i = next_equal(kernel, v, 0, n, top, turn); i < n;
             i = next_equal(kernel, v, i + 1, n, top, turn)) {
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

std::vector<ScanKernel> scan_kernels() {
    std::vector<ScanKernel> kernels{ScanKernel::Plain};
#if defined(__x86_64__)
    // The AVX-512 pass shares the AVX2 kernels' later passes.
    if (__builtin_cpu_supports("avx2")) kernels.push_back(ScanKernel::Avx2);
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f")) kernels.push_back(ScanKernel::Avx512);
#endif
    return kernels;
}

ScanKernel best_scan_kernel() {
    static const ScanKernel best = scan_kernels().back();
    return best;
}

double extreme_direction(PointSpan curve, Point o, ScanKernel kernel) {
    const PathColumns columns(curve);
    return DirectionScan(columns, kernel).extreme(o);
}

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
    const PathColumns columns(curve);
    const double center_x = pairwise_sum(columns.xs.data(), curve.size) / static_cast<double>(curve.size);
    const bool o_left = o.x < center_x;

    // The steps are independent: long work is spread over threads.
    std::vector<Line> lines(num_steps);
    parallel_for(num_steps, kDirectionsPerChunk / curve.size + 1, [&](std::size_t first, std::size_t last) {
        DirectionScan scan(columns, best_scan_kernel());
        for (std::size_t k = first; k < last; ++k) {
            const Point turned = turned_clockwise(o, thetas[k]);
            const double psi_1 = scan.extreme(turned);
            const double psi_2 = o_left ? psi_1 - beta : psi_1 + beta;
            const double nx = -std::sin(psi_2), ny = std::cos(psi_2);
            lines[k] = {nx, ny, nx * turned.x + ny * turned.y};
        }
    });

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
