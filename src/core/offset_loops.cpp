#include "camcore/offset_loops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/offset.hpp"
#include "offset_kinks.hpp"

namespace camcore {

namespace {

using detail::kCrowdKink;
using detail::kKinkReach;
using detail::kLoopKink;
using detail::kPlain;
using detail::Rows;
using detail::with_points_toward_kinks;

// Twice the signed area of the triangle a, b, c: positive when c lies left of a -> b.
double orient(const Point& a, const Point& b, const Point& c) { return cross(b - a, c - a); }

// The point where steps p0 -> p1 and q0 -> q1 cross properly (each has the other's ends
// strictly on either side), if they do.
std::optional<Point> proper_crossing(const Point& p0, const Point& p1, const Point& q0, const Point& q1) {
    const double d0 = orient(q0, q1, p0), d1 = orient(q0, q1, p1);
    const double e0 = orient(p0, p1, q0), e1 = orient(p0, p1, q1);
    if (!((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0))) return std::nullopt;
    if (!((e0 < 0 && e1 > 0) || (e0 > 0 && e1 < 0))) return std::nullopt;
    const double t = d0 / (d0 - d1);
    return Point{p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)};
}

// Length along the closed run at each row (rows 0 .. m - 1; the last is the whole length).
std::vector<double> along(PointSpan run) {
    std::vector<double> s(run.size, 0.0);
    for (std::size_t i = 1; i < run.size; ++i) s[i] = s[i - 1] + distance(run[i - 1], run[i]);
    return s;
}

// Every two steps of the closed run that cross properly, as (earlier step, later step, where),
// found through a grid of cells about a mean step wide: only steps that share a cell are tested.
struct Crossing {
    std::size_t a, b;
    Point at;
};
std::vector<Crossing> crossings(PointSpan run, double mean_step) {
    std::vector<Crossing> out;
    const std::size_t n = run.size - 1;  // steps
    if (n < 4 || !(mean_step > 0) || !std::isfinite(mean_step)) return out;
    double x0 = run[0].x, x1 = x0, y0 = run[0].y, y1 = y0;
    for (const Point& p : run) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return out;
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // Cells of about two mean steps, no more cells than four per step.
    double cell = 2 * mean_step;
    const double most = 4.0 * static_cast<double>(n);
    while (((x1 - x0) / cell + 1) * ((y1 - y0) / cell + 1) > most) cell *= 2;
    const auto nx = static_cast<std::size_t>((x1 - x0) / cell) + 1;
    const auto ny = static_cast<std::size_t>((y1 - y0) / cell) + 1;
    auto col = [&](double x) { return std::min(nx - 1, static_cast<std::size_t>((x - x0) / cell)); };
    auto row = [&](double y) { return std::min(ny - 1, static_cast<std::size_t>((y - y0) / cell)); };
    // Each step in every cell its bounding box touches, bucketed by cell (counted, then filled).
    std::vector<std::size_t> start(nx * ny + 1, 0), members;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::size_t> fill;
        if (pass == 1) {
            for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
            members.assign(start.back(), 0);
            fill.assign(start.begin(), start.end() - 1);
        }
        for (std::size_t i = 0; i < n; ++i) {
            poll_every(i);
            const Point &p = run[i], &q = run[i + 1];
            for (std::size_t cx = col(std::min(p.x, q.x)); cx <= col(std::max(p.x, q.x)); ++cx)
                for (std::size_t cy = row(std::min(p.y, q.y)); cy <= row(std::max(p.y, q.y)); ++cy) {
                    const std::size_t c = cy * nx + cx;
                    if (pass == 0)
                        ++start[c + 1];
                    else
                        members[fill[c]++] = i;
                }
        }
    }
    for (std::size_t c = 0; c + 1 < start.size(); ++c) {
        poll_every(c);
        for (std::size_t u = start[c]; u < start[c + 1]; ++u)
            for (std::size_t v = u + 1; v < start[c + 1]; ++v) {
                const std::size_t a = std::min(members[u], members[v]), b = std::max(members[u], members[v]);
                if (b - a < 2 || (a == 0 && b == n - 1)) continue;  // neighbours share a row
                if (auto at = proper_crossing(run[a], run[a + 1], run[b], run[b + 1])) out.push_back({a, b, *at});
            }
    }
    // A crossing near a cell border is found in each cell both steps reach.
    std::sort(out.begin(), out.end(),
              [](const Crossing& l, const Crossing& r) { return l.a != r.a ? l.a < r.a : l.b < r.b; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const Crossing& l, const Crossing& r) { return l.a == r.a && l.b == r.b; }),
              out.end());
    return out;
}

