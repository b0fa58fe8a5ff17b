#include "camcore/written_arcs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "camcore/numeric.hpp"

namespace camcore::nc {

namespace {

// Samples along a written arc at which its distance from the fitted circle is measured; the
// stray of a misplaced centre varies smoothly along the arc.
constexpr int kStraySamples = 64;

std::optional<double> value_of(const Number& n) {
    const char* text = n.text().c_str();
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<Point> point_of(const XY& p) {
    const std::optional<double> x = value_of(p.x), y = value_of(p.y);
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

// The signed sweep in radians from angle a0 to angle a1 in direction `travel`.
double sweep_between(double a0, double a1, Turn travel) {
    double s = std::fmod(a1 - a0, kTwoPi);
    if (s < 0) s += kTwoPi;
    return travel == Turn::Clockwise ? s - kTwoPi : s;
}

double stray_of(Point from, Point to, double r, Turn travel, const Circle& fitted) {
    const Point chord = to - from;
    const double half = std::hypot(chord.x, chord.y) / 2;
    if (!(half > 0)) return 0.0;
    // The shorter arc: its centre lies right of the chord for clockwise travel.
    const Point right{chord.y / (2 * half), -chord.x / (2 * half)};
    const double h = std::sqrt(std::max(r * r - half * half, 0.0)) * (travel == Turn::Clockwise ? 1.0 : -1.0);
    const Point centre{from.x + chord.x / 2 + h * right.x, from.y + chord.y / 2 + h * right.y};
    const double a0 = std::atan2(from.y - centre.y, from.x - centre.x);
    const double sweep = sweep_between(a0, std::atan2(to.y - centre.y, to.x - centre.x), travel);
    auto off = [&](int k) {
        const double a = a0 + sweep * k / kStraySamples;
        const Point p{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
        return std::fabs(distance(p, fitted.centre) - fitted.radius);
    };
    // Where the pieces of the path meet, an end may lie off this arc's circle by the fit's own
    // error; what the placing of the centre adds lies beyond that, between the ends.
    const double ends = std::max(off(0), off(kStraySamples));
    double worst = ends;
    for (int k = 1; k < kStraySamples; ++k) worst = std::max(worst, off(k));
    return worst - ends;
}

// The point of the fitted circle midway, in direction `travel`, between the directions of `from`
// and `to` from its centre.
Point middle_on(const Circle& c, Point from, Point to, Turn travel) {
    const double a0 = std::atan2(from.y - c.centre.y, from.x - c.centre.x);
    const double a = a0 + sweep_between(a0, std::atan2(to.y - c.centre.y, to.x - c.centre.x), travel) / 2;
    return Point{c.centre.x + c.radius * std::cos(a), c.centre.y + c.radius * std::sin(a)};
}

void append_within(const XY& from, const Move& m, const Circle& fitted, double max_stray, int halvings,
                   std::vector<Move>& out) {
    const Turn way = travel(m.turn, m.reversed);
    const std::optional<Point> a = point_of(from), b = point_of(m.end);
    const std::optional<double> r = value_of(m.radius);
    if (halvings == 0 || !a || !b || !r || !(written_arc_stray(from, m.end, m.radius, way, fitted) > max_stray)) {
        out.push_back(m);
        return;
    }
    const Point mid = middle_on(fitted, *a, *b, way);
    Move first = m;
    first.end = XY{Number(mid.x), Number(mid.y)};
    append_within(from, first, fitted, max_stray, halvings - 1, out);
    append_within(first.end, m, fitted, max_stray, halvings - 1, out);
}

}  // namespace

double written_arc_stray(const XY& from, const XY& to, const Number& radius, Turn travel, const Circle& fitted) {
    const std::optional<Point> a = point_of(from), b = point_of(to);
    const std::optional<double> r = value_of(radius);
    if (!a || !b || !r) return 0.0;
    return stray_of(*a, *b, *r, travel, fitted);
}

std::vector<Move> split_straying_arcs(const XY& start, const std::vector<Move>& moves,
                                      const std::vector<Circle>& fitted, double max_stray) {
    std::vector<Move> out;
    out.reserve(moves.size());
    const XY* from = &start;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (moves[i].kind == PieceKind::Arc && i < fitted.size())
            append_within(*from, moves[i], fitted[i], max_stray, kMaxArcHalvings, out);
        else
            out.push_back(moves[i]);
        from = &moves[i].end;
    }
    return out;
}

}  // namespace camcore::nc
