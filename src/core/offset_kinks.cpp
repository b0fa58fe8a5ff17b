#include "offset_kinks.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "camcore/numeric.hpp"
#include "camcore/offset_loops.hpp"

namespace camcore::detail {

namespace {

// The circle through three points; none when they lie (about) on a line.
std::optional<Circle> circle_through(const Point& a, const Point& b, const Point& c) {
    const double d = 2 * cross(b - a, c - a);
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

}  // namespace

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

}  // namespace camcore::detail
