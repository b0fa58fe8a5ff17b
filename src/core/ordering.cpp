#include "camcore/ordering.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <utility>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/parallel.hpp"
#include "point_tree.hpp"

namespace camcore {

namespace {

template <class T>
void rotate_forward(std::vector<T>& v) {  // last element first
    if (!v.empty()) std::rotate(v.rbegin(), v.rbegin() + 1, v.rend());
}

template <class T>
void rotate_backward(std::vector<T>& v) {  // first element last
    if (!v.empty()) std::rotate(v.begin(), v.begin() + 1, v.end());
}

}  // namespace

std::vector<std::size_t> snap_to_x_axis(std::vector<Point>& pts) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (std::fabs(pts[i].y) < kAxisSnap) {
            pts[i].y = 0.0;
            rows.push_back(i);
        }
    }
    return rows;
}

double ccw_angle_deg(double x, double y) {
    const double theta = to_degrees(std::atan2(y, x));
    return theta < 0 ? 360.0 + theta : theta;
}

namespace {

// (key, row) pairs: the key an integer in the order of the value, so that every correct sort
// gives the one same result and compares cheaply.
using Keyed = std::pair<std::uint64_t, std::size_t>;

// -0 as +0, and every NaN above +infinity, where numpy's sort puts it.
inline std::uint64_t order_key(double v) {
    if (std::isnan(v)) return std::numeric_limits<std::uint64_t>::max();
    if (v == 0) v = 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// More natural runs than this in n rows, and merging them no longer pays.
inline std::size_t too_many_runs(std::size_t n) { return n / 16 + 4; }

// Sorts `v` by merging its natural runs when it has few of them (polar angles of a drawn contour
// rise or fall along each entity), else with std::sort.
void sort_keyed(std::vector<Keyed>& v) {
    const std::size_t n = v.size();
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        if (j < n && v[j] < v[j - 1]) {
            while (j < n && v[j] < v[j - 1]) ++j;
            std::reverse(v.begin() + static_cast<std::ptrdiff_t>(i), v.begin() + static_cast<std::ptrdiff_t>(j));
        } else {
            while (j < n && !(v[j] < v[j - 1])) ++j;
        }
        starts.push_back(i);
        i = j;
        if (starts.size() > too_many_runs(n)) {
            std::sort(v.begin(), v.end());
            return;
        }
    }
    starts.push_back(n);
    std::vector<Keyed> buffer(n);
    while (starts.size() > 2) {
        std::vector<std::size_t> merged{0};
        for (std::size_t r = 0; r + 1 < starts.size(); r += 2) {
            const std::size_t lo = starts[r], mid = starts[r + 1];
            const std::size_t hi = r + 2 < starts.size() ? starts[r + 2] : mid;
            std::merge(v.begin() + static_cast<std::ptrdiff_t>(lo), v.begin() + static_cast<std::ptrdiff_t>(mid),
                       v.begin() + static_cast<std::ptrdiff_t>(mid), v.begin() + static_cast<std::ptrdiff_t>(hi),
                       buffer.begin() + static_cast<std::ptrdiff_t>(lo));
            merged.push_back(hi);
        }
        v.swap(buffer);
        starts.swap(merged);
    }
}

// Long arrays without order are sorted by radix from this many rows on.
constexpr std::size_t kRadixFrom = std::size_t{1} << 15;

// Whether `keys` fall into more natural runs than sort_keyed merges (it counts the same runs, a
// falling run being one of strictly falling order keys).
bool many_runs(const std::vector<double>& keys) {
    const std::size_t n = keys.size(), limit = too_many_runs(n);
    std::size_t runs = 0;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        if (j < n && order_key(keys[j]) < order_key(keys[j - 1])) {
            while (j < n && order_key(keys[j]) < order_key(keys[j - 1])) ++j;
        } else {
            while (j < n && !(order_key(keys[j]) < order_key(keys[j - 1]))) ++j;
        }
        if (++runs > limit) return true;
        i = j;
    }
    return false;
}

// Rows per chunk of the passes over all rows that radix_argsort spreads over threads.
constexpr std::size_t kRadixChunk = std::size_t{1} << 16;

