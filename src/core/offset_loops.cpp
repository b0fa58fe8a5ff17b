#include "camcore/offset_loops.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/wheel_reach.hpp"

namespace camcore {

namespace {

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

// Rows on either side of a kink that its branches are drawn through.
constexpr std::size_t kKinkReach = 3;

// What a row of an untangled run is.
enum RowKind : char {
    kPlain = 0,
    kLoopKink = 1,   // where a loop was cut: its two branches cross there
    kCrowdKink = 2,  // where the run stalled: its samples crowded about this point
};

// A closed run as its distinct rows (the repeat of row 0 left off) with the kind of each row.
struct Rows {
    std::vector<Point> at;
    std::vector<char> kink;
};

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

struct Circle {
    Point centre;
    double radius;
};

// The circle through three points; none when they lie (about) on a line.
std::optional<Circle> circle_through(const Point& a, const Point& b, const Point& c) {
    const double d = 2 * orient(a, b, c);
    const double span = std::max(distance(a, b), std::max(distance(b, c), distance(a, c)));
    if (!(std::abs(d) > 1e-9 * span * span)) return std::nullopt;
    const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const Point centre{a.x + (cy * b2 - by * c2) / d, a.y + (bx * c2 - cx * b2) / d};
    return Circle{centre, distance(centre, a)};
}

// Where two circles cross, the crossing nearer `near`; none when they do not cross.
std::optional<Point> circles_cross(const Circle& p, const Circle& q, const Point& near) {
    const double d = distance(p.centre, q.centre);
    if (!(d > 0) || d > p.radius + q.radius || d < std::abs(p.radius - q.radius)) return std::nullopt;
    const double a = (p.radius * p.radius - q.radius * q.radius + d * d) / (2 * d);
    const double h = std::sqrt(std::max(p.radius * p.radius - a * a, 0.0));
    const double ux = (q.centre.x - p.centre.x) / d, uy = (q.centre.y - p.centre.y) / d;
    const Point base{p.centre.x + a * ux, p.centre.y + a * uy};
    const Point one{base.x - h * uy, base.y + h * ux}, other{base.x + h * uy, base.y - h * ux};
    return distance(one, near) <= distance(other, near) ? one : other;
}

// The point `f` of the way from `from` to `to`: along the circle (the shorter way about its
// centre) when there is one, else straight.
Point partway(const std::optional<Circle>& c, const Point& from, const Point& to, double f) {
    if (!c) return {from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)};
    const double a0 = std::atan2(from.y - c->centre.y, from.x - c->centre.x);
    const double a1 = std::atan2(to.y - c->centre.y, to.x - c->centre.x);
    const double a = a0 + f * std::remainder(a1 - a0, kTwoPi);
    return {c->centre.x + c->radius * std::cos(a), c->centre.y + c->radius * std::sin(a)};
}

// The point of the circle nearest `p`.
Point foot_on(const Circle& c, const Point& p) {
    const double d = distance(c.centre, p);
    if (!(d > 0)) return p;
    return {c.centre.x + c.radius * (p.x - c.centre.x) / d, c.centre.y + c.radius * (p.y - c.centre.y) / d};
}

double turn_at(const std::vector<Point>& r, std::size_t k) {
    const std::size_t n = r.size();
    return turn_through(r[(k + n - 1) % n], r[k], r[(k + 1) % n]);
}

// Fractions of the way from a kink to its neighbour at which its branch gets points: a quarter
// down to 2^-13, where the spline's swing past the kink is a few thousandths of a step.
constexpr int kFirstLevel = 2, kLastLevel = 13;

// Most rows of one kink: a tight concave stretch thinned to a few rows turns sharply at each.
constexpr std::size_t kKinkRows = 3;

// The points toward each sharp kink (see untangled_run), closed again by a repeat of row 0.
std::vector<Point> with_points_toward_kinks(const Rows& in) {
    const std::vector<Point>& r = in.at;
    const std::size_t n = r.size();
    std::vector<Point> out;
    std::vector<char> sharp(n, 0);
    bool any = false;
    if (n >= 2 * kKinkRows + 4)
        for (std::size_t k = 0; k < n; ++k) any |= (sharp[k] = std::abs(turn_at(r, k)) > kSharpKink) != 0;
    if (!any) {
        out = r;
        if (!out.empty()) out.push_back(out.front());
        return out;
    }
    auto at = [&](std::size_t k, std::ptrdiff_t d) {
        const auto m = static_cast<std::ptrdiff_t>(n);
        return static_cast<std::size_t>(((static_cast<std::ptrdiff_t>(k) + d) % m + m) % m);
    };
    // Start the walk at a row that is no kink, so every kink's rows come together.
    std::size_t first = 0;
    while (first < n && sharp[first]) ++first;
    if (first == n) {
        out = r;
        out.push_back(out.front());
        return out;
    }
    for (std::size_t j = 0; j < n;) {
        const std::size_t k1 = at(first, static_cast<std::ptrdiff_t>(j));
        if (!sharp[k1]) {
            out.push_back(r[k1]);
            ++j;
            continue;
        }
        std::size_t rows = 1;
        while (j + rows < n && sharp[at(k1, static_cast<std::ptrdiff_t>(rows))]) ++rows;
        const std::size_t k2 = at(k1, static_cast<std::ptrdiff_t>(rows - 1));
        // Each branch as the circle through its three rows nearest the kink, where the kink is
        // of a few rows and those rows are no kinks themselves.
        bool clear = rows <= kKinkRows;
        for (std::ptrdiff_t d = 1; d <= static_cast<std::ptrdiff_t>(kKinkReach) && clear; ++d)
            clear = !sharp[at(k1, -d)] && !sharp[at(k2, d)];
        const Point &a2 = r[at(k1, -1)], &b0 = r[at(k2, 1)];
        std::optional<Circle> in_c, out_c;
        if (clear) {  // the kKinkReach rows on each side
            in_c = circle_through(r[at(k1, -3)], r[at(k1, -2)], a2);
            out_c = circle_through(b0, r[at(k2, 2)], r[at(k2, 3)]);
        }
        // A loop's kink lies where its branches cross; another kink (a crowd's too: where the wheel
        // is a hair narrower than the stretch, the crowd lies on a tiny arc short of where the
        // branches cross) keeps its rows, and its branches run to the points of their circles
        // nearest them.
        Point in_end = r[k1], out_end = r[k2];
        std::vector<Point> kink;
        kink.reserve(rows);
        for (std::size_t q = 0; q < rows; ++q) kink.push_back(r[at(k1, static_cast<std::ptrdiff_t>(q))]);
        std::optional<Point> meet;
        if (rows == 1 && in.kink[k1] == kLoopKink && in_c && out_c) meet = circles_cross(*in_c, *out_c, r[k1]);
        if (meet && distance(*meet, r[k1]) <= 0.5 * std::min(distance(r[k1], a2), distance(r[k1], b0))) {
            in_end = out_end = kink.front() = *meet;
        } else {
            if (in_c) in_end = foot_on(*in_c, r[k1]);
            if (out_c) out_end = foot_on(*out_c, r[k2]);
        }
        for (int l = kFirstLevel; l <= kLastLevel; ++l) out.push_back(partway(in_c, in_end, a2, std::ldexp(1.0, -l)));
        out.insert(out.end(), kink.begin(), kink.end());
        for (int l = kLastLevel; l >= kFirstLevel; --l) out.push_back(partway(out_c, out_end, b0, std::ldexp(1.0, -l)));
        j += rows;
    }
    // Row 0 first again, where it is no kink.
    if (first != 0) {
        const auto zero = std::find_if(out.begin(), out.end(), [&](const Point& p) { return p == r[0]; });
        if (zero != out.end()) std::rotate(out.begin(), zero, out.end());
    }
    out.push_back(out.front());
    return out;
}

}  // namespace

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
                const Point& a = contour[i];
                const Point& b = contour[(i + 1) % contour.size];
                const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
                double t = len2 > 0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2 : 0.0;
                t = std::clamp(t, 0.0, 1.0);
                nearest = std::min(nearest, distance(p, Point{a.x + t * ex, a.y + t * ey}));
            }
            if (radius - nearest > max_depth) return true;
        }
    }
    return false;
}