double mean_step_of(PointSpan run) {
    if (run.size < 2) return 0.0;
    return along(run).back() / static_cast<double>(run.size - 1);
}

// Steps from `from` on to `to` (cyclic over n steps), both counted.
std::size_t span_steps(std::size_t from, std::size_t to, std::size_t n) { return (to + n - from) % n + 1; }

std::vector<RunLoop> loops_of(PointSpan run, double mean_step) {
    const std::vector<Crossing> found = crossings(run, mean_step);
    std::vector<RunLoop> loops;
    if (found.empty()) return loops;
    const std::size_t n = run.size - 1;
    const std::vector<double> s = along(run);
    // The shorter way round between the two steps is the loop.
    for (const Crossing& c : found) {
        const double inner = s[c.b] - s[c.a + 1];
        if (inner <= s.back() - inner)
            loops.push_back({c.a, c.b, c.at});
        else
            loops.push_back({c.b, c.a, c.at});
    }
    // The longest first; a loop that shares a step with one kept lies inside it or tangles
    // with it, and goes.
    std::stable_sort(loops.begin(), loops.end(), [&](const RunLoop& l, const RunLoop& r) {
        return span_steps(l.from, l.to, n) > span_steps(r.from, r.to, n);
    });
    std::vector<char> taken(n, 0);
    std::vector<RunLoop> kept;
    for (const RunLoop& l : loops) {
        const std::size_t k = span_steps(l.from, l.to, n);
        bool free = true;
        for (std::size_t j = 0; j < k && free; ++j) free = !taken[(l.from + j) % n];
        if (!free) continue;
        for (std::size_t j = 0; j < k; ++j) taken[(l.from + j) % n] = 1;
        kept.push_back(l);
    }
    std::sort(kept.begin(), kept.end(), [](const RunLoop& l, const RunLoop& r) { return l.from < r.from; });
    return kept;
}

Rows with_loops_cut(const Rows& in, const std::vector<RunLoop>& loops) {
    const std::size_t n = in.at.size();
    std::vector<char> gone(n, 0);
    std::vector<const RunLoop*> cut_after(n, nullptr);
    for (const RunLoop& l : loops) {
        for (std::size_t r = (l.from + 1) % n; r != (l.to + 1) % n; r = (r + 1) % n) gone[r] = 1;
        cut_after[l.from] = &l;
    }
    // Start at row 0, or where row 0 lay on a loop, a few rows past the loop's kink: a run that
    // starts at a kink would leave it at the seam of the spline and of the rows made from it.
    std::size_t first = 0;
    Rows out;
    if (gone[0]) {
        std::size_t passed = 0;
        for (std::size_t k = 0; k < n && passed <= kKinkReach; ++k)
            if (!gone[k]) first = k, ++passed;
        if (passed == 0) return out;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t r = (first + k) % n;
        if (gone[r]) continue;
        out.at.push_back(in.at[r]);
        out.kink.push_back(in.kink[r]);
        if (cut_after[r]) {
            out.at.push_back(cut_after[r]->at);
            out.kink.push_back(kLoopKink);
        }
    }
    return out;
}

