#include "camcore/row_motion.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "camcore/dxf_sampling.hpp"
#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/resample.hpp"
#include "contour_walk.hpp"

namespace camcore {

AxisRow block_row(double radius, double c_degrees) { return AxisRow{radius, -to_radians(c_degrees)}; }

std::vector<AxisRow> placed_rows(const double* radii, const double* c_degrees, std::size_t n) {
    std::vector<AxisRow> rows(n);
    for (std::size_t i = 0; i < n; ++i) rows[i] = block_row(radii[i], c_degrees[i]);
    return rows;
}

std::optional<std::vector<AxisRow>> written_rows(double first_radius, std::size_t n, const WrittenRowReader& read) {
    std::vector<AxisRow> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        double x = 0.0, c_degrees = 0.0;
        if (!read(i, x, c_degrees)) return std::nullopt;
        rows.push_back(block_row(first_radius + x, c_degrees));
    }
    return rows;
}

ContourDistance::ContourDistance(PointSpan contour, double radius, const std::vector<ReachPocket>* measured) {
    if (!detail::distinct_contour(contour, pts_) || pts_.size() < 3) {
        pts_.clear();
        check_ = std::make_shared<const detail::WalkCheck>(PointSpan{});
        return;
    }
    pockets_ = detail::wheel_pockets(contour, span_of(pts_), false, radius, measured);
    check_ = std::make_shared<const detail::WalkCheck>(span_of(pts_));
}

std::size_t ContourDistance::nearest_point(Point p) const { return detail::nearest_point(span_of(pts_), p); }

namespace {

// The nearest point to p of the two edges at the contour point walked to from point `from`.
ContourDistance::Nearest walked(PointSpan contour, Point p, std::size_t from, const detail::WalkCheck& check) {
    double d2 = 0.0;
    const std::size_t j = detail::walk_to_nearest_point(contour, p, from, d2, check);
    const detail::EdgeFoot foot = detail::foot_at_point(contour, p, j);
    return ContourDistance::Nearest{foot.distance, foot.at, j};
}

}  // namespace

ContourDistance::Nearest ContourDistance::nearest(Point p, std::size_t from) const {
    const PointSpan contour = span_of(pts_);
    Nearest best = walked(contour, p, from, *check_);
    if (pockets_.empty()) return best;
    const std::size_t n = pts_.size(), j = best.point;
    // The hollows about point j: the one it lies in, or whose side it touches. Past the middle of
    // a hollow the nearest point lies on its other side, which no walk along the contour reaches
    // from this one: walk from both points the wheel touches.
    auto holds = [&](const ReachPocket& pocket) {
        return in_pocket(pocket, j, n) || j == pocket.first || j == pocket.last;
    };
    const auto after = std::upper_bound(pockets_.begin(), pockets_.end(), j,
                                        [](std::size_t i, const ReachPocket& pocket) { return i < pocket.first; });
    const ReachPocket* candidates[] = {after != pockets_.begin() ? &*(after - 1) : nullptr, &pockets_.back()};
    for (const ReachPocket* pocket : candidates) {
        if (pocket == nullptr || !holds(*pocket)) continue;
        for (std::size_t side : {pocket->first, pocket->last}) {
            const Nearest there = walked(contour, p, side, *check_);
            if (there.distance < best.distance) best = there;
        }
    }
    return best;
}

namespace {

Point point_of(double radius, double angle) { return Point{radius * std::cos(angle), radius * std::sin(angle)}; }

// The depth of wheel centres along the motion, each walked to from the last one measured.
struct DepthWalk {
    const ContourDistance& contour;
    double radius;
    bool rounding;
    std::size_t point;

