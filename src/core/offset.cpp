#include "camcore/offset.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/numfmt.hpp"

namespace camcore {

namespace {

std::string row_text(const Point& p) { return "(" + float_repr(p.x) + ", " + float_repr(p.y) + ")"; }

}  // namespace

std::size_t parameter_sample_count(double point_spacing) {
    if (point_spacing == 0.0)
        raise(ErrorKind::ZeroDivision, "point_spacing must be above 0, got " + float_repr(point_spacing));
    if (!(point_spacing > 0.0))
        raise(ErrorKind::Value, "point_spacing must be above 0, got " + float_repr(point_spacing));
    return checked_count(std::trunc(1.0 / point_spacing), "the sample count 1 / point_spacing") + 1;
}

namespace {

// The normals of rows 1 .. m - 2 (central differences turned left, over their length); the
// caller sets rows 0 and m - 1 with `set`.
template <class SetEnds>
std::vector<Point> left_normals(PointSpan s, SetEnds set_ends) {
    const std::size_t m = s.size;
    if (m < 2)
        raise(
            ErrorKind::Value,
            "Shape of array too small to calculate a numerical gradient, at least (edge_order + 1) elements are required.");
    std::vector<Point> normals = make_vector<Point>(m, "normals");
    auto set = [&](std::size_t i, double dx, double dy) {
        const double len = std::sqrt(dy * dy + dx * dx);
        normals[i] = {-dy / len, dx / len};
    };
    for (std::size_t i = 1; i + 1 < m; ++i) {
        poll_every(i);
        set(i, (s[i + 1].x - s[i - 1].x) / 2.0, (s[i + 1].y - s[i - 1].y) / 2.0);
    }
    set_ends(set);
    return normals;
}

}  // namespace

std::vector<Point> closed_left_normals(PointSpan s) {
    return left_normals(s, [&](auto& set) {
        // Rows 0 and m - 1 are the same point of the closed curve: its neighbours are rows 1 and
        // m - 2. A one-sided difference there tilts the normal and pulls the offset inwards.
        const std::size_t m = s.size;
        const double dx = (s[1].x - s[m - 2].x) / 2.0;
        const double dy = (s[1].y - s[m - 2].y) / 2.0;
        set(0, dx, dy);
        set(m - 1, dx, dy);
    });
}

std::vector<Point> open_left_normals(PointSpan s) {
    return left_normals(s, [&](auto& set) {
        const std::size_t m = s.size;
        set(0, s[1].x - s[0].x, s[1].y - s[0].y);
        set(m - 1, s[m - 1].x - s[m - 2].x, s[m - 1].y - s[m - 2].y);
    });
}

std::vector<Point> normal_offset(PointSpan s, double distance) {
    const std::vector<Point> normals = closed_left_normals(s);
    std::vector<Point> out = make_vector<Point>(s.size, "points");
    for (std::size_t i = 0; i < s.size; ++i) {
        poll_every(i);
        out[i] = {s[i].x - distance * normals[i].x, s[i].y - distance * normals[i].y};
    }
    return out;
}

std::vector<Point> radial_offset(PointSpan s, double distance, Point center) {
    std::vector<Point> out = make_vector<Point>(s.size, "points");
    for (std::size_t i = 0; i < s.size; ++i) {
        poll_every(i);
        const double rx = s[i].x - center.x;
        const double ry = s[i].y - center.y;
        const double len = std::sqrt(rx * rx + ry * ry);
        out[i] = {s[i].x + distance * (rx / len), s[i].y + distance * (ry / len)};
    }
    return out;
}

double open_path_length(PointSpan pts) {
    if (pts.size < 2) return 0.0;
    std::vector<double> d(pts.size - 1);
    for (std::size_t i = 0; i + 1 < pts.size; ++i) {
        poll_every(i);
        d[i] = distance(pts[i], pts[i + 1]);
    }
    return pairwise_sum(d.data(), d.size());
}

double closed_path_length(PointSpan pts) {
    if (pts.size < 2) return 0.0;
    return open_path_length(pts) + distance(pts[pts.size - 1], pts[0]);
}

double offset_parameter_step(PointSpan contour, double requested) {
    const bool longer = std::isfinite(requested) && requested > kOffsetSampleDistance;
    const double step = (longer ? requested : kOffsetSampleDistance) / closed_path_length(contour);
    if (std::isfinite(step) && step > 0.0 && step < requested) return step;
    return requested;
}

namespace {

// The turn of a closed run at each of its rows 0 .. m - 2 (row m - 1 is row 0 again): from the
// chord that arrives there to the chord that leaves.
std::vector<double> closed_turns(PointSpan p) {
    const std::size_t n = p.size - 1;
    std::vector<double> turns = make_vector<double>(n, "turns");
    for (std::size_t i = 0; i < n; ++i) {
        poll_every(i);
        const Point& from = p[i == 0 ? n - 1 : i - 1];
        const Point& at = p[i == 0 ? n : i];
        turns[i] = turn_angle(at - from, p[i + 1] - p[i]);
    }
    return turns;
}

// A turn of more than a right angle between consecutive chords is a fold of the run (its samples
// going back and forth), not a sharp turn: finer samples do not mend it.
bool sharp(double turn) { return std::abs(turn) > kMaxOffsetTurn && std::abs(turn) < kPi / 2; }

// A contour row whose turn stands out against the rows two before and two after it (the turn of
// a polygon's corner falls on the one or two resampled rows beside it; along a drawn arc, and
// where two arcs meet, each row turns about as its neighbours do). Turns below a thousandth of
// a radian do not count.
std::vector<char> lone_turns(PointSpan contour) {
    // The distinct rows: the resampled contour repeats its first row at the end.
    std::vector<std::size_t> row_of;  // distinct row of each contour row
    std::vector<Point> distinct;
    for (const Point& q : contour) {
        if (distinct.empty() || q != distinct.back()) distinct.push_back(q);
        row_of.push_back(distinct.size() - 1);
    }
    if (distinct.size() > 1 && distinct.front() == distinct.back()) {
        distinct.pop_back();
        for (std::size_t& r : row_of)
            if (r == distinct.size()) r = 0;
    }
    std::vector<char> lone(contour.size, 0);
    const std::size_t d = distinct.size();
    if (d < 5) return lone;
    distinct.push_back(distinct[0]);
    const std::vector<double> turns = closed_turns(span_of(distinct));
    for (std::size_t i = 0; i < contour.size; ++i) {
        poll_every(i);
        const std::size_t r = row_of[i];
        const double t = std::abs(turns[r]);
        const double beside = std::max(std::abs(turns[(r + 2) % d]), std::abs(turns[(r + d - 2) % d]));
        lone[i] = t > 1e-3 && t > 3.0 * beside;
    }
    return lone;
}

}  // namespace

SharpTurns sharp_turns(PointSpan contour, PointSpan path) {
    SharpTurns out;
    if (path.size < 3 || contour.size < 3) return out;
    const std::size_t n = path.size - 1;  // stretches
    const double rows_per_step = static_cast<double>(contour.size) / static_cast<double>(n);
    const std::size_t max_factor = static_cast<std::size_t>(rows_per_step / 2.0);
    if (max_factor < 2) return out;
    const std::vector<double> turns = closed_turns(path);
    std::vector<char> lone;  // made when first needed
    out.stretches.assign(n, 0);
    double sharpest = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        poll_every(j);
        const double t = std::max(sharp(turns[j]) ? std::abs(turns[j]) : 0.0,
                                  sharp(turns[(j + 1) % n]) ? std::abs(turns[(j + 1) % n]) : 0.0);
        if (t == 0.0) continue;
        if (lone.empty()) lone = lone_turns(contour);
        // The contour rows under the stretch and under two more on either side: the rows at its
        // ends come from the fine run, and a corner one stretch away turns the run there too.
        const auto rows = static_cast<std::ptrdiff_t>(contour.size);
        const auto from = static_cast<std::ptrdiff_t>(std::floor((static_cast<double>(j) - 2.0) * rows_per_step));
        const auto to = static_cast<std::ptrdiff_t>(std::ceil(static_cast<double>(j + 3) * rows_per_step));
        bool smooth = true;
        for (auto r = from; r <= to && smooth; ++r) smooth = !lone[static_cast<std::size_t>((r % rows + rows) % rows)];
        if (!smooth) continue;
        out.stretches[j] = 1;
        sharpest = std::max(sharpest, t);
    }
    if (sharpest > 0.0)
        out.factor = std::min(max_factor, static_cast<std::size_t>(std::ceil(sharpest / kMaxOffsetTurn)));
    return out;
}