// Where the wheel is as wide as a concave stretch, the samples of the whole stretch crowd about one
// point of the path (the stretch's centre, a cusp of the path, or a tiny arc about it): a chain of
// rows each nearer than `delta` to the next, whose inner steps (all but the first and the last)
// add up to less than `delta`. Thinning would keep the chain's first row, or none where the row
// kept before it is near, and the run would cut the cusp short. The crowd's middle row (by count:
// the crowd is dense where the samples stall) becomes a kink instead, which takes the place of a
// plain row near it, and the others go.
void mark_crowds(Rows& rows, double delta) {
    const std::size_t n = rows.at.size();
    auto step = [&](std::size_t k) { return distance(rows.at[k], rows.at[k + 1]); };
    for (std::size_t a = 0; a + 1 < n;) {
        std::size_t b = a;  // the chain: rows a .. b, steps a .. b - 1 each shorter than delta
        while (b + 1 < n && step(b) < delta) ++b;
        if (b - a >= 3) {
            double inner = 0.0;
            bool plain = true;
            for (std::size_t k = a + 1; k + 1 < b; ++k) inner += step(k);
            for (std::size_t k = a; k <= b; ++k) plain = plain && rows.kink[k] == kPlain;
            if (inner < delta && plain) rows.kink[a + (b - a) / 2] = kCrowdKink;
        }
        a = b + 1;
    }
}

// A turn of more than a right angle between two steps is a fold: the run going back on itself.
bool folds(double turn) { return std::abs(turn) > kPi / 2; }

// Rows nearer than `delta` to the row kept before them dropped (a kink takes the place of a plain
// row it comes too near to), and a plain row at the tip of a fold dropped, round the closure too.
// A kink where a loop was cut stays however sharply the path turns there: it is where the wheel
// touches both sides of a hollow, and dropping it would cut the corner and leave material.
Rows thinned(const Rows& in, double delta) {
    Rows out;
    auto drop_back = [&] {
        out.at.pop_back();
        out.kink.pop_back();
    };
    for (std::size_t r = 0; r < in.at.size(); ++r) {
        const Point& p = in.at[r];
        if (!out.at.empty() && distance(out.at.back(), p) < delta) {
            if (in.kink[r] && !out.kink.back()) out.at.back() = p, out.kink.back() = in.kink[r];
            continue;
        }
        while (out.at.size() >= 2 && !out.kink.back() &&
               folds(turn_through(out.at[out.at.size() - 2], out.at.back(), p)))
            drop_back();
        out.at.push_back(p);
        out.kink.push_back(in.kink[r]);
    }
    // Round the closure: the rows before row 0 again, then row 0's own turn.
    auto closing = [&] {
        const std::size_t n = out.at.size();
        if (n < 4) return false;
        if (distance(out.at.back(), out.at.front()) < delta ||
            (!out.kink.back() && folds(turn_through(out.at[n - 2], out.at.back(), out.at.front()))))
            return true;
        return false;
    };
    while (closing()) {
        if (out.kink.back() && !out.kink.front()) out.at.front() = out.at.back(), out.kink.front() = out.kink.back();
        drop_back();
    }
    while (out.at.size() >= 4 && !out.kink.front() && folds(turn_through(out.at.back(), out.at.front(), out.at[1]))) {
        out.at.erase(out.at.begin());
        out.kink.erase(out.kink.begin());
    }
    return out;
}

}  // namespace

double sample_step(PointSpan contour, PointSpan run) {
    if (run.size < 2) return 0.0;
    return closed_path_length(contour) / static_cast<double>(run.size - 1);
}

RunTangles run_tangles(PointSpan run, double sample_step) {
    RunTangles t;
    if (run.size < 5) return t;
    t.loops = loops_of(run, mean_step_of(run));
    for (std::size_t i = 0; i + 1 < run.size; ++i)
        if (distance(run[i], run[i + 1]) < sample_step / kStallFraction) t.stalls.push_back(i);
    return t;
}