namespace {

// Whether the closed polygon turns against its own sense anywhere (by more than a nanoradian: less
// is rounding): only then can a wheel bridge a hollow of it.
bool has_concave_turn(PointSpan contour) {
    const std::size_t n = contour.size;
    if (n < 3) return false;
    const double area = twice_area(contour);
    Point u = contour[0] - contour[n - 1];
    for (std::size_t i = 0; i < n; ++i) {
        const Point v = contour[i + 1 < n ? i + 1 : 0] - contour[i];
        const double c = cross(u, v);
        if (c * area < 0 && c * c > 1e-18 * ((u.x * u.x + u.y * u.y) * (v.x * v.x + v.y * v.y))) return true;
        u = v;
    }
    return false;
}

// The rows of a path in the cells of a square grid, to find the rows near a point.
class RowGrid {
public:
    RowGrid(PointSpan rows, double cell) : rows_(rows) {
        if (rows.size == 0 || !(cell > 0)) return;
        x0_ = x1_ = rows[0].x, y0_ = y1_ = rows[0].y;
        for (const Point& p : rows) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
            x0_ = std::min(x0_, p.x), x1_ = std::max(x1_, p.x), y0_ = std::min(y0_, p.y), y1_ = std::max(y1_, p.y);
        }
        // No more cells than four per row.
        const double most = 4.0 * static_cast<double>(rows.size);
        while (((x1_ - x0_) / cell + 1) * ((y1_ - y0_) / cell + 1) > most) cell *= 2;
        cell_ = cell;
        nx_ = static_cast<std::size_t>((x1_ - x0_) / cell) + 1;
        ny_ = static_cast<std::size_t>((y1_ - y0_) / cell) + 1;
        start_.assign(nx_ * ny_ + 1, 0);
        for (const Point& p : rows) ++start_[index(p) + 1];
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        members_.assign(rows.size, 0);
        std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t i = 0; i < rows.size; ++i) members_[fill[index(rows[i])]++] = i;
    }

    // The rows within `radius` of `at`, rising.
    std::vector<std::size_t> near(const Point& at, double radius) const {
        std::vector<std::size_t> out;
        if (start_.empty()) return out;
        const std::size_t cx0 = col(at.x - radius), cx1 = col(at.x + radius);
        const std::size_t cy0 = row(at.y - radius), cy1 = row(at.y + radius);
        for (std::size_t cy = cy0; cy <= cy1; ++cy)
            for (std::size_t cx = cx0; cx <= cx1; ++cx)
                for (std::size_t k = start_[cy * nx_ + cx]; k < start_[cy * nx_ + cx + 1]; ++k)
                    if (distance(rows_[members_[k]], at) <= radius) out.push_back(members_[k]);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::size_t col(double x) const {
        return static_cast<std::size_t>(std::clamp((x - x0_) / cell_, 0.0, static_cast<double>(nx_ - 1)));
    }
    std::size_t row(double y) const {
        return static_cast<std::size_t>(std::clamp((y - y0_) / cell_, 0.0, static_cast<double>(ny_ - 1)));
    }
    std::size_t index(const Point& p) const { return row(p.y) * nx_ + col(p.x); }

    PointSpan rows_;
    double x0_ = 0, x1_ = 0, y0_ = 0, y1_ = 0, cell_ = 1;
    std::size_t nx_ = 0, ny_ = 0;
    std::vector<std::size_t> start_, members_;
};