// radix_argsort's items: a 32-bit coarse key above a 32-bit row.
inline std::uint32_t row_of(std::uint64_t item) { return static_cast<std::uint32_t>(item); }
inline std::uint32_t coarse_of(std::uint64_t item) { return static_cast<std::uint32_t>(item >> 32); }

// Orders the m items of one bucket, which stand in row order, by their whole coarse key and row:
// by insertion when there are few, else by two stable radix passes over the coarse key's low
// 20 bits (the bucket shares the rest). `scratch` is reused from bucket to bucket.
void sort_bucket(std::uint64_t* v, std::size_t m, std::vector<std::uint64_t>& scratch) {
    constexpr std::size_t kInsertionUpTo = 32;
    constexpr unsigned kBits = 10;
    constexpr std::size_t kDigits = std::size_t{1} << kBits;
    if (m <= kInsertionUpTo) {
        for (std::size_t i = 1; i < m; ++i) {
            const std::uint64_t item = v[i];
            std::size_t j = i;
            for (; j > 0 && v[j - 1] > item; --j) v[j] = v[j - 1];
            v[j] = item;
        }
        return;
    }
    std::size_t place[2][kDigits] = {};
    for (std::size_t i = 0; i < m; ++i) {
        ++place[0][coarse_of(v[i]) & (kDigits - 1)];
        ++place[1][coarse_of(v[i]) >> kBits & (kDigits - 1)];
    }
    scratch.resize(m);
    std::uint64_t* from = v;
    std::uint64_t* to = scratch.data();
    for (unsigned pass = 0; pass < 2; ++pass) {
        std::size_t sum = 0;
        for (std::size_t& p : place[pass]) {
            const std::size_t count = p;
            p = sum;
            sum += count;
        }
        for (std::size_t i = 0; i < m; ++i) {
            const std::size_t digit = coarse_of(from[i]) >> (pass * kBits) & (kDigits - 1);
            to[place[pass][digit]++] = from[i];
        }
        std::swap(from, to);
    }
    // Two passes: the items are back in v.
}

// Puts every run of equal coarse keys among the m items of v, in (coarse key, row) order, into
// (order key, row) order; a run already in it is left alone. `run` is scratch space.
void settle_runs(std::uint64_t* v, std::size_t m, const std::vector<double>& keys, std::vector<Keyed>& run) {
    for (std::size_t i = 0; i < m;) {
        std::size_t j = i + 1;
        while (j < m && coarse_of(v[j]) == coarse_of(v[i])) ++j;
        bool ordered = true;
        for (std::size_t k = i + 1; k < j && ordered; ++k)
            ordered = order_key(keys[row_of(v[k - 1])]) <= order_key(keys[row_of(v[k])]);
        if (!ordered) {
            run.clear();
            for (std::size_t k = i; k < j; ++k) run.push_back({order_key(keys[row_of(v[k])]), row_of(v[k])});
            std::sort(run.begin(), run.end());
            for (std::size_t k = i; k < j; ++k) v[k] = std::uint64_t{coarse_of(v[k])} << 32 | run[k - i].second;
        }
        i = j;
    }
}