bool cuts_beside_tangles(PointSpan contour, double radius, PointSpan run, PointSpan smooth, const RunTangles& tangles,
                         double max_depth) {
    if (tangles.empty() || run.size < 5 || smooth.size < 2 || contour.size < 2) return false;
    const std::size_t n = run.size - 1;
    // Windows of steps about each tangle, joined where they meet: [first, first + count).
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    auto add = [&](std::size_t from, std::size_t to) {
        windows.emplace_back((from + n - 2) % n, std::min(n, span_steps(from, to, n) + 4));
    };
    for (const RunLoop& l : tangles.loops) add(l.from, l.to);
    for (std::size_t s : tangles.stalls) add(s, s);
    std::sort(windows.begin(), windows.end());
    std::vector<std::pair<std::size_t, std::size_t>> joined;
    for (const auto& w : windows) {
        if (!joined.empty() && w.first <= joined.back().first + joined.back().second) {
            const std::size_t end = std::max(joined.back().first + joined.back().second, w.first + w.second);
            joined.back().second = std::min(n, end - joined.back().first);
        } else {
            joined.push_back(w);
        }
    }
    // The spline's parameter at each row of the run: length along it over its whole length.
    const std::vector<double> s = along(run);
    const double total = s.back();
    if (!(total > 0) || !std::isfinite(total)) return false;
    const double last = static_cast<double>(smooth.size - 1);
    double longest = 0.0;  // the contour's longest edge, closing edge included
    for (std::size_t i = 0; i < contour.size; ++i)
        longest = std::max(longest, distance(contour[i], contour[(i + 1) % contour.size]));

    for (const auto& [first, count] : joined) {
        // The spline's rows over the window's stretch of the run, rows first .. first + count (on
        // round the closure).
        std::vector<Point> pts;
        auto take = [&](double from, double to) {
            const auto k0 = static_cast<std::size_t>(std::ceil(from / total * last));
            const double k1 = std::min(last, std::floor(to / total * last));
            for (std::size_t k = k0; static_cast<double>(k) <= k1; ++k) pts.push_back(smooth[k]);
        };
        if (first + count <= n) {
            take(s[first], s[first + count]);
        } else {
            take(s[first], total);
            take(0.0, s[first + count - n]);
        }
        if (pts.empty()) continue;
        // Only contour edges that can come within `radius` of those points need measuring.
        const Point centre = pts[pts.size() / 2];
        double reach = 0.0;
        for (const Point& p : pts) reach = std::max(reach, distance(p, centre));
        const double within = radius + reach + longest;
        std::vector<std::size_t> edges;
        for (std::size_t i = 0; i < contour.size; ++i) {
            poll_every(i);
            if (distance(contour[i], centre) <= within) edges.push_back(i);
        }
        for (const Point& p : pts) {
            double nearest = std::numeric_limits<double>::infinity();
            for (std::size_t i : edges) {
                const Point q = nearest_on_segment(p, contour[i], contour[(i + 1) % contour.size]);
                nearest = std::min(nearest, distance(p, q));
            }
            if (radius - nearest > max_depth) return true;
        }
    }
    return false;
}

std::vector<Point> untangled_run(PointSpan run) {
    if (run.size < 5) return std::vector<Point>(run.begin(), run.end());
    const double mean = mean_step_of(run);
    Rows rows;
    rows.at.assign(run.begin(), run.end() - 1);
    rows.kink.assign(rows.at.size(), 0);
    // Cutting a loop can leave a crossing between what remains: cut again until none is left.
    for (int round = 0; round < 8 && rows.at.size() >= 5; ++round) {
        std::vector<Point> closed = rows.at;
        closed.push_back(closed.front());
        const std::vector<RunLoop> loops = loops_of(span_of(closed), mean);
        if (loops.empty()) break;
        rows = with_loops_cut(rows, loops);
    }
    mark_crowds(rows, mean / kThinFraction);
    std::vector<Point> out = with_points_toward_kinks(thinned(rows, mean / kThinFraction));
    if (out.size() < 5) return std::vector<Point>(run.begin(), run.end());
    return out;
}

}  // namespace camcore