// The point of the open polyline through `line` nearest to p.
Point nearest_on(const std::vector<Point>& line, const Point& p) {
    Point best = line.front();
    double best_d = distance(p, best);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Point &a = line[i], &b = line[i + 1];
        const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
        const double t = len2 > 0 ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0, 1.0) : 0.0;
        const Point q{a.x + t * ex, a.y + t * ey};
        const double d = distance(p, q);
        if (d < best_d) best_d = d, best = q;
    }
    return best;
}

// The contour about a hollow, in order: from `reach` along it before the first point the wheel
// touches to `reach` after the last.
std::vector<Point> hollow_outline(PointSpan contour, const ReachPocket& pocket, double reach) {
    const std::size_t n = contour.size;
    std::size_t from = pocket.first, to = pocket.last;
    for (double gone = 0.0; gone < reach && (from + n - 1) % n != to;) {
        const std::size_t before = (from + n - 1) % n;
        gone += distance(contour[before], contour[from]);
        from = before;
    }
    for (double gone = 0.0; gone < reach && (to + 1) % n != from;) {
        const std::size_t after = (to + 1) % n;
        gone += distance(contour[to], contour[after]);
        to = after;
    }
    std::vector<Point> out;
    for (std::size_t i = from;; i = (i + 1) % n) {
        out.push_back(contour[i]);
        if (i == to) break;
    }
    return out;
}