// The rows of `keys` (fewer than 2^32) in ascending order of their order keys, rows of equal
// keys in row order: the order of the (key, row) pairs.
//
// Each key is cut down to a 32-bit coarse key that never falls while the key rises: its
// distance from the smallest order key, shifted right until the largest fits below 2^32 - 1,
// which is every NaN's own (so NaNs do not stretch the range). Items (coarse key, row) are
// scattered stably into 4096 buckets by the top 12 bits of the coarse key (the chunks of rows
// in order, each behind the ones before it); every bucket, small enough to stay in cache, is
// then put in (coarse key, row) order (sort_bucket). Rows of different coarse keys are now in
// key order; runs of equal coarse keys (short, unless keys crowd closer than the shift tells
// apart) are put in (key, row) order last (settle_runs).
std::vector<std::size_t> radix_argsort(const std::vector<double>& keys) {
    constexpr std::uint64_t kNanKey = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint32_t kNanCoarse = std::numeric_limits<std::uint32_t>::max();
    constexpr unsigned kTopBits = 12;
    constexpr std::size_t kBuckets = std::size_t{1} << kTopBits;
    const std::size_t n = keys.size();
    const std::size_t chunks = n / kRadixChunk + (n % kRadixChunk != 0);

    std::vector<std::uint64_t> chunk_low(chunks, kNanKey), chunk_high(chunks, 0);
    parallel_for(n, kRadixChunk, [&](std::size_t first, std::size_t last) {
        std::uint64_t lo = kNanKey, hi = 0;
        for (std::size_t i = first; i < last; ++i) {
            const std::uint64_t k = order_key(keys[i]);
            if (k == kNanKey) continue;
            lo = k < lo ? k : lo;
            hi = k > hi ? k : hi;
        }
        chunk_low[first / kRadixChunk] = lo;
        chunk_high[first / kRadixChunk] = hi;
    });
    const std::uint64_t low = *std::min_element(chunk_low.begin(), chunk_low.end());
    const std::uint64_t high = *std::max_element(chunk_high.begin(), chunk_high.end());
    unsigned shift = 0;
    if (low <= high)
        while (((high - low) >> shift) >= kNanCoarse) ++shift;

    // The items, and how many of each chunk's fall into each bucket.
    std::vector<std::uint64_t> items(n), bucketed(n);
    std::vector<std::size_t> counts(chunks * kBuckets, 0);
    parallel_for(n, kRadixChunk, [&](std::size_t first, std::size_t last) {
        std::size_t* count = counts.data() + first / kRadixChunk * kBuckets;
        for (std::size_t i = first; i < last; ++i) {
            const std::uint64_t k = order_key(keys[i]);
            const std::uint32_t coarse = k == kNanKey ? kNanCoarse : static_cast<std::uint32_t>((k - low) >> shift);
            items[i] = std::uint64_t{coarse} << 32 | i;
            ++count[coarse >> (32 - kTopBits)];
        }
    });
    // Each chunk's first place in each bucket: bucket by bucket, chunk by chunk.
    std::vector<std::size_t> bucket_start(kBuckets + 1);
    std::size_t placed = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        bucket_start[b] = placed;
        for (std::size_t c = 0; c < chunks; ++c) {
            const std::size_t count = counts[c * kBuckets + b];
            counts[c * kBuckets + b] = placed;
            placed += count;
        }
    }
    bucket_start[kBuckets] = n;
    parallel_for(n, kRadixChunk, [&](std::size_t first, std::size_t last) {
        std::size_t* to = counts.data() + first / kRadixChunk * kBuckets;
        for (std::size_t i = first; i < last; ++i) bucketed[to[items[i] >> (64 - kTopBits)]++] = items[i];
    });

    std::vector<std::size_t> order(n);
    parallel_for(kBuckets, 16, [&](std::size_t first_bucket, std::size_t last_bucket) {
        std::vector<std::uint64_t> scratch;
        std::vector<Keyed> run;
        for (std::size_t b = first_bucket; b < last_bucket; ++b) {
            std::uint64_t* v = bucketed.data() + bucket_start[b];
            const std::size_t m = bucket_start[b + 1] - bucket_start[b];
            sort_bucket(v, m, scratch);
            settle_runs(v, m, keys, run);
            for (std::size_t i = 0; i < m; ++i) order[bucket_start[b] + i] = row_of(v[i]);
        }
    });
    return order;
}

}  // namespace

std::vector<std::size_t> argsort(const std::vector<double>& keys) {
    const std::size_t n = keys.size();
    if (n >= kRadixFrom && n <= std::numeric_limits<std::uint32_t>::max() && many_runs(keys))
        return radix_argsort(keys);
    std::vector<Keyed> keyed(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) keyed[i] = {order_key(keys[i]), i};
    sort_keyed(keyed);
    std::vector<std::size_t> idx(keys.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) idx[i] = keyed[i].second;
    return idx;
}

