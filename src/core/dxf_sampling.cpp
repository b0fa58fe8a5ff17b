#include "camcore/dxf_sampling.hpp"

#include <algorithm>
#include <cmath>

#include "camcore/numeric.hpp"
#include "camcore/errors.hpp"
#include "camcore/numfmt.hpp"

namespace camcore {

namespace {

constexpr double kTiny = 1e-10;  // radius, sweep, bulge and sagitta below this count as zero

// The point count of one piece: NaN, infinite and negative counts are refused as checked_count
// refuses them, and a count that would take the drawing past its cap before it is allocated.
std::size_t piece_count(double wanted, std::string_view what, PointOutput& out) {
    if (std::isfinite(wanted) && wanted >= 0) out.make_room(wanted);
    return checked_count(wanted, what);
}

// Samples the arc from angle a0 to a1 (either direction), end left out, at least 2 points.
void sweep_arc(Point c, double radius, double a0, double a1, double segment_length, PointOutput& out) {
    const double arc_length = radius * std::fabs(a1 - a0);
    const double wanted = std::ceil(arc_length / segment_length);
    // NaN and infinite counts are errors; a negative one (negative radius or segment_length)
    // still gets the minimum of 2.
    const std::size_t n = (std::isfinite(wanted) && wanted < 2) ? 2 : piece_count(wanted, "arc point count", out);
    out.make_room(static_cast<double>(n));
    if (out.counting()) {
        out.count(n, std::fabs(arc_length));
        return;
    }
    const double nd = static_cast<double>(n);
    const double delta = a1 - a0;
    const double step = delta / nd;
    for (std::size_t k = 0; k < n; ++k) {
        const double theta = linspace_value(a0, delta, step, k, nd);
        out.push_back(Point{c.x + radius * std::cos(theta), c.y + radius * std::sin(theta)});
        poll_every(k, 4096);
    }
}

}  // namespace

// The room grows geometrically, as push_back would, but an allocation failure says what was asked
// for.
void PointOutput::make_room(double more) {
    const double total = static_cast<double>(size()) + more;
    if (total > static_cast<double>(kMaxDrawingPoints))
        throw TooManyPoints("the drawing's point count would be " + format_fixed(total, 0) + ", too large (at most " +
                            std::to_string(kMaxDrawingPoints) + ")");
    const auto need = static_cast<std::size_t>(total);
    if (points_ != nullptr && need > points_->capacity())
        reserve_for(*points_, std::max(need, 2 * points_->capacity()), "points of the drawing");
}

void add_line_points(Point start, Point end, double segment_length, PointOutput& out) {
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const std::size_t n = piece_count(std::ceil(length / segment_length), "line point count", out);
    if (n == 0) return;
    if (out.counting()) {
        out.count(n, length);
        return;
    }
    const double nd = static_cast<double>(n);
    const double step_x = dx / nd;
    const double step_y = dy / nd;
    // numpy takes the special form for both columns when either step is 0.
    const bool any_zero = step_x == 0.0 || step_y == 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        out.push_back(Point{linspace_value(start.x, dx, any_zero ? 0.0 : step_x, k, nd),
                            linspace_value(start.y, dy, any_zero ? 0.0 : step_y, k, nd)});
        poll_every(k, 4096);
    }
}

void add_line_points(Point start, Point end, double segment_length, std::vector<Point>& out) {
    PointOutput to(out);
    add_line_points(start, end, segment_length, to);
}

void add_arc_points(Point center, double radius, double start_angle, double end_angle, double segment_length,
                    PointOutput& out) {
    if (std::fabs(radius) < kTiny || std::fabs(end_angle - start_angle) < kTiny) return;
    const double a0 = floored_mod(start_angle, kTwoPi);
    double a1 = floored_mod(end_angle, kTwoPi);
    if (a1 < a0) a1 += kTwoPi;
    sweep_arc(center, radius, a0, a1, segment_length, out);
}

void add_arc_points(Point center, double radius, double start_angle, double end_angle, double segment_length,
                    std::vector<Point>& out) {
    PointOutput to(out);
    add_arc_points(center, radius, start_angle, end_angle, segment_length, to);
}

void add_arc_points_cw(Point center, double radius, double start_angle, double end_angle, double segment_length,
                       PointOutput& out) {
    if (std::fabs(radius) < kTiny || std::fabs(end_angle - start_angle) < kTiny) return;
    sweep_arc(center, radius, start_angle, end_angle, segment_length, out);
}

void add_arc_points_cw(Point center, double radius, double start_angle, double end_angle, double segment_length,
                       std::vector<Point>& out) {
    PointOutput to(out);
    add_arc_points_cw(center, radius, start_angle, end_angle, segment_length, to);
}