double finer_parameter_step(std::size_t rows, std::size_t factor) {
    const double steps = static_cast<double>(rows - 1) * static_cast<double>(factor);
    return 1.0 / (steps + 0.5);
}

std::vector<Point> with_fine_stretches(PointSpan coarse, PointSpan fine, const SharpTurns& turns) {
    std::vector<Point> out(coarse.begin(), coarse.end());
    const std::size_t factor = turns.factor;
    if (coarse.size < 3 || factor < 2 || turns.stretches.size() != coarse.size - 1 ||
        fine.size != (coarse.size - 1) * factor + 1)
        return out;
    const std::size_t n = coarse.size - 1;
    std::vector<char> taken(n, 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        poll_every(i);
        if (!turns.stretches[i]) continue;
        const double cx = coarse[i + 1].x - coarse[i].x, cy = coarse[i + 1].y - coarse[i].y;
        bool forward = true;
        for (std::size_t r = i * factor; r < (i + 1) * factor && forward; ++r)
            forward = (fine[r + 1].x - fine[r].x) * cx + (fine[r + 1].y - fine[r].y) * cy > 0.0;
        taken[i] = forward;
        any = any || forward;
    }
    if (!any) return out;

    out.clear();
    for (std::size_t i = 0; i <= n; ++i) {
        poll_every(i);
        // Row i (row n is row 0 again) from the fine run when a fine stretch meets it.
        const bool fine_row = taken[i % n] || taken[(i + n - 1) % n];
        out.push_back(fine_row ? fine[i * factor] : coarse[i]);
        if (i < n && taken[i]) out.insert(out.end(), fine.begin() + i * factor + 1, fine.begin() + (i + 1) * factor);
    }
    return out;
}

