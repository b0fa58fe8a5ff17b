#include "camcore/resample.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

namespace {

// numpy's interp over knots `xp` (n of them) and values f(0) .. f(n - 1), at each query of `xq`.
// The knot of a query is the last one not above it. Rising queries (a resampling grid) find it by
// walking on from the previous query's knot, so a whole grid costs one pass over the knots;
// other queries, and knots that do not rise (or hold NaN), by binary search.
template <class F>
std::vector<Point> interp_with(const std::vector<double>& xq, const std::vector<double>& xp, std::size_t n,
                               const F& f) {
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

ClosedPolygon::ClosedPolygon(PointSpan p) : pts(p), cum(running_length(p)) {
    cum.push_back(cum.back() + distance(pts[0], pts[pts.size - 1]));
}

std::vector<Point> ClosedPolygon::points_at(const std::vector<double>& lengths) const {
    return interp_with(lengths, cum, size(), *this);
}

std::vector<Point> resample_closed(PointSpan pts, std::size_t rows) {
    require_points(pts);
    const ClosedPolygon polygon(pts);
    return polygon.points_at(linspace(0.0, polygon.length(), rows));
}

namespace {

// Largest distance of the polygon's points first .. last - 1 from the straight line through a and
// b (from a when the two coincide).
double stray(const ClosedPolygon& polygon, std::size_t first, std::size_t last, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    const PointSpan& pts = polygon.pts;
    double worst = 0.0;
    if (len > 0.0) {
        for (std::size_t i = first; i < std::min(last, pts.size); ++i)
            worst = std::max(worst, std::abs(dx * (pts[i].y - a.y) - dy * (pts[i].x - a.x)));
        if (last > pts.size) worst = std::max(worst, std::abs(dx * (pts[0].y - a.y) - dy * (pts[0].x - a.x)));
        return worst / len;
    }
    for (std::size_t i = first; i < last; ++i) worst = std::max(worst, distance(polygon(i), a));
    return worst;
}

// Whether the closed polygon turns by more than `turn` radians at one of its points first - 1 ..
// last (the points of a stretch between two rows and those at its ends).
bool kinks_within(const ClosedPolygon& polygon, std::size_t first, std::size_t last, double turn) {
    const std::size_t n = polygon.pts.size;
    if (n < 3) return false;
    for (std::size_t k = first + n - 1; k <= last + n; ++k) {
        const Point& a = polygon.pts[(k - 1) % n];
        const Point& b = polygon.pts[k % n];
        const Point& c = polygon.pts[(k + 1) % n];
        if (std::abs(turn_through(a, b, c)) > turn) return true;
    }
    return false;
}

// The stretches on either side of a row where the closed run of `rows` turns by more than `turn`
// radians, where neither has more than one part yet, set to `top` parts; whether there was one.
bool mark_corners(PointSpan rows, double turn, std::size_t top, std::vector<std::size_t>& parts) {
    const std::size_t n = rows.size - 1;
    if (n < 3) return false;
    // |turn angle| > turn, without an arc tangent per row: a step back, or a sine too large for
    // the cosine.
    const double slope = std::tan(std::min(turn, kPi / 2));
    std::vector<std::size_t> corners;
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t before = j > 0 ? j - 1 : n - 1;
        if (parts[before] > 1 || parts[j] > 1) continue;
        const Point u = rows[j] - rows[before], v = rows[j + 1] - rows[j];
        const double sine = cross(u, v), cosine = u.x * v.x + u.y * v.y;
        if (cosine < 0 || std::abs(sine) > slope * cosine) corners.push_back(j);
    }
    for (std::size_t j : corners) parts[(j + n - 1) % n] = parts[j] = top;
    return !corners.empty();
}

// The stretches between consecutive rows of a resampling of the closed polygon, all of one
// length: stretch j runs from rows[j], at arc length at[j], to rows[j + 1].
struct RowStretches {
    const ClosedPolygon& polygon;
    PointSpan rows;
    std::vector<double> at;

    RowStretches(const ClosedPolygon& p, PointSpan r) : polygon(p), rows(r), at(linspace(0.0, p.length(), r.size)) {}
    std::size_t size() const { return rows.size - 1; }

    // The polygon's points strictly between arc lengths lo and hi, searched for among first .. last.
    std::pair<std::size_t, std::size_t> inside(double lo, double hi, std::size_t first, std::size_t last) const {
        const std::vector<double>& cum = polygon.cum;
        const auto from = std::upper_bound(cum.begin() + static_cast<std::ptrdiff_t>(first),
                                           cum.begin() + static_cast<std::ptrdiff_t>(last), lo);
        const auto to = std::lower_bound(from, cum.begin() + static_cast<std::ptrdiff_t>(last), hi);
        return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(from - cum.begin()),
                                                   static_cast<std::size_t>(to - cum.begin()));
    }
    // Stretch j cut into k equal steps: the points of the steps, its two rows at the ends.
    std::vector<Point> steps_of(std::size_t j, std::size_t k) const {
        std::vector<Point> sub = polygon.points_at(linspace(at[j], at[j + 1], k + 1));
        sub.front() = rows[j];
        sub.back() = rows[j + 1];
        return sub;
    }
    // Whether stretch j (over the polygon's points first .. last - 1), cut into k equal steps,
    // keeps every step within max_sag.
    bool within(std::size_t j, std::size_t k, std::size_t first, std::size_t last, double max_sag) const {
        const std::vector<double> q = linspace(at[j], at[j + 1], k + 1);
        const std::vector<Point> sub = steps_of(j, k);
        for (std::size_t i = 0; i < k; ++i) {
            const auto [from, to] = inside(q[i], q[i + 1], first, last);
            if (!(stray(polygon, from, to, sub[i], sub[i + 1]) <= max_sag)) return false;
        }
        return true;
    }
};

// One walk along the polygon: the points of each stretch and how far they stray from its chord.
// A stretch that strays beyond max_sag gets the fewest equal parts (up to `top`) that keep each
// within it, one with a kink sharper than kink_turn `top` parts; whether any stretch got parts.
bool split_where_stray(const RowStretches& stretches, double max_sag, double kink_turn, std::size_t top,
                       std::vector<std::size_t>& parts) {
    const ClosedPolygon& polygon = stretches.polygon;
    const std::vector<double>& cum = polygon.cum;
    const std::vector<double>& at = stretches.at;
    const PointSpan rows = stretches.rows;
    bool any = false;
    std::size_t first = 0;
    for (std::size_t j = 0; j < stretches.size(); ++j) {
        poll_every(j, 1 << 10);
        while (first < cum.size() && !(cum[first] > at[j])) ++first;
        std::size_t last = first;
        while (last < cum.size() && cum[last] < at[j + 1]) ++last;
        const double sag = stray(polygon, first, last, rows[j], rows[j + 1]);
        if (kink_turn > 0 && kinks_within(polygon, first, last, kink_turn)) {
            parts[j] = top;
            any = true;
            continue;
        }
        if (!(sag > max_sag)) continue;
        // A circular stretch needs about sqrt(sag / max_sag) steps; a corner needs more. A corner
        // sharper than the path's own points resolve is left as it is: rows on it would only give
        // the fit the rounding of the path's points to follow.
        for (std::size_t k = std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(std::sqrt(sag / max_sag))));
             k <= top; ++k) {
            if (!stretches.within(j, k, first, last, max_sag)) continue;
            parts[j] = k;
            any = true;
            break;
        }
    }
    return any;
}

