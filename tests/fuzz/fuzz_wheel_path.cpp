// Fuzz target: the road's measures of the wheel-centre path against the contour, on a wheel, a
// closed contour and the rows of a path given as text, one "x y" point a line:
//
//     wheel 10
//     contour
//     30 0
//     ...
//     rows
//     40 0
//     ...
//
// The rows are taken as the offset run too (closed by a repeat of their first row). What each
// measure promises is checked against a plain measure over every edge of the contour:
// - the clearance (clear_of_contour): no rows, or one for each row; a row the wheel clears stays
//   where it is; no rows where none lies deeper than the bound; a closed path stays closed; the
//   hollows handed on change nothing;
// - the row-motion measure (ContourDistance, row_motion_depth, rows_within): a nearest point lies
//   on the contour and no nearer than the nearest; the deepest point of the motion lies on its
//   step and no deeper than its distance from the contour makes it; the hollows handed on change
//   nothing; the rows that keep within the bound are more than the rows now, within the limit;
// - the tangles and the untangling (run_tangles, untangled_run with its kinks): a loop where two
//   steps of the run cross and none where none do; the run untangled is the run as it was, or a
//   closed run of finite points.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "camcore/clearance.hpp"
#include "camcore/geometry.hpp"
#include "camcore/offset_loops.hpp"
#include "camcore/row_motion.hpp"
#include "camcore/wheel_reach.hpp"
#include "fuzz_support.hpp"

namespace {

using camcore::Point;
using camcore::PointSpan;

// Inputs beyond these are not measured: the checks below look at every row against every edge.
constexpr std::size_t kMostPoints = 1000;
constexpr double kMostCoordinate = 1e5;

struct Input {
    double radius = 0.0;
    std::vector<Point> contour, rows;
};

bool read_point(std::string_view line, Point& p) {
    const std::size_t gap = line.find_first_of(" \t,");
    if (gap == std::string_view::npos) return false;
    return fuzz::host_float(line.substr(0, gap), p.x) && fuzz::host_float(line.substr(gap + 1), p.y);
}

// The input, where it gives a wheel and points within the sizes above.
bool read_input(std::string_view text, Input& in) {
    std::vector<Point>* into = nullptr;
    for (std::string_view line : fuzz::lines_with_ends(text)) {
        line = fuzz::trim(line);
        if (line == "contour" || line == "rows") {
            into = line == "contour" ? &in.contour : &in.rows;
        } else if (line.substr(0, 5) == "wheel") {
            if (!fuzz::host_float(line.substr(5), in.radius)) return false;
        } else if (Point p; into != nullptr && read_point(line, p)) {
            if (!(std::fabs(p.x) <= kMostCoordinate && std::fabs(p.y) <= kMostCoordinate)) return false;
            if (into->size() == kMostPoints) return false;
            into->push_back(p);
        }
    }
    return in.radius > 0 && in.radius <= kMostCoordinate;
}

bool same_bits(const Point& a, const Point& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_points(const std::vector<Point>& a, const std::vector<Point>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_bits);
}

// The distance from p to the closed polygon: the nearest point of every edge, the closing one too.
double polygon_distance(PointSpan polygon, const Point& p) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < polygon.size; ++k) {
        const Point q = camcore::nearest_on_segment(p, polygon[k], polygon[(k + 1) % polygon.size]);
        best = std::min(best, camcore::distance(p, q));
    }
    return best;
}

// The rounding the measures may differ by from the plain one: the same distances, taken along
// edges walked the other way round or summed in another order.
double rounding_of(const Input& in) {
    double extent = in.radius;
    for (const std::vector<Point>* pts : {&in.contour, &in.rows})
        for (const Point& p : *pts) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
    return 1e-9 * (1 + extent);
}

void check_clearance(const Input& in, double tolerance) {
    const PointSpan contour = camcore::span_of(in.contour), rows = camcore::span_of(in.rows);
    const double reach = camcore::kink_rounding_reach(rows), max_depth = camcore::kMaxRowDepth;
    const std::vector<Point> out = camcore::clear_of_contour(contour, in.radius, rows, reach, max_depth);
    const std::vector<camcore::ReachPocket> hollows = camcore::wheel_reach(contour, in.radius);
    FUZZ_CHECK(same_points(out, camcore::clear_of_contour(contour, in.radius, rows, reach, max_depth, &hollows)));
    if (out.empty()) return;
    FUZZ_CHECK(out.size() == rows.size);
    bool deep = false;
    for (std::size_t i = 0; i < rows.size; ++i) {
        const double depth = in.radius - polygon_distance(contour, rows[i]);
        deep = deep || depth > max_depth - tolerance;
        if (depth < -tolerance) FUZZ_CHECK(same_bits(out[i], rows[i]));
    }
    FUZZ_CHECK(deep);
    if (same_bits(rows[0], rows[rows.size - 1])) FUZZ_CHECK(same_bits(out[0], out[rows.size - 1]));
}

