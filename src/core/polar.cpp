#include "camcore/polar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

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

namespace {

// The distance table's rows are made in chunks of this many, so that a chunk's buffers stay
// in the first-level cache. The table is made in the calling thread: its passes are bound by
// memory, and threads would win back less than their start costs on a busy machine.
constexpr std::size_t kTableChunk = 1u << 11;
// Buckets of at most this many rows are put in order by insertion.
constexpr std::size_t kInsertionUpTo = 24;
// Rows are spread into at most this many buckets in one pass, so that the pass writes to few
// places at once (the buckets of a long table are spread again in the cache).
constexpr std::size_t kMostBuckets = 16384;

// What one chunk of rows holds beside its (angle, difference) rows: its first largest and
// smallest difference (or its first NaN), and the range of its angles other than NaN.
struct ChunkSummary {
    std::size_t imax = 0, imin = 0, nans = 0;
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
};

// reduce_turn(a, 360) for the sum of a polar angle in degrees (whose magnitude is at most 180
// and a rounding) and 360, which lies in [0, 720) or is NaN: the same bits, without a branch
// the processor would guess wrong half the time.
inline double turn_of(double a) { return a - 360.0 * static_cast<double>(a >= 360); }

// The distances of rows [first, last) less the reference, and their x and y, from row `first`.
void distances_of(const double* rows, std::size_t first, std::size_t last, std::size_t cols, double reference_length,
                  double* xs, double* ys, double* diffs) {
    const std::size_t len = last - first;
    if (cols == 2) {
        const double* row = rows + 2 * first;
        for (std::size_t k = 0; k < len; ++k) {
            const double x = row[2 * k], y = row[2 * k + 1];
            diffs[k] = std::sqrt(x * x + y * y) - reference_length;
            xs[k] = x;
            ys[k] = y;
        }
        return;
    }
    std::vector<double> squares(cols);
    for (std::size_t k = 0; k < len; ++k) {
        const double* row = rows + (first + k) * cols;
        for (std::size_t j = 0; j < cols; ++j) squares[j] = row[j] * row[j];
        diffs[k] = std::sqrt(pairwise_sum(squares.data(), cols)) - reference_length;
        xs[k] = row[0];
        ys[k] = row[1];
    }
}

// argmax and argmin of n >= 1 values in one pass: the first largest and the first smallest, or
// the first NaN for both.
void first_extremes(const double* v, std::size_t n, std::size_t& imax, std::size_t& imin) {
    imax = imin = 0;
    double most = v[0], least = v[0];
    bool nan = false;
    for (std::size_t k = 1; k < n; ++k) {
        const double d = v[k];
        nan |= d != d;
        if (d > most) {
            most = d;
            imax = k;
        }
        if (d < least) {
            least = d;
            imin = k;
        }
    }
    if (nan || v[0] != v[0]) imax = imin = argmax(v, n);  // the first NaN
}

// Rows [first, last) of the table, in input order: (polar angle in degrees in [0, 360) or NaN,
// distance less the reference), in numpy's order of operations.
ChunkSummary table_rows(const double* rows, std::size_t first, std::size_t last, std::size_t cols,
                        double reference_length, bool clockwise, Point* table) {
    const std::size_t len = last - first;
    double xs[kTableChunk], ys[kTableChunk], angles[kTableChunk], diffs[kTableChunk];
    distances_of(rows, first, last, cols, reference_length, xs, ys, diffs);
    atan2_each(ys, xs, angles, len);
    const double sign = clockwise ? -1.0 : 1.0;
    for (std::size_t k = 0; k < len; ++k) angles[k] = turn_of(sign * to_degrees(angles[k]) + 360.0);
    ChunkSummary s;
    for (std::size_t k = 0; k < len; ++k) {
        const double a = angles[k];
        table[first + k] = {a, diffs[k]};
        s.nans += a != a;
        s.lo = std::min(s.lo, a);  // a NaN changes neither
        s.hi = std::max(s.hi, a);
    }
    first_extremes(diffs, len, s.imax, s.imin);
    s.imax += first;
    s.imin += first;
    return s;
}

// The rows of the table in chunks, with each chunk's summary.
std::vector<ChunkSummary> make_table(const double* rows, std::size_t n, std::size_t cols, double reference_length,
                                     bool clockwise, Point* table) {
    std::vector<ChunkSummary> summaries;
    summaries.reserve(n / kTableChunk + 1);
    for (std::size_t first = 0; first < n; first += kTableChunk) {
        poll_interrupt();
        summaries.push_back(
            table_rows(rows, first, std::min(n, first + kTableChunk), cols, reference_length, clockwise, table));
    }
    return summaries;
}

bool angle_before(const Point& a, const Point& b) { return a.x < b.x; }

void insertion_sort(Point* rows, std::size_t n) {
    for (std::size_t i = 1; i < n; ++i) {
        const Point row = rows[i];
        std::size_t j = i;
        for (; j > 0 && row.x < rows[j - 1].x; --j) rows[j] = rows[j - 1];
        rows[j] = row;
    }
}

// The bucket of angle `a` among `buckets` that split [lo, lo + buckets / scale] evenly: a value
// that never falls while the angle rises.
inline std::uint32_t bucket_of(double a, double lo, double scale, std::size_t buckets) {
    const auto b = static_cast<std::size_t>((a - lo) * scale);
    return static_cast<std::uint32_t>(std::min(b, buckets - 1));
}

// `buckets` + 1 positions: where each bucket of `ids` starts in the order of the buckets, the
// rows of one bucket in input order.
std::vector<std::size_t> bucket_starts(const std::vector<std::uint32_t>& ids, std::size_t buckets) {
    std::vector<std::size_t> start(buckets + 1, 0);
    for (const std::uint32_t b : ids) ++start[b + 1];
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    return start;
}

void settle(Point* rows, std::size_t n, int depth);

// Spreads `from` into `to` by buckets of their angles (all in [lo, hi], lo < hi), each bucket
// keeping input order, then puts each bucket in order. False where the range is too narrow to
// be split by a finite scale (then nothing is written).
bool bucket_sort(const Point* from, std::size_t n, double lo, double hi, Point* to, int depth) {
    const std::size_t buckets = std::min(n / 2 + 1, kMostBuckets);
    const double scale = static_cast<double>(buckets) / (hi - lo);
    if (!std::isfinite(scale)) return false;
    std::vector<std::uint32_t> ids(n);
    for (std::size_t i = 0; i < n; ++i) ids[i] = bucket_of(from[i].x, lo, scale, buckets);
    std::vector<std::size_t> start = bucket_starts(ids, buckets);
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < n; ++i) to[next[ids[i]]++] = from[i];
    for (std::size_t b = 0; b < buckets; ++b) {
        poll_every(b);
        settle(to + start[b], start[b + 1] - start[b], depth);
    }
    return true;
}

