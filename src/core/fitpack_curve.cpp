#include "camcore/fitpack_curve.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/parallel.hpp"

namespace camcore {

namespace {

// Evaluations per chunk of work when a run is split over threads.
constexpr std::size_t kGrain = 4096;
// Parameters made at a time by evaluate_linspace.
constexpr std::size_t kGridBlock = 256;

// Points per batch of evaluation: points in one knot interval go through the recurrence side by
// side, which lets the processor overlap their divisions (and the compiler pair them in vector
// registers); every operation stays the one FITPACK makes for each point.
constexpr int kBatch = 8;
constexpr std::size_t kBatchSize = kBatch;

// Whether x lies in knot interval s of [lo, hi] (see `interval`).
inline bool in_interval(const double* t, std::size_t lo, std::size_t hi, double x, std::size_t s) {
    return (s == lo || t[s] <= x) && (s == hi || x < t[s + 1]);
}

// The knot interval splev's search ends in for x: the largest l in [lo, hi] with t[l] <= x (lo
// when there is none, so points before the spline take its first piece), where lo = k and
// hi = n - k - 2 bound the spline's own intervals. A NaN ends in hi, as splev's search runs up
// for it. With knots that never decrease this does not depend on where the search starts, so
// `l`, the previous point's interval, only saves the search when it still holds.
std::size_t interval(const double* t, std::size_t lo, std::size_t hi, double x, std::size_t l) {
    if (std::isnan(x)) return hi;
    if (in_interval(t, lo, hi, x, l)) return l;
    if (l < hi && in_interval(t, lo, hi, x, l + 1)) return l + 1;
    // First knot after t[lo] that lies beyond x, among t[lo + 1 .. hi].
    return static_cast<std::size_t>(std::upper_bound(t + lo + 1, t + hi + 1, x) - t) - 1;
}

// The curve at the B points x[0 .. B) of knot interval l: FITPACK's fpbspl for each point (the
// K + 1 non-zero B-splines at x by the recurrence of de Boor and Cox, a zero weight where two
// knots coincide), then splev's sum of coefficient times B-spline from 0.0, each coordinate on
// its own. The operations and their order are FITPACK's, so each rounding is the same (no
// contraction into fused multiply-adds); the points only share the knot differences, which
// FITPACK computes alike for each.
template <int K, int B>
void values_in_interval(const double* t, const double* cx, const double* cy, const double* x, std::size_t l,
                        Point* out) {
    double h[K + 1][B];
    double hh[K][B];
    for (int b = 0; b < B; ++b) h[0][b] = 1.0;
    for (int j = 1; j <= K; ++j) {
        for (int i = 0; i < j; ++i)
            for (int b = 0; b < B; ++b) hh[i][b] = h[i][b];
        for (int b = 0; b < B; ++b) h[0][b] = 0.0;
        for (int i = 1; i <= j; ++i) {
            const double right = t[l + static_cast<std::size_t>(i)];
            const double left = t[l + static_cast<std::size_t>(i) - static_cast<std::size_t>(j)];
            if (right == left) {
                for (int b = 0; b < B; ++b) h[i][b] = 0.0;
                continue;
            }
            const double width = right - left;
            for (int b = 0; b < B; ++b) {
                const double f = hh[i - 1][b] / width;
                h[i - 1][b] = h[i - 1][b] + f * (right - x[b]);
                h[i][b] = f * (x[b] - left);
            }
        }
    }
    double sx[B], sy[B];
    for (int b = 0; b < B; ++b) sx[b] = sy[b] = 0.0;
    const std::size_t first = l - static_cast<std::size_t>(K);
    for (int j = 0; j <= K; ++j) {
        const double ax = cx[first + static_cast<std::size_t>(j)];
        const double ay = cy[first + static_cast<std::size_t>(j)];
        for (int b = 0; b < B; ++b) {
            sx[b] = sx[b] + ax * h[j][b];
            sy[b] = sy[b] + ay * h[j][b];
        }
    }
    for (int b = 0; b < B; ++b) out[b] = Point{sx[b], sy[b]};
}

template <int K>
void evaluate_run(const std::vector<double>& t, const std::vector<double>& cx, const std::vector<double>& cy,
                  const double* x, std::size_t m, Point* out) {
    const double* const knots = t.data();
    const std::size_t lo = K;
    const std::size_t hi = t.size() - K - 2;
    std::size_t l = lo;
    std::size_t i = 0;
    while (i < m) {
        l = interval(knots, lo, hi, x[i], l);
        bool shared = i + kBatchSize <= m;
        for (std::size_t b = 1; shared && b < kBatchSize; ++b) shared = in_interval(knots, lo, hi, x[i + b], l);
        if (shared) {
            values_in_interval<K, kBatch>(knots, cx.data(), cy.data(), x + i, l, out + i);
            i += kBatchSize;
        } else {
            values_in_interval<K, 1>(knots, cx.data(), cy.data(), x + i, l, out + i);
            ++i;
        }
    }
}

using RunFn = void (*)(const std::vector<double>&, const std::vector<double>&, const std::vector<double>&,
                       const double*, std::size_t, Point*);

RunFn run_for(int k) {
    switch (k) {
        case 1: return &evaluate_run<1>;
        case 2: return &evaluate_run<2>;
        case 3: return &evaluate_run<3>;
        case 4: return &evaluate_run<4>;
        default: return &evaluate_run<5>;
    }
}

}  // namespace

bool FitpackCurve::evaluable(const std::vector<double>& t, int k, std::size_t nx, std::size_t ny) {
    if (k < kMinDegree || k > kMaxDegree) return false;
    const std::size_t n = t.size();
    const std::size_t order = static_cast<std::size_t>(k) + 1;
    if (n < 2 * order) return false;
    if (nx < n - order || ny < n - order) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(t[i])) return false;
        if (i > 0 && t[i] < t[i - 1]) return false;
    }
    return true;
}