std::size_t spacing_sample_count(double total_length, double distance) {
    if (distance == 0.0) raise(ErrorKind::ZeroDivision, "distance must not be 0");
    return checked_count(std::trunc(total_length / distance), "the sample count total_length / distance") + 1;
}

void check_finite_rows(PointSpan pts) {
    for (std::size_t i = 0; i < pts.size; ++i) {
        poll_every(i);
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y))
            raise(ErrorKind::Value,
                  "points must be finite numbers; row " + std::to_string(i) + " is " + row_text(pts[i]));
    }
}

void check_finite_rows(const std::vector<double>& rows, std::size_t n, std::size_t k) {
    for (std::size_t i = 0; i < n; ++i) {
        poll_every(i);
        const double* row = rows.data() + i * k;
        if (std::all_of(row, row + k, [](double v) { return std::isfinite(v); })) continue;
        std::string text = "(";
        for (std::size_t j = 0; j < k; ++j) text += (j > 0 ? ", " : "") + float_repr(row[j]);
        raise(ErrorKind::Value, "points must be finite numbers; row " + std::to_string(i) + " is " + text + ")");
    }
}

void check_periodic_chord_parameter(PointSpan pts) {
    check_finite_rows(pts);
    if (pts.size < 2) return;
    // The fit runs over rows 0 .. m - 2 and closes back to row 0 (the last row stands for it).
    const std::size_t last = pts.size - 2;
    double u = 0.0;
    for (std::size_t i = 1; i <= last + 1; ++i) {
        const Point& a = pts[i - 1];
        const Point& b = i <= last ? pts[i] : pts[0];
        u += distance(a, b);
    }
    if (!std::isfinite(u))
        raise(ErrorKind::Value, "the chord lengths of points overflow: the path is too large for a spline fit");
}

bool has_positive_axis_point(PointSpan pts, double y0) {
    for (const Point& p : pts)
        if (p.x > 0 && p.y == y0) return true;
    return false;
}

Point positive_axis_crossing(PointSpan pts, double y0) {
    const Point* above = nullptr;
    const Point* below = nullptr;
    double above_gap = 0.0, below_gap = 0.0;
    for (std::size_t i = 0; i < pts.size; ++i) {
        poll_every(i);
        const Point& p = pts[i];
        if (!(p.x > 0)) continue;
        if (p.y > y0) {
            const double gap = p.y - y0;
            if (above == nullptr || gap < above_gap) above = &p, above_gap = gap;
        } else if (p.y < y0) {
            const double gap = y0 - p.y;
            if (below == nullptr || gap < below_gap) below = &p, below_gap = gap;
        }
    }
    if (above == nullptr || below == nullptr) raise(ErrorKind::Value, "无法找到适合的点来插入 y0 点");
    const double x1 = above->x, y1 = above->y, x2 = below->x, y2 = below->y;
    return {x1 + (x2 - x1) * (y0 - y1) / (y2 - y1), y0};
}

}  // namespace camcore