// Puts n rows (no NaN angle) in order of their angles, rows of equal angle in the order they
// stand: by insertion when there are few, else spread once more into buckets of their own
// range, and by a merge sort where that does not split them.
void settle(Point* rows, std::size_t n, int depth) {
    if (n <= kInsertionUpTo) return insertion_sort(rows, n);
    double lo = rows[0].x, hi = rows[0].x;
    for (std::size_t i = 1; i < n; ++i) {
        lo = std::min(lo, rows[i].x);
        hi = std::max(hi, rows[i].x);
    }
    if (lo == hi) return;  // one angle: already in input order
    if (depth > 0) {
        std::vector<Point> copy(rows, rows + n);
        if (bucket_sort(copy.data(), n, lo, hi, rows, depth - 1)) return;
    }
    std::stable_sort(rows, rows + n, angle_before);
}

// `table` in ascending order of angle into `out`, rows of equal angle in input order, rows of
// NaN angle last in input order (a stable sort by angle, as numpy's places NaN). Rows are spread
// by their angles into about n / 2 buckets of equal width in one pass, each bucket then put in
// order by itself: linear in the rows for angles spread over the turn, a merge sort at worst.
void order_by_angle(const Point* table, std::size_t n, const ChunkSummary& all, Point* out) {
    const std::size_t nans = all.nans;
    std::vector<Point> numbered;
    const Point* rows = table;
    if (nans > 0) {
        numbered.reserve(n - nans);
        std::size_t last = n - nans;
        for (std::size_t i = 0; i < n; ++i)
            if (std::isnan(table[i].x))
                out[last++] = table[i];
            else
                numbered.push_back(table[i]);
        rows = numbered.data();
    }
    const std::size_t m = n - nans;
    if (m > kInsertionUpTo && all.lo < all.hi && bucket_sort(rows, m, all.lo, all.hi, out, 2)) return;
    std::copy(rows, rows + m, out);
    settle(out, m, 0);
}

}  // namespace

DistanceExtremes distances_and_angles(const double* rows, std::size_t n, std::size_t cols, double reference_length,
                                      bool clockwise, Point* sorted) {
    if (n == 0) raise(ErrorKind::Value, "attempt to get argmax of an empty sequence");
    const std::unique_ptr<Point[]> table(new Point[n]);  // every row is written
    const std::vector<ChunkSummary> summaries = make_table(rows, n, cols, reference_length, clockwise, table.get());

    // The first of the chunks' winners in chunk order is numpy's argmax (argmin) over all rows.
    ChunkSummary all;
    std::vector<double> maxima, minima;
    for (const ChunkSummary& s : summaries) {
        maxima.push_back(table[s.imax].y);
        minima.push_back(table[s.imin].y);
        all.nans += s.nans;
        all.lo = std::min(all.lo, s.lo);
        all.hi = std::max(all.hi, s.hi);
    }
    const Point at_max = table[summaries[argmax(maxima)].imax], at_min = table[summaries[argmin(minima)].imin];

    poll_interrupt();
    order_by_angle(table.get(), n, all, sorted);
    return DistanceExtremes{at_max.y, at_max.x, at_min.y, at_min.x};
}

DistanceTable distances_and_angles(const double* rows, std::size_t n, std::size_t cols, double reference_length,
                                   bool clockwise) {
    DistanceTable t;
    t.sorted.resize(n);
    static_cast<DistanceExtremes&>(t) = distances_and_angles(rows, n, cols, reference_length, clockwise,
                                                             t.sorted.data());
    return t;
}

}  // namespace camcore
