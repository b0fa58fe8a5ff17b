#include "camcore/clearance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/offset.hpp"
#include "camcore/wheel_reach.hpp"
#include "contour_stretches.hpp"
#include "contour_walk.hpp"

namespace camcore {

namespace {

using detail::ContourStretches;
using detail::distinct_contour;
using detail::EdgeFoot;
using detail::foot_at_point;
using detail::foot_on_edge;
using detail::nearest_point;
using detail::walk_to_nearest_point;
using detail::WalkCheck;
using detail::Way;
using detail::wheel_pockets;

constexpr std::size_t kNoHollow = static_cast<std::size_t>(-1);
constexpr double kInfinity = std::numeric_limits<double>::infinity();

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

    // The rows within `radius` of `at`, rising, into `out`.
    void near(const Point& at, double radius, std::vector<std::size_t>& out) const {
        out.clear();
        if (start_.empty()) return;
        const std::size_t cx0 = col(at.x - radius), cx1 = col(at.x + radius);
        const std::size_t cy0 = row(at.y - radius), cy1 = row(at.y + radius);
        // A row whose squared distance is clearly beyond radius^2 is farther than radius without
        // its square root (where the square is no tiny number rounded coarsely).
        const double beyond = radius > 1e-100 ? radius * radius * (1 + 1e-9) : kInfinity;
        for (std::size_t cy = cy0; cy <= cy1; ++cy)
            for (std::size_t cx = cx0; cx <= cx1; ++cx)
                for (std::size_t k = start_[cy * nx_ + cx]; k < start_[cy * nx_ + cx + 1]; ++k) {
                    const Point& p = rows_[members_[k]];
                    const double dx = at.x - p.x, dy = at.y - p.y;
                    if (dx * dx + dy * dy > beyond) continue;
                    if (distance(p, at) <= radius) out.push_back(members_[k]);
                }
        std::sort(out.begin(), out.end());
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

// The point of [lo, hi] along the way p + t u at which `far(t)` (the distance from the contour)
// is largest, by golden-section search: where the way runs into another side of the contour.
template <class Far>
double farthest_along(double lo, double hi, Far&& far) {
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo), fa = far(a), fb = far(b);
    for (int k = 0; k < 60 && hi - lo > 1e-12 * (1 + hi); ++k) {
        if (fa < fb)
            lo = a, a = b, fa = fb, b = lo + g * (hi - lo), fb = far(b);
        else
            hi = b, b = a, fb = fa, a = hi - g * (hi - lo), fa = far(a);
    }
    return (lo + hi) / 2;
}

// p moved out along the way from its nearest contour point (`nearest` gives the nearest point and
// its distance) to the first point that lies `radius` or more from the whole contour: onto the
// wheel's reach, where two sides hold it at the kink between them; true then. Where the way runs
// into another side (a notch about as wide as the wheel), the first such point before it, or
// where the way clears the wheel nowhere, p goes only as far as the way leads from the contour,
// and false: a step from there takes another way.
template <class NearestFn>
bool stepped_out(Point& p, double radius, NearestFn& nearest) {
    const auto [q, d] = nearest(p);
    if (!(d > 0) || d >= radius) return true;
    const Point u{(p.x - q.x) / d, (p.y - q.y) / d};
    const Point from = p;
    auto far = [&](double t) { return nearest(Point{from.x + t * u.x, from.y + t * u.y}).second; };
    double lo = 0.0, hi = radius - d, at_lo = d;
    for (int k = 0;; ++k) {
        const double at_hi = far(hi);
        if (at_hi >= radius) break;
        // Nearer than before by more than rounding: the way has run into another side.
        if (at_hi < at_lo - 1e-9 * radius || k == 15) {
            const double t = farthest_along(lo, hi, far);
            if (far(t) >= radius) {
                hi = t;
                break;
            }
            p = Point{from.x + t * u.x, from.y + t * u.y};
            return false;
        }
        lo = hi, at_lo = at_hi, hi *= 2;
    }
    for (int k = 0; k < 48 && hi - lo > 1e-12 * radius; ++k) (far((lo + hi) / 2) >= radius ? hi : lo) = (lo + hi) / 2;
    p = Point{from.x + hi * u.x, from.y + hi * u.y};
    return true;
}

// p stepped out onto the wheel's reach, in a few steps where one way does not lead there.
template <class NearestFn>
Point cleared(Point p, double radius, NearestFn nearest) {
    for (int k = 0; k < 8 && !stepped_out(p, radius, nearest); ++k) {
    }
    return p;
}

// The edge of the closed polygon nearest to p, found by walking from edge `from` while a
// neighbour is nearer, and walked to again from a point `check` finds nearer than it; the distance
// and the nearest point.
EdgeFoot walk_along_edges(PointSpan contour, const Point& p, std::size_t from) {
    const std::size_t n = contour.size;
    EdgeFoot best = foot_on_edge(contour, p, from);
    for (std::size_t steps = 0; steps < n; ++steps) {
        const EdgeFoot ahead = foot_on_edge(contour, p, (best.edge + 1) % n);
        const EdgeFoot back = foot_on_edge(contour, p, (best.edge + n - 1) % n);
        if (ahead.distance < best.distance && ahead.distance <= back.distance)
            best = ahead;
        else if (back.distance < best.distance)
            best = back;
        else
            break;
    }
    return best;
}
EdgeFoot walk_to_nearest(PointSpan contour, const Point& p, std::size_t from, const WalkCheck& check) {
    const EdgeFoot walked = walk_along_edges(contour, p, from);
    const std::size_t nearer = check.nearer(p, walked.distance);
    if (nearer == WalkCheck::kNone) return walked;
    const EdgeFoot there = walk_along_edges(contour, p, nearer);
    return there.distance < walked.distance ? there : walked;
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

// A hollow the wheel bridges with rows near it, and the stretch of the contour about it that
// those rows are measured against: from `around` along the contour before the first point the
// wheel touches to `around` after the last, points from .. from + count - 1 (on round the
// closure; count 0 until a row takes the hollow).
struct Hollow {
    ReachPocket pocket;
    double around = 0.0;
    std::size_t from = 0, count = 0;
};

// Rows about a hollow the wheel bridges are measured against the contour about it, both sides at
// once: walking along the contour from the row before would stop on one side. Each row takes the
// last hollow (in the contour's order) whose wheel centre it lies near.
struct Hollows {
    std::vector<Hollow> bridged;
    std::vector<std::size_t> of_row;              // the hollow each row is measured against too, or kNoHollow
    std::unique_ptr<ContourStretches> stretches;  // where a row takes a hollow
};

void take_stretch(const ContourStretches& stretches, std::size_t n, Hollow& h) {
    const std::size_t first = h.pocket.first, last = h.pocket.last;
    // Back from the first point, and on from the last, never onto the other end's stretch.
    const std::size_t back = stretches.steps_to_cover(first, Way::Back, h.around, (first + 2 * n - last - 1) % n);
    h.from = (first + n - back) % n;
    const std::size_t ahead = stretches.steps_to_cover(last, Way::Ahead, h.around, (h.from + 2 * n - last - 1) % n);
    h.count = (last + ahead + n - h.from) % n + 1;
}

Hollows hollows_bridged(PointSpan contour, PointSpan rows, double reach, const std::vector<ReachPocket>& reached) {
    Hollows h;
    h.of_row.assign(rows.size, kNoHollow);
    if (reached.empty()) return h;
    const RowGrid grid(rows, reach);
    std::vector<std::size_t> near;
    for (std::size_t k = 0; k < reached.size(); ++k) {
        poll_every(k);
        const ReachPocket& pocket = reached[k];
        const double half = distance(contour[pocket.first], contour[pocket.last]) / 2;
        grid.near(pocket.centre, half + reach, near);
        if (near.empty()) continue;
        for (std::size_t i : near) h.of_row[i] = h.bridged.size();
        h.bridged.push_back(Hollow{pocket, 2 * (half + reach)});
    }
    // Only the stretches some row is measured against.
    for (std::size_t i = 0; i < rows.size; ++i) {
        if (h.of_row[i] == kNoHollow) continue;
        Hollow& hollow = h.bridged[h.of_row[i]];
        if (hollow.count > 0) continue;
        if (!h.stretches) h.stretches = std::make_unique<ContourStretches>(contour);
        take_stretch(*h.stretches, contour.size, hollow);
    }
    return h;
}

// The rows against the contour: each row's nearest contour point, walked to from the row
// before's, and how far the row lies inside the wheel's reach.
struct RowDepths {
    PointSpan contour, rows;
    double radius;
    const Hollows& hollows;
    const WalkCheck& check;
    std::vector<std::size_t> segment;

    // The point nearest to p of the contour's stretch about hollow h.
    EdgeFoot nearest_about(std::size_t h, const Point& p) const {
        const Hollow& hollow = hollows.bridged[h];
        return hollows.stretches->nearest_on_stretch(p, hollow.from, hollow.count);
    }

    double depth(std::size_t i) const {
        double d = foot_at_point(contour, rows[i], segment[i]).distance;
        const std::size_t hollow = hollows.of_row[i];
        if (hollow != kNoHollow) d = std::min(d, nearest_about(hollow, rows[i]).distance);
        return radius - d;
    }

    // Walks to every row's contour point, from the one nearest the first row; whether a row lies
    // deeper than max_depth. Most rows are shown to lie clear of that by their nearest contour
    // point alone.
    bool walk(double max_depth) {
        bool deep = false;
        std::size_t at = nearest_point(contour, rows[0]);
        for (std::size_t i = 0; i < rows.size; ++i) {
            poll_every(i);
            double d2;
            at = segment[i] = walk_to_nearest_point(contour, rows[i], at, d2, check);
            if (!deep && (hollows.of_row[i] != kNoHollow || !surely_beyond(contour, at, d2, radius - max_depth)))
                deep = depth(i) > max_depth;
        }
        return deep;
    }

    // Row k moved out onto the wheel's reach. About a hollow, the contour beyond its stretch
    // counts too: where the wheel just fits a notch, the hollows it bridges there have no depth
    // and all their wheel centres lie at the notch's centre, so a row may take one whose stretch
    // holds only one side of the notch.
    Point cleared_row(std::size_t k) const {
        const std::size_t hollow = hollows.of_row[k];
        return cleared(rows[k], radius, [&](const Point& p) {
            EdgeFoot near = walk_to_nearest(contour, p, segment[k], check);
            if (hollow != kNoHollow) {
                const EdgeFoot about = nearest_about(hollow, p);
                if (!(near.distance < about.distance)) near = about;
            }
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

std::vector<Point> clear_of_contour(PointSpan drawn, double radius, PointSpan rows, double reach, double max_depth,
                                    const std::vector<ReachPocket>* measured) {
    std::vector<Point> distinct;
    if (!distinct_contour(drawn, distinct)) return {};
    // The walks below follow the rows along the contour: both must run the same way round.
    const bool reversed = twice_area(span_of(distinct)) * twice_area(rows) < 0;
    if (reversed) std::reverse(distinct.begin(), distinct.end());
    const PointSpan contour = span_of(distinct);
    const std::size_t n = contour.size, m = rows.size;
    if (n < 3 || m < 2 || !(radius > 0) || !(reach > 0) || !std::isfinite(radius + reach)) return {};
    for (const Point& p : rows)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return {};
    const Hollows hollows = hollows_bridged(contour, rows, reach,
                                            wheel_pockets(drawn, contour, reversed, radius, measured));
    // How far each row lies inside the wheel's reach: first only whether a row lies deeper than
    // max_depth.
    const WalkCheck check(contour);
    RowDepths depths{contour, rows, radius, hollows, check, std::vector<std::size_t>(m)};
    if (!depths.walk(max_depth)) return {};
    std::vector<Point> out = runs_moved_out(depths, max_depth);
    // A closed path stays closed.
    if (rows[0] == rows[m - 1]) out[m - 1] = out[0];
    return out;
}

double kink_rounding_reach(PointSpan run) {
    if (run.size < 2) return 0.0;
    return 2 * open_path_length(run) / static_cast<double>(run.size - 1);
}

}  // namespace camcore