void add_arc_entity_points(Point center, double radius, double start_deg, double end_deg, bool mirrored,
                           double segment_length, PointOutput& out) {
    // Decided on the stored angles: the mirrored ones need not differ by exactly the same amount.
    const double diff = end_deg - start_deg;
    const bool full = diff != 0.0 && std::fmod(diff, 360.0) == 0.0;
    if (mirrored) {
        // The angle t about the mirrored x axis is 180 - t about world x, and the turning sense
        // reverses: counter-clockwise in world runs from the image of the end to that of the start.
        const double s = start_deg;
        start_deg = 180.0 - end_deg;
        end_deg = 180.0 - s;
    }
    if (full) {
        // Reduced modulo a turn, the two angles would coincide and leave two points of a circle.
        if (std::fabs(radius) < kTiny) return;
        const double a0 = floored_mod(to_radians(start_deg), kTwoPi);
        sweep_arc(center, radius, a0, a0 + kTwoPi, segment_length, out);
        return;
    }
    add_arc_points(center, radius, to_radians(start_deg), to_radians(end_deg), segment_length, out);
}

void add_arc_entity_points(Point center, double radius, double start_deg, double end_deg, bool mirrored,
                           double segment_length, std::vector<Point>& out) {
    PointOutput to(out);
    add_arc_entity_points(center, radius, start_deg, end_deg, mirrored, segment_length, to);
}

std::pair<Point, Point> arc_entity_ends(Point center, double radius, double start_deg, double end_deg, bool mirrored) {
    if (mirrored) {
        const double s = start_deg;
        start_deg = 180.0 - end_deg;
        end_deg = 180.0 - s;
    }
    const double a0 = to_radians(start_deg), a1 = to_radians(end_deg);
    return {Point{center.x + radius * std::cos(a0), center.y + radius * std::sin(a0)},
            Point{center.x + radius * std::cos(a1), center.y + radius * std::sin(a1)}};
}

void add_circle_points(Point center, double radius, double segment_length, PointOutput& out) {
    for (int i = 0; i < 4; ++i) add_arc_points(center, radius, i * kPi / 2, (i + 1) * kPi / 2, segment_length, out);
}

void add_circle_points(Point center, double radius, double segment_length, std::vector<Point>& out) {
    PointOutput to(out);
    add_circle_points(center, radius, segment_length, to);
}

BulgeArc bulge_to_arc(Point start, Point end, double bulge, const MessageSink& warn) {
    const BulgeArc none{start, 0.0, 0.0, 0.0};
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double chord = std::sqrt(dx * dx + dy * dy);
    const double sagitta = std::fabs(bulge) * chord / 2;
    if (std::fabs(sagitta) < kTiny) return none;
    const double radius = chord * chord / (8 * sagitta) + sagitta / 2;
    if (!(std::isfinite(radius) && radius > 0)) {
        warn("Warning: Invalid radius calculated. chord: " + float_repr(chord) + ", sagitta: " + float_repr(sagitta) +
             ", bulge: " + float_repr(bulge));
        return none;
    }
    const Point mid{(start.x + end.x) / 2, (start.y + end.y) / 2};
    // Unit normal to the left of start -> end; a negative bulge turns the other way.
    const double nlen = std::sqrt(dy * dy + dx * dx);
    double nx = -dy / nlen;
    double ny = dx / nlen;
    if (bulge < 0) {
        nx = -nx;
        ny = -ny;
    }
    // For |bulge| > 1 the factor is negative: the centre lies beyond the chord.
    const double h = radius - sagitta;
    const Point c{mid.x + nx * h, mid.y + ny * h};
    double a0 = std::atan2(start.y - c.y, start.x - c.x);
    double a1 = std::atan2(end.y - c.y, end.x - c.x);
    if (bulge > 0 && a1 <= a0)
        a1 += kTwoPi;
    else if (bulge < 0 && a0 <= a1)
        a0 += kTwoPi;
    return BulgeArc{c, radius, a0, a1};
}

void add_polyline_points(const std::vector<PolylineVertex>& vertices, bool closed, Point offset, double segment_length,
                         PointOutput& out, const MessageSink& warn) {
    const std::size_t n = vertices.size();
    if (n < 2) return;
    auto piece = [&](const PolylineVertex& a, const PolylineVertex& b) {
        const Point s = Point{a.x, a.y} + offset;
        const Point e = Point{b.x, b.y} + offset;
        if (std::fabs(a.bulge) < kTiny) {
            add_line_points(s, e, segment_length, out);
            return;
        }
        const BulgeArc arc = bulge_to_arc(s, e, a.bulge, warn);
        if (a.bulge > 0)
            add_arc_points(arc.center, arc.radius, arc.start_angle, arc.end_angle, segment_length, out);
        else
            add_arc_points_cw(arc.center, arc.radius, arc.start_angle, arc.end_angle, segment_length, out);
    };
    for (std::size_t i = 0; i + 1 < n; ++i) piece(vertices[i], vertices[i + 1]);
    // A closed contour drawn as one polyline keeps its last segment.
    if (closed) piece(vertices[n - 1], vertices[0]);
}