PolarOrder polar_order(PointSpan pts, bool clockwise, bool close_loop) {
    const std::size_t n = pts.size;
    if (n == 0) raise(ErrorKind::Value, "cannot order an empty point set");

    std::vector<double> ccw(n), radius(n);
    for (std::size_t i = 0; i < n; ++i) {
        ccw[i] = ccw_angle_deg(pts[i].x, pts[i].y);
        radius[i] = std::sqrt(pts[i].x * pts[i].x + pts[i].y * pts[i].y);
    }

    std::vector<double> keys(ccw);
    if (clockwise)
        for (double& k : keys) k = -k;

    PolarOrder r;
    r.rows = argsort(keys);
    r.angles.resize(n);
    r.distances.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Clockwise angles in both orders, 360 written as 0.
        double a = 360.0 - ccw[r.rows[i]];
        r.angles[i] = a == 360.0 ? 0.0 : a;
        r.distances[i] = radius[r.rows[i]];
    }

    auto rotate_all = [&](bool forward) {
        if (forward) {
            rotate_forward(r.rows);
            rotate_forward(r.angles);
            rotate_forward(r.distances);
        } else {
            rotate_backward(r.rows);
            rotate_backward(r.angles);
            rotate_backward(r.distances);
        }
    };
    // Falling angle puts the row nearest +X last; bring it to the front.
    if (clockwise) rotate_all(true);

    if (n < 2) raise(ErrorKind::Index, "at least two points are needed to order them, got 1");
    auto at = [&](std::size_t i) -> const Point& { return pts[r.rows[i]]; };
    // A start on the wrong side of the seam shows as an end step far longer than a middle one.
    const std::size_t mid = n / 2;
    const double threshold = 2 * distance(at(mid), at(mid - 1));
    if (distance(at(n - 1), at(n - 2)) > threshold) rotate_all(true);
    if (distance(at(0), at(1)) > threshold) rotate_all(false);

    if (close_loop && at(0) != at(n - 1)) {
        r.rows.push_back(r.rows[0]);
        r.angles.push_back(r.angles[0]);
        r.distances.push_back(r.distances[0]);
    }

    const std::size_t m = r.rows.size();
    r.angle_diffs.resize(m);
    r.distance_diffs.resize(m);
    r.distance_diffs_from_first.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t prev = i == 0 ? m - 1 : i - 1;
        const double d = r.angles[i] - r.angles[prev];
        double a = floored_mod(360.0 - d, 360.0);
        if (clockwise) {
            a = 360.0 - a;
            a = floored_mod(a + 360.0, 360.0);
        }
        // fmod of a tiny negative operand rounds up to the divisor itself.
        r.angle_diffs[i] = a == 360.0 ? 0.0 : a;
        r.distance_diffs[i] = r.distances[i] - r.distances[prev];
    }
    r.angle_diffs[0] = 0.0;
    r.distance_diffs[0] = 0.0;
    for (std::size_t i = 0; i < m; ++i) r.distance_diffs_from_first[i] = r.distances[i] - r.distances[0];
    return r;
}

std::vector<std::size_t> order_by_x(const std::vector<double>& x, double x0, XOrder mode) {
    std::vector<std::size_t> left, right;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] < x0)
            left.push_back(i);
        else if (x[i] >= x0)
            right.push_back(i);
    }
    auto rising = [&](const std::vector<std::size_t>& part) {
        std::vector<double> keys(part.size());
        for (std::size_t i = 0; i < part.size(); ++i) keys[i] = x[part[i]];
        std::vector<std::size_t> out;
        out.reserve(part.size());
        for (std::size_t j : argsort(keys)) out.push_back(part[j]);
        return out;
    };
    std::vector<std::size_t> l = rising(left), rr = rising(right), out;
    out.reserve(l.size() + rr.size());
    switch (mode) {
        case XOrder::Asc:
            out.insert(out.end(), l.begin(), l.end());
            out.insert(out.end(), rr.begin(), rr.end());
            break;
        case XOrder::Desc:
            out.insert(out.end(), rr.rbegin(), rr.rend());
            out.insert(out.end(), l.rbegin(), l.rend());
            break;
        case XOrder::Apart:
            out.insert(out.end(), rr.begin(), rr.end());
            out.insert(out.end(), l.rbegin(), l.rend());
            break;
    }
    return out;
}

// ---------------------------------------------------------------- nearest-neighbour chain