FitpackCurve::FitpackCurve(std::vector<double> t, std::vector<double> cx, std::vector<double> cy, int k)
    : t_(std::move(t)), cx_(std::move(cx)), cy_(std::move(cy)), k_(k) {
    if (!evaluable(t_, k_, cx_.size(), cy_.size()))
        raise(ErrorKind::Value, "not a spline of degree " + std::to_string(k_) + " with " + std::to_string(t_.size()) +
                                    " ordered finite knots and " + std::to_string(cx_.size()) + " and " +
                                    std::to_string(cy_.size()) + " coefficients that FITPACK's evaluation takes");
}

Point FitpackCurve::at(double x) const {
    Point p;
    run_for(k_)(t_, cx_, cy_, &x, 1, &p);
    return p;
}

void FitpackCurve::evaluate(const double* x, std::size_t m, Point* out) const {
    const RunFn run = run_for(k_);
    parallel_for(m, kGrain,
                 [&](std::size_t first, std::size_t last) { run(t_, cx_, cy_, x + first, last - first, out + first); });
}

void FitpackCurve::evaluate_linspace(double start, double stop, std::size_t m, Point* out) const {
    const RunFn run = run_for(k_);
    const LinspaceGrid grid(start, stop, m);
    parallel_for(m, kGrain, [&](std::size_t first, std::size_t last) {
        double x[kGridBlock];
        for (std::size_t i = first; i < last; i += kGridBlock) {
            const std::size_t count = std::min(kGridBlock, last - i);
            for (std::size_t j = 0; j < count; ++j) x[j] = grid.value(i + j);
            run(t_, cx_, cy_, x, count, out + i);
        }
    });
}

std::vector<double> periodic_chord_parameter(PointSpan pts) {
    const std::size_t m = pts.size;
    std::vector<double> u(m, 0.0);
    if (m < 2) return u;
    for (std::size_t i = 1; i < m; ++i) {
        const Point& a = pts[i - 1];
        const Point& b = i + 1 < m ? pts[i] : pts[0];
        const double dx = b.x - a.x, dy = b.y - a.y;
        double dist = 0.0;
        dist = dist + dx * dx;
        dist = dist + dy * dy;
        u[i] = u[i - 1] + std::sqrt(dist);
        poll_every(i);
    }
    const double total = u[m - 1];
    for (std::size_t i = 1; i < m; ++i) u[i] = u[i] / total;
    u[m - 1] = 1.0;
    return u;
}

namespace {

// Whether the parameter values `u` increase strictly: NaN (every chord 0, or one not finite)
// never does.
bool increasing(const std::vector<double>& u) {
    for (std::size_t i = 1; i < u.size(); ++i)
        if (!(u[i] > u[i - 1])) return false;
    return true;
}

bool numbers_only(const std::vector<double>& u) {
    return std::all_of(u.begin(), u.end(), [](double v) { return std::isfinite(v); });
}

// The rows of `pts` the closed curve fit takes and those it cannot separate, each ascending; no
// rows at all where the parameter values increase already or are no numbers.
struct FitRows {
    std::vector<std::size_t> kept, dropped;
};

FitRows rows_of_the_closed_fit(PointSpan pts) {
    FitRows out;
    std::vector<double> u = periodic_chord_parameter(pts);
    if (pts.size < 2 || increasing(u) || !numbers_only(u)) return out;
    std::vector<std::size_t>& kept = out.kept;
    kept.resize(pts.size);
    std::iota(kept.begin(), kept.end(), std::size_t{0});
    // A dropped row changes the sums after it, and so the values of the rows kept: they are taken
    // again until they increase (a second time only where a step vanishes once divided).
    while (kept.size() >= 2 && !increasing(u) && numbers_only(u)) {
        std::vector<std::size_t> next{kept[0]};
        for (std::size_t i = 1; i < kept.size(); ++i) (u[i] > u[i - 1] ? next : out.dropped).push_back(kept[i]);
        kept = std::move(next);
        std::vector<Point> rows;
        rows.reserve(kept.size());
        for (std::size_t i : kept) rows.push_back(pts[i]);
        u = periodic_chord_parameter(span_of(rows));
    }
    std::sort(out.dropped.begin(), out.dropped.end());
    return out;
}

}  // namespace

std::vector<std::size_t> rows_the_closed_fit_cannot_separate(PointSpan pts) {
    return rows_of_the_closed_fit(pts).dropped;
}

std::vector<std::size_t> rows_the_closed_fit_takes(PointSpan pts) {
    FitRows rows = rows_of_the_closed_fit(pts);
    if (rows.dropped.empty()) return {};
    return std::move(rows.kept);
}

}  // namespace camcore