    double at(Point p) {
        const ContourDistance::Nearest near = contour.nearest(p, point);
        point = near.point;
        double depth = radius - near.distance;
        const double r = rounding ? std::hypot(p.x, p.y) : 0.0;
        if (near.distance > 0 && r > 0) {
            // The direction in which the depth falls fastest, against the axes' directions at p.
            const Point u{(p.x - near.at.x) / near.distance, (p.y - near.at.y) / near.distance};
            const double along_x = std::abs(u.x * p.x + u.y * p.y) / r;
            const double along_c = std::abs(u.y * p.x - u.x * p.y) / r;
            depth += along_x * kWrittenHalfDigit + along_c * r * to_radians(kWrittenHalfDigit);
        }
        return depth;
    }
};

// The deepest point of each step of the motion through rows[0 .. n - 1] (step i from row i to row
// i + 1): visit(i, depth, at, from) once per step, in order, `from` the contour point the step's
// walks start from. `seed` is the contour point the first walk starts from. A step is measured at
// its rows and its middle, and at the top of the parabola through the three where that lies away
// from them and above `interest` (a step whose top cannot matter keeps the parabola's figure).
template <class Visit>
void measure_steps(const ContourDistance& contour, double radius, const AxisRow* rows, std::size_t n, bool rounding,
                   std::size_t seed, const double& interest, Visit&& visit) {
    DepthWalk walk{contour, radius, rounding, seed};
    Point p0 = point_of(rows[0].radius, rows[0].angle);
    double d0 = walk.at(p0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        poll_every(i);
        const AxisRow& a = rows[i];
        const double dr = rows[i + 1].radius - a.radius;
        const double dt = std::remainder(rows[i + 1].angle - a.angle, kTwoPi);
        auto along = [&](double t) { return point_of(a.radius + t * dr, a.angle + t * dt); };
        const std::size_t at_row = walk.point;
        double deepest = d0;
        Point deepest_at = p0;
        auto take = [&](double depth, Point p) {
            if (depth > deepest) deepest = depth, deepest_at = p;
        };
        const Point middle = along(0.5);
        const double dm = walk.at(middle);
        take(dm, middle);
        const Point p1 = point_of(rows[i + 1].radius, rows[i + 1].angle);
        const double d1 = walk.at(p1);
        take(d1, p1);
        const double bend = 2 * (d0 + d1) - 4 * dm;
        if (bend < 0) {
            const double slope = d1 - d0 - bend, top = -slope / (2 * bend);
            const double top_depth = d0 + slope * top + bend * top * top;
            if (top > 0 && top < 1 && top_depth > deepest && top_depth > interest) {
                const std::size_t at_end = walk.point;
                walk.point = at_row;
                const Point p = along(top);
                take(walk.at(p), p);
                walk.point = at_end;
            } else if (top > 0 && top < 1 && top_depth > deepest) {
                deepest = top_depth;
            }
        }
        visit(i, deepest, deepest_at, at_row);
        p0 = p1;
        d0 = d1;
    }
}

bool measurable(const ContourDistance& contour, double radius, const std::vector<AxisRow>& rows) {
    if (contour.empty() || rows.size() < 2 || !(radius > 0) || !std::isfinite(radius)) return false;
    for (const AxisRow& row : rows)
        if (!std::isfinite(row.radius) || !std::isfinite(row.angle)) return false;
    return true;
}

}  // namespace

MotionDepth row_motion_depth(const ContourDistance& contour, double radius, const std::vector<AxisRow>& rows,
                             bool rounding) {
    MotionDepth deepest;
    if (!measurable(contour, radius, rows)) return deepest;
    const std::size_t seed = contour.nearest_point(point_of(rows[0].radius, rows[0].angle));
    measure_steps(contour, radius, rows.data(), rows.size(), rounding, seed, deepest.depth,
                  [&](std::size_t i, double depth, Point at, std::size_t) {
                      if (depth > deepest.depth) deepest = MotionDepth{depth, i, at};
                  });
    return deepest;
}

namespace {

// The rows in the order of their polar angles, as the road writes them: where the path turns
// back about the axis (down the wall of a notch the wheel just fits), the controller moves
// through its rows in that order, not along the path. The path's own sense and its first row
// stay.
void in_polar_order(std::vector<AxisRow>& rows) {
    const std::size_t n = rows.size();
    if (n < 3) return;
    std::vector<double> turned(n);
    turned[0] = 0.0;
    for (std::size_t k = 1; k < n; ++k)
        turned[k] = turned[k - 1] + std::remainder(rows[k].angle - rows[k - 1].angle, kTwoPi);
    const double sense = turned[n - 1] < 0 ? -1.0 : 1.0;
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = k;
    std::stable_sort(order.begin() + 1, order.end(),
                     [&](std::size_t a, std::size_t b) { return sense * turned[a] < sense * turned[b]; });
    std::vector<AxisRow> sorted(n);
    for (std::size_t k = 0; k < n; ++k) sorted[k] = rows[order[k]];
    rows = std::move(sorted);
}

// The rows resample_closed places along a closed path at any count, as the road places them
// (`placing`, where given), and the stretches of the path to measure them on.
class PathRows {
public:
    PathRows(PointSpan path, const RowPlacing& placing) : polygon_(path), placing_(placing) {}
    double length() const { return polygon_.length(); }

    // Rows first .. last of `count` (last < count).
    std::vector<AxisRow> rows(std::size_t count, std::size_t first, std::size_t last) const {
        const LinspaceGrid grid(0.0, length(), count);
        std::vector<double> at;
        at.reserve(last - first + 1);
        for (std::size_t k = first; k <= last; ++k) at.push_back(grid.value(k));
        const std::vector<Point> points = polygon_.points_at(at);
        std::vector<AxisRow> out;
        out.reserve(at.size());
        for (const Point& p : points) out.push_back(axis_row(p));
        return out;
    }