constexpr std::size_t kNoHollow = static_cast<std::size_t>(-1);
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// p moved out along the way from its nearest contour point (`nearest` gives the nearest point and
// its distance) to the first point that lies `radius` or more from the whole contour: onto the
// wheel's reach, where two sides hold it at the kink between them. p itself where it lies that far.
template <class NearestFn>
Point cleared(Point p, double radius, NearestFn nearest) {
    const auto [q, d] = nearest(p);
    if (!(d > 0) || d >= radius) return p;
    const Point u{(p.x - q.x) / d, (p.y - q.y) / d};
    auto clear = [&](double t) { return nearest(Point{p.x + t * u.x, p.y + t * u.y}).second >= radius; };
    double lo = 0.0, hi = radius - d;
    for (int k = 0; k < 16 && !clear(hi); ++k) lo = hi, hi *= 2;
    for (int k = 0; k < 48 && hi - lo > 1e-12 * radius; ++k) (clear((lo + hi) / 2) ? hi : lo) = (lo + hi) / 2;
    return {p.x + hi * u.x, p.y + hi * u.y};
}

}  // namespace

namespace {

// The segment of the closed polygon (segment k from point k to point k + 1) nearest to p, found by
// walking from segment `from` while a neighbour is nearer; the distance and the nearest point.
struct Nearest {
    std::size_t segment;
    double distance;
    Point at;
};
Nearest on_segment(PointSpan contour, const Point& p, std::size_t k) {
    const Point &a = contour[k], &b = contour[(k + 1) % contour.size];
    const double ex = b.x - a.x, ey = b.y - a.y, len2 = ex * ex + ey * ey;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / len2, 0.0, 1.0) : 0.0;
    const Point q{a.x + t * ex, a.y + t * ey};
    return Nearest{k, distance(p, q), q};
}

Nearest walk_to_nearest(PointSpan contour, const Point& p, std::size_t from) {
    const std::size_t n = contour.size;
    Nearest best = on_segment(contour, p, from);
    for (std::size_t steps = 0; steps < n; ++steps) {
        const Nearest ahead = on_segment(contour, p, (best.segment + 1) % n);
        const Nearest back = on_segment(contour, p, (best.segment + n - 1) % n);
        if (ahead.distance < best.distance && ahead.distance <= back.distance)
            best = ahead;
        else if (back.distance < best.distance)
            best = back;
        else
            break;
    }
    return best;
}