void check_nearest(const camcore::ContourDistance& measure, const Input& in, double tolerance) {
    const PointSpan contour = camcore::span_of(in.contour);
    for (const Point& p : in.rows) {
        const camcore::ContourDistance::Nearest near = measure.nearest(p, measure.nearest_point(p));
        FUZZ_CHECK(near.distance >= polygon_distance(contour, p) - tolerance);
        FUZZ_CHECK(std::fabs(camcore::distance(p, near.at) - near.distance) <= tolerance);
        FUZZ_CHECK(polygon_distance(contour, near.at) <= tolerance);
    }
}

bool same_depth(const camcore::MotionDepth& a, const camcore::MotionDepth& b) {
    return std::memcmp(&a.depth, &b.depth, sizeof a.depth) == 0 && a.step == b.step && same_bits(a.at, b.at);
}

void check_row_motion(const Input& in, double tolerance) {
    const PointSpan contour = camcore::span_of(in.contour);
    const camcore::ContourDistance measure(contour, in.radius);
    if (measure.empty()) return;
    check_nearest(measure, in, tolerance);
    const std::vector<camcore::ReachPocket> hollows = camcore::wheel_reach(contour, in.radius);
    const camcore::ContourDistance measured(contour, in.radius, &hollows);
    std::vector<camcore::AxisRow> rows;
    for (const Point& p : in.rows) rows.push_back(camcore::axis_row(p));
    for (const bool rounding : {false, true}) {
        const camcore::MotionDepth m = camcore::row_motion_depth(measure, in.radius, rows, rounding);
        FUZZ_CHECK(same_depth(m, camcore::row_motion_depth(measured, in.radius, rows, rounding)));
        if (!std::isfinite(m.depth)) continue;
        FUZZ_CHECK(m.step + 1 < rows.size());
        const double r = std::hypot(m.at.x, m.at.y), r0 = rows[m.step].radius, r1 = rows[m.step + 1].radius;
        FUZZ_CHECK(r >= std::min(r0, r1) - tolerance && r <= std::max(r0, r1) + tolerance);
        // The rounding of the written X and C moves the wheel by at most half a digit each way.
        const double moved = rounding ? camcore::kWrittenHalfDigit * (1 + camcore::to_radians(r)) : 0.0;
        FUZZ_CHECK(m.depth <= in.radius - polygon_distance(contour, m.at) + moved + tolerance);
    }
    const std::size_t rows_now = std::min<std::size_t>(rows.size(), 16);
    const std::size_t limit = camcore::row_search_limit(rows_now);
    const std::size_t within = camcore::rows_within(measure, in.radius, camcore::span_of(in.rows), rows_now,
                                                    camcore::kMaxMaterial, limit);
    FUZZ_CHECK(within == 0 || (within > rows_now && within <= limit));
}

// Whether two steps of the run cross properly: each has the other's ends strictly on either side.
bool steps_cross(PointSpan run) {
    auto orient = [](const Point& a, const Point& b, const Point& c) { return camcore::cross(b - a, c - a); };
    auto apart = [](double u, double v) { return (u < 0 && v > 0) || (u > 0 && v < 0); };
    for (std::size_t a = 0; a + 1 < run.size; ++a)
        for (std::size_t b = a + 1; b + 1 < run.size; ++b)
            if (apart(orient(run[b], run[b + 1], run[a]), orient(run[b], run[b + 1], run[a + 1])) &&
                apart(orient(run[a], run[a + 1], run[b]), orient(run[a], run[a + 1], run[b + 1])))
                return true;
    return false;
}

void check_untangling(const Input& in) {
    std::vector<Point> run = in.rows;
    if (run.empty()) return;
    if (!same_bits(run.front(), run.back())) run.push_back(run.front());
    const PointSpan steps = camcore::span_of(run);
    const camcore::RunTangles tangles = camcore::run_tangles(steps,
                                                             camcore::sample_step(camcore::span_of(in.contour), steps));
    if (run.size() >= 5) FUZZ_CHECK(tangles.loops.empty() == !steps_cross(steps));
    for (std::size_t k = 0; k < tangles.loops.size(); ++k) {
        FUZZ_CHECK(tangles.loops[k].from + 1 < run.size() && tangles.loops[k].to + 1 < run.size());
        if (k > 0) FUZZ_CHECK(tangles.loops[k - 1].from < tangles.loops[k].from);
    }
    for (std::size_t k = 0; k < tangles.stalls.size(); ++k) {
        FUZZ_CHECK(tangles.stalls[k] + 1 < run.size());
        if (k > 0) FUZZ_CHECK(tangles.stalls[k - 1] < tangles.stalls[k]);
    }
    const std::vector<Point> untangled = camcore::untangled_run(steps);
    if (same_points(untangled, run)) return;
    FUZZ_CHECK(untangled.size() >= 5 && same_bits(untangled.front(), untangled.back()));
    for (const Point& p : untangled) FUZZ_CHECK(fuzz::finite(p));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in;
    if (!read_input(fuzz::as_text(data, size), in)) return 0;
    const double tolerance = rounding_of(in);
    check_clearance(in, tolerance);
    check_row_motion(in, tolerance);
    check_untangling(in);
    return 0;
}