    // Rows first .. last of `count`, placed.
    std::vector<AxisRow> placed(std::size_t count, std::size_t first, std::size_t last) const {
        if (!placing_) return rows(count, first, last);
        if (count != placed_count_) {  // the road places all rows at once
            placed_count_ = count;
            const LinspaceGrid grid(0.0, length(), count);
            std::vector<double> at(count);
            for (std::size_t k = 0; k < count; ++k) at[k] = grid.value(k);
            std::vector<Point> points = polygon_.points_at(at);
            std::vector<Point> moved = placing_(span_of(points));
            if (moved.size() == count) points = std::move(moved);
            placed_.clear();
            placed_.reserve(count);
            for (const Point& p : points) placed_.push_back(axis_row(p));
            in_polar_order(placed_);
        }
        return std::vector<AxisRow>(placed_.begin() + static_cast<std::ptrdiff_t>(first),
                                    placed_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    }

private:
    ClosedPolygon polygon_;
    const RowPlacing& placing_;
    mutable std::size_t placed_count_ = 0;
    mutable std::vector<AxisRow> placed_;
};

// A stretch of the path (arc lengths from `from` to `to`) and the contour point its walk starts
// from.
struct Stretch {
    double from, to;
    std::size_t seed;
};

// The stretches of the path where the motion through `count` rows of it comes deeper than
// `interest`, two steps on either side, merged where they meet; one that runs over the path's
// start goes on from there. Nothing where the rows cannot be measured.
std::optional<std::vector<Stretch>> stretches_deeper(const ContourDistance& contour, double radius,
                                                     const PathRows& along, std::size_t count, double interest) {
    const std::vector<AxisRow> rows = along.placed(count, 0, count - 1);
    if (!measurable(contour, radius, rows)) return std::nullopt;
    const double length = along.length(), step = length / static_cast<double>(count - 1);
    std::vector<Stretch> found;
    measure_steps(contour, radius, rows.data(), rows.size(), true,
                  contour.nearest_point(point_of(rows[0].radius, rows[0].angle)), interest,
                  [&](std::size_t i, double depth, Point, std::size_t from) {
                      if (!(depth > interest)) return;
                      const double start = (static_cast<double>(i) - 2) * step;
                      const double end = (static_cast<double>(i) + 3) * step;
                      if (start < 0) found.push_back({length + start, length, from});
                      found.push_back({std::max(start, 0.0), std::min(end, length), from});
                      if (end > length) found.push_back({0.0, end - length, from});
                  });
    std::sort(found.begin(), found.end(), [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
    std::vector<Stretch> merged;
    for (const Stretch& s : found) {
        if (!merged.empty() && s.from <= merged.back().to)
            merged.back().to = std::max(merged.back().to, s.to);
        else
            merged.push_back(s);
    }
    return merged;
}

// Whether the motion through `count` rows of the path keeps within `max_depth` on `stretches`.
bool keeps_within(const ContourDistance& contour, double radius, const PathRows& along, std::size_t count,
                  const std::vector<Stretch>& stretches, double max_depth) {
    const double step = along.length() / static_cast<double>(count - 1);
    for (const Stretch& s : stretches) {
        const auto first = static_cast<std::size_t>(std::max(0.0, std::floor(s.from / step)));
        const auto last = std::min(count - 1, static_cast<std::size_t>(std::max(0.0, std::ceil(s.to / step))));
        if (first >= last) continue;
        const std::vector<AxisRow> rows = along.placed(count, first, last);
        bool within = true;
        measure_steps(contour, radius, rows.data(), rows.size(), true, s.seed, max_depth,
                      [&](std::size_t, double depth, Point, std::size_t) { within = within && depth <= max_depth; });
        if (!within) return false;
    }
    return true;
}

}  // namespace

std::size_t rows_within(const ContourDistance& contour, double radius, PointSpan path, std::size_t rows_now,
                        double max_depth, std::size_t limit, const RowPlacing& placing) {
    if (contour.empty() || path.size == 0 || !(radius > 0) || !std::isfinite(radius)) return 0;
    const PathRows along(path, placing);
    const std::size_t first_count = std::max<std::size_t>(rows_now, 2);
    // More rows only shorten the steps and so their cut: only where the motion through as many
    // rows as now comes within a quarter of the bound can it still cut deeper than the bound.
    const std::optional<std::vector<Stretch>> stretches = stretches_deeper(contour, radius, along, first_count,
                                                                           0.75 * max_depth);
    if (!stretches) return 0;
    auto keeps = [&](std::size_t count) { return keeps_within(contour, radius, along, count, *stretches, max_depth); };
    std::size_t fails = first_count, holds = first_count;
    do {
        if (holds >= limit) return 0;
        fails = holds;
        holds = std::min(limit, 2 * holds);
    } while (!keeps(holds));
    while (holds - fails > 1) {
        const std::size_t mid = fails + (holds - fails) / 2;
        (keeps(mid) ? holds : fails) = mid;
    }
    return holds;
}

std::size_t row_search_limit(std::size_t rows_now) {
    return std::min<std::size_t>(kRowSearchFactor * rows_now, kMaxDrawingPoints);
}

}  // namespace camcore