namespace {

bool rows_equal(const std::vector<double>& rows, std::size_t k, std::size_t a, std::size_t b) {
    for (std::size_t c = 0; c < k; ++c)
        if (!(rows[a * k + c] == rows[b * k + c])) return false;
    return true;
}

}  // namespace

std::vector<std::size_t> chain_nearest(const std::vector<double>& rows, std::size_t n, std::size_t k, double max_gap) {
    if (n == 0) return {};
    // Rows without columns are all equal to the first and all dropped.
    if (k == 0) return {0};
    auto finite_row = [&](std::size_t i) {
        for (std::size_t c = 0; c < k; ++c)
            if (!std::isfinite(rows[i * k + c])) return false;
        return true;
    };
    // A NaN distance is the smallest under argmin yet fails every comparison, so one NaN
    // anywhere stops the chain at its first row; so does a first row that is not finite.
    // Rows holding infinities never come within reach of a finite end and are left out.
    for (double v : rows)
        if (std::isnan(v)) return {0};
    if (!finite_row(0)) return {0};

    // The tree holds the first two columns of the rows (a lone column lies on the line y = 0),
    // whose distance bounds the one over all columns from below; rows taken leave play.
    using detail::PointTree;
    std::vector<Point> at(n);
    for (std::size_t i = 0; i < n; ++i) at[i] = Point{rows[i * k], k > 1 ? rows[i * k + 1] : 0.0};
    PointTree tree(at, [&](std::size_t i) { return i > 0 && finite_row(i); });
    // Strictly closer than max_gap: no farther than the double below it.
    const double radius = std::nextafter(max_gap, -std::numeric_limits<double>::infinity());
    auto nearest_to = [&](std::size_t end) {
        const double* ref = &rows[end * k];
        auto how_far = [&](std::size_t row) {
            const double* p = &rows[row * k];
            double s = (p[0] - ref[0]) * (p[0] - ref[0]);
            for (std::size_t c = 1; c < k; ++c) s += (p[c] - ref[c]) * (p[c] - ref[c]);
            return std::sqrt(s);
        };
        return tree.nearest(at[end], radius, [](std::size_t) { return true; }, detail::LowestIndex{}, how_far);
    };

    std::deque<std::size_t> chain{0};
    // Each end's nearest row stays valid while that end and that row stay put: removals
    // elsewhere cannot bring a nearer or lower-numbered row.
    struct Cached {
        bool valid = false;
        std::size_t end = 0;
        PointTree::Nearest hit;
    };
    Cached front, back;
    auto lookup = [&](Cached& c, std::size_t end) -> const PointTree::Nearest& {
        if (!c.valid || c.end != end || (c.hit.index != PointTree::npos && !tree.present(c.hit.index))) {
            c.valid = true;
            c.end = end;
            c.hit = nearest_to(end);
        }
        return c.hit;
    };

    for (std::size_t step = 1; tree.in_play() > 0; ++step) {
        if (step % 4096 == 0) poll_interrupt();
        const PointTree::Nearest s = lookup(front, chain.front());
        const PointTree::Nearest e = lookup(back, chain.back());
        const double inf = std::numeric_limits<double>::infinity();
        const bool s_found = s.index != PointTree::npos, e_found = e.index != PointTree::npos;
        const double sd = s_found ? s.distance : inf, ed = e_found ? e.distance : inf;
        if (s_found && sd <= ed) {
            tree.remove(s.index);
            if (!rows_equal(rows, k, s.index, chain.front())) chain.push_front(s.index);
        } else if (e_found && ed <= sd) {
            tree.remove(e.index);
            if (!rows_equal(rows, k, e.index, chain.back())) chain.push_back(e.index);
        } else {
            break;
        }
    }
    return {chain.begin(), chain.end()};
}

XLookup lookup_x(const std::vector<double>& x, double x0) {
    XLookup r;
    for (double v : x)
        if (v == x0) {
            r.present = true;
            return r;
        }
    if (x.empty()) raise(ErrorKind::Value, "no rows to find the nearest x in");
    std::vector<double> gap(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) gap[i] = std::fabs(x[i] - x0);
    r.nearest = argmin(gap);
    return r;
}

}  // namespace camcore