// The contour point nearest to p, walking from point `from` while a neighbour is nearer (squared
// distances: the walk runs once per row of a path); with its squared distance.
std::size_t walk_to_point(PointSpan contour, const Point& p, std::size_t from, double& d2_out) {
    const std::size_t n = contour.size;
    auto d2 = [&](std::size_t k) {
        const double dx = contour[k].x - p.x, dy = contour[k].y - p.y;
        return dx * dx + dy * dy;
    };
    std::size_t j = from;
    double here = d2(j);
    for (std::size_t steps = 0; steps < n; ++steps) {
        const std::size_t ahead = j + 1 < n ? j + 1 : 0, back = j > 0 ? j - 1 : n - 1;
        const double da = d2(ahead);
        if (da < here) {
            j = ahead, here = da;
            continue;
        }
        const double db = d2(back);
        if (!(db < here)) break;
        j = back, here = db;
    }
    d2_out = here;
    return j;
}

// The nearest point to p of the two edges at contour point j.
Nearest at_point(PointSpan contour, const Point& p, std::size_t j) {
    const Nearest after = on_segment(contour, p, j), before = on_segment(contour, p, j > 0 ? j - 1 : contour.size - 1);
    return before.distance < after.distance ? before : after;
}

// Whether a point whose nearest contour point j lies sqrt(d2) away lies at least `clear` from the
// two edges at j: an edge of length h brings its nearest point no nearer than sqrt(d2 - h^2 / 4).
bool surely_beyond(PointSpan contour, std::size_t j, double d2, double clear) {
    const std::size_t n = contour.size;
    const Point& c = contour[j];
    const Point d_after = contour[j + 1 < n ? j + 1 : 0] - c, d_before = contour[j > 0 ? j - 1 : n - 1] - c;
    const double h2 = std::max(d_after.x * d_after.x + d_after.y * d_after.y,
                               d_before.x * d_before.x + d_before.y * d_before.y);
    return clear > 0 && d2 - h2 / 4 >= clear * clear * (1 + 1e-12);
}

// The contour without repeated points (a step of no length would stop the walks below), its last
// point not its first again; false when a point is not finite.
bool distinct_contour(PointSpan drawn, std::vector<Point>& distinct) {
    distinct.reserve(drawn.size);
    for (const Point& p : drawn) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        if (distinct.empty() || !(p == distinct.back())) distinct.push_back(p);
    }
    while (distinct.size() > 1 && distinct.back() == distinct.front()) distinct.pop_back();
    return true;
}

// Rows about a hollow the wheel bridges are measured against the contour about it, both sides at
// once: walking along the contour from the row before would stop on one side.
struct Hollows {
    std::vector<std::vector<Point>> outlines;
    std::vector<std::size_t> of_row;  // the outline each row is measured against too, or kNoHollow
};

Hollows hollows_bridged(PointSpan contour, double radius, PointSpan rows, double reach) {
    Hollows h;
    h.of_row.assign(rows.size, kNoHollow);
    if (!has_concave_turn(contour)) return h;
    const RowGrid grid(rows, reach);
    for (const ReachPocket& pocket : wheel_reach(contour, radius)) {
        poll_every(h.outlines.size());
        const double half = distance(contour[pocket.first], contour[pocket.last]) / 2;
        const std::vector<std::size_t> near = grid.near(pocket.centre, half + reach);
        if (near.empty()) continue;
        for (std::size_t i : near) h.of_row[i] = h.outlines.size();
        h.outlines.push_back(hollow_outline(contour, pocket, 2 * (half + reach)));
    }
    return h;
}

// The rows against the contour: each row's nearest contour point, walked to from the row
// before's, and how far the row lies inside the wheel's reach.
struct RowDepths {
    PointSpan contour, rows;
    double radius;
    const Hollows& hollows;
    std::vector<std::size_t> segment;