// Graded round the closed path: a stretch's steps at most twice as long as its neighbours'.
void grade_round(std::vector<std::size_t>& parts) {
    const std::size_t n = parts.size();
    for (std::size_t r = 1; r < 2 * n; ++r) {
        std::size_t& here = parts[r % n];
        here = std::max(here, (parts[(r - 1) % n] + 1) / 2);
    }
    for (std::size_t r = 2 * n - 1; r-- > 0;) {
        std::size_t& here = parts[r % n];
        here = std::max(here, (parts[(r + 1) % n] + 1) / 2);
    }
}

// The rows with each stretch cut into its parts.
std::vector<Point> rows_in_parts(const RowStretches& stretches, const std::vector<std::size_t>& parts) {
    const PointSpan rows = stretches.rows;
    std::vector<Point> out;
    out.push_back(rows[0]);
    for (std::size_t j = 0; j < stretches.size(); ++j) {
        poll_every(j, 1 << 10);
        if (parts[j] > 1) {
            const std::vector<Point> sub = stretches.steps_of(j, parts[j]);
            out.insert(out.end(), sub.begin() + 1, sub.end() - 1);
        }
        out.push_back(rows[j + 1]);
    }
    return out;
}

}  // namespace

std::vector<Point> with_rows_at_tight_turns(PointSpan pts, PointSpan rows, double max_sag, double kink_turn,
                                            double corner_turn) {
    if (pts.size < 2 || rows.size < 2) return {};
    const ClosedPolygon polygon(pts);
    const RowStretches stretches(polygon, rows);
    const std::size_t n = stretches.size();  // stretches between consecutive rows, all of one length
    const double min_step = polygon.length() / static_cast<double>(pts.size);
    const double most = std::floor(polygon.length() / static_cast<double>(n) / min_step);
    if (!(most >= 2.0)) return {};
    const std::size_t top = static_cast<std::size_t>(std::min(most, 1e6));

    std::vector<std::size_t> parts(n, 1);
    bool any = split_where_stray(stretches, max_sag, kink_turn, top, parts);
    if (corner_turn > 0 && mark_corners(rows, corner_turn, top, parts)) any = true;
    if (!any) return {};
    // Rows are added only between the rows of this path's resampling.
    const std::vector<Point> plain = polygon.points_at(stretches.at);
    for (std::size_t j = 0; j < rows.size; ++j)
        if (plain[j] != rows[j]) return {};
    grade_round(parts);
    return rows_in_parts(stretches, parts);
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