void add_polyline_points(const std::vector<PolylineVertex>& vertices, bool closed, Point offset, double segment_length,
                         std::vector<Point>& out, const MessageSink& warn) {
    PointOutput to(out);
    add_polyline_points(vertices, closed, offset, segment_length, to, warn);
}

void describe_polyline(const std::vector<PolylineVertex>& vertices, bool closed, Point offset, DrawnEntity& rec) {
    const std::size_t n = vertices.size();
    if (n == 0) return;
    auto vertex = [&](std::size_t i) { return Point{vertices[i].x, vertices[i].y} + offset; };
    if (closed && n >= 2) {
        rec.shape = EntityShape::Closed;
        return;
    }
    rec.start = vertex(0);
    rec.end = vertex(n - 1);
    if (n < 2) return;
    if (std::fabs(vertices[0].bulge) < kTiny) rec.start_step = distance(vertex(0), vertex(1));
    if (std::fabs(vertices[n - 2].bulge) < kTiny) rec.end_step = distance(vertex(n - 2), vertex(n - 1));
}

bool is_flipped_extrusion(double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (!(len > 0) || !std::isfinite(len)) return false;
    return isclose(x / len, 0.0, 1e-9, 1e-12) && isclose(y / len, 0.0, 1e-9, 1e-12) &&
           isclose(z / len, -1.0, 1e-9, 1e-12);
}

// ---------------------------------------------------------------- splines

double polyline_length(const BSplineCurve& curve, std::size_t n) {
    Point prev = curve.at(0.0);
    double length = 0.0;
    const double nd = static_cast<double>(n);
    for (std::size_t i = 1; i <= n; ++i) {
        const Point p = curve.at(static_cast<double>(i) / nd);
        length += distance(prev, p);
        prev = p;
        poll_every(i, 4096);
    }
    return length;
}

double estimate_curve_length(const BSplineCurve& curve, const MessageSink& print, std::size_t min_points,
                             std::size_t max_points, double tolerance, int max_iterations) {
    double prev_length = polyline_length(curve, min_points);
    std::size_t num_points = 2 * min_points;
    int iteration = 0;
    // A curve that measures 0 is a point: every further measurement is 0 too and no relative
    // change can be formed, so the refinement would only run out its iterations.
    if (prev_length == 0.0 && num_points <= max_points && iteration < max_iterations) iteration = max_iterations;
    while (num_points <= max_points && iteration < max_iterations) {
        const double current_length = polyline_length(curve, num_points);
        const double relative_error = std::fabs(current_length - prev_length) / prev_length;
        if (relative_error < tolerance) {
            print("在 " + std::to_string(iteration + 1) + " 次迭代后收敛。");
            return current_length;
        }
        prev_length = current_length;
        num_points = std::min(2 * num_points, max_points);
        ++iteration;
    }
    if (iteration == max_iterations)
        print("达到最大迭代次数。结果可能尚未完全收敛。");
    else if (num_points > max_points)
        print("达到最大采样点数。结果可能尚未完全收敛。");
    return prev_length;
}

void add_spline_points(const BSplineCurve& curve, double length, double segment_length, PointOutput& out) {
    const std::size_t n = piece_count(std::trunc(length / segment_length), "spline point count", out);
    if (n == 0) {
        // Shorter than one segment: its two ends still belong to the contour.
        out.make_room(2);
        if (out.counting()) {
            out.count(2, length);
            return;
        }
        out.push_back(curve.at(0.0));
        out.push_back(curve.at(1.0));
        return;
    }
    out.make_room(static_cast<double>(n) + 1);
    if (out.counting()) {
        out.count(n + 1, length);
        return;
    }
    const double nd = static_cast<double>(n);
    for (std::size_t i = 0; i <= n; ++i) {
        out.push_back(curve.at(static_cast<double>(i) / nd));
        poll_every(i, 4096);
    }
}

void add_spline_points(const BSplineCurve& curve, double segment_length, std::vector<Point>& out,
                       const MessageSink& print) {
    const double length = estimate_curve_length(curve, print);
    PointOutput to(out);
    add_spline_points(curve, length, segment_length, to);
}

}  // namespace camcore