    double depth(std::size_t i) const {
        double d = at_point(contour, rows[i], segment[i]).distance;
        const std::size_t hollow = hollows.of_row[i];
        if (hollow != kNoHollow) d = std::min(d, distance(rows[i], nearest_on(hollows.outlines[hollow], rows[i])));
        return radius - d;
    }

    // Walks to every row's contour point, from the one nearest the first row; whether a row lies
    // deeper than max_depth. Most rows are shown to lie clear of that by their nearest contour
    // point alone.
    bool walk(double max_depth) {
        std::size_t start = 0;
        double closest = kInfinity;
        for (std::size_t k = 0; k < contour.size; ++k) {
            const double dx = contour[k].x - rows[0].x, dy = contour[k].y - rows[0].y;
            if (dx * dx + dy * dy < closest) closest = dx * dx + dy * dy, start = k;
        }
        bool deep = false;
        std::size_t at = start;
        for (std::size_t i = 0; i < rows.size; ++i) {
            poll_every(i);
            double d2;
            at = segment[i] = walk_to_point(contour, rows[i], at, d2);
            if (!deep && (hollows.of_row[i] != kNoHollow || !surely_beyond(contour, at, d2, radius - max_depth)))
                deep = depth(i) > max_depth;
        }
        return deep;
    }

    // Row k moved out onto the wheel's reach.
    Point cleared_row(std::size_t k) const {
        const std::size_t hollow = hollows.of_row[k];
        if (hollow != kNoHollow) {
            const std::vector<Point>& outline = hollows.outlines[hollow];
            return cleared(rows[k], radius, [&](const Point& p) {
                const Point q = nearest_on(outline, p);
                return std::pair<Point, double>(q, distance(p, q));
            });
        }
        return cleared(rows[k], radius, [&](const Point& p) {
            const Nearest near = walk_to_nearest(contour, p, segment[k]);
            return std::pair<Point, double>(near.at, near.distance);
        });
    }
};

// Each run of rows inside the reach that holds a row deeper than max_depth goes out onto it.
std::vector<Point> runs_moved_out(const RowDepths& depths, double max_depth) {
    const PointSpan rows = depths.rows;
    const std::size_t m = rows.size;
    std::vector<double> inside(m);
    for (std::size_t i = 0; i < m; ++i) inside[i] = depths.depth(i);
    std::vector<Point> out(rows.begin(), rows.end());
    for (std::size_t i = 0; i < m;) {
        if (!(inside[i] > 0)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        double deepest = 0.0;
        while (j < m && inside[j] > 0) deepest = std::max(deepest, inside[j++]);
        if (deepest > max_depth)
            for (std::size_t k = i; k < j; ++k) out[k] = depths.cleared_row(k);
        i = j;
    }
    return out;
}

}  // namespace

std::vector<Point> clear_of_contour(PointSpan drawn, double radius, PointSpan rows, double reach, double max_depth) {
    std::vector<Point> distinct;
    if (!distinct_contour(drawn, distinct)) return {};
    // The walks below follow the rows along the contour: both must run the same way round.
    if (twice_area(span_of(distinct)) * twice_area(rows) < 0) std::reverse(distinct.begin(), distinct.end());
    const PointSpan contour = span_of(distinct);
    const std::size_t n = contour.size, m = rows.size;
    if (n < 3 || m < 2 || !(radius > 0) || !(reach > 0) || !std::isfinite(radius + reach)) return {};
    for (const Point& p : rows)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    const Hollows hollows = hollows_bridged(contour, radius, rows, reach);
    // How far each row lies inside the wheel's reach: first only whether a row lies deeper than
    // max_depth.
    RowDepths depths{contour, rows, radius, hollows, std::vector<std::size_t>(m)};
    if (!depths.walk(max_depth)) return {};
    std::vector<Point> out = runs_moved_out(depths, max_depth);
    // A closed path stays closed.
    if (rows[0] == rows[m - 1]) out[m - 1] = out[0];
    return out;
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
