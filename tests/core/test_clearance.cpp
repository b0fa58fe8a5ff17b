// The clearance of the wheel-centre path: rows rounded into the cam go out onto the wheel's
// reach, as the brute-force statement of it (every row against every edge) moves them, and the
// contour's stretches it measures them against answer as plain loops would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "camcore/clearance.hpp"
#include "camcore/wheel_reach.hpp"
#include "clearance_reference.hpp"
#include "contour_stretches.hpp"
#include "test_support.hpp"

using camcore::Point;
using camcore::span_of;
using camcore::detail::ContourStretches;
using camcore::detail::Way;
using camtest::same_bits;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The cam r = 40 + 6 cos t + 1.5 cos 2t as n vertices, counter-clockwise, with its coordinates
// rounded to 6 decimals as many exporters write them: at 50,000 vertices the rounding turns the
// contour back and forth by more than it turns from one vertex to the next, and leaves
// thousands of tiny hollows that a large wheel bridges.
std::vector<Point> rounded_cam(int n) {
    std::vector<Point> v;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * i / n, r = 40 + 6 * std::cos(t) + 1.5 * std::cos(2 * t);
        v.push_back({std::round(r * std::cos(t) * 1e6) / 1e6, std::round(r * std::sin(t) * 1e6) / 1e6});
    }
    return v;
}

// Distance from p to the closed polygon through `v`.
double polygon_distance(const std::vector<Point>& v, const Point& p) {
    double best = INFINITY;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Point &a = v[i], &b = v[(i + 1) % v.size()];
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - a.x - t * ex, p.y - a.y - t * ey));
    }
    return best;
}

// The plain walk: the steps' lengths added one after another.
std::size_t plain_steps(const std::vector<Point>& c, std::size_t from, Way way, double length, std::size_t most) {
    const std::size_t n = c.size();
    double gone = 0.0;
    std::size_t k = 0;
    for (std::size_t at = from; gone < length && k < most; ++k) {
        const std::size_t next = way == Way::Ahead ? (at + 1) % n : (at + n - 1) % n;
        gone += way == Way::Ahead ? camcore::distance(c[at], c[next]) : camcore::distance(c[next], c[at]);
        at = next;
    }
    return k;
}

// The plain nearest point of the open polyline through points first .. first + count - 1.
camcore::detail::EdgeFoot plain_nearest(const std::vector<Point>& c, const Point& p, std::size_t first,
                                        std::size_t count) {
    const std::size_t n = c.size();
    camcore::detail::EdgeFoot best{first, camcore::distance(p, c[first]), c[first]};
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const camcore::detail::EdgeFoot f = camcore::detail::foot_on_edge(span_of(c), p, (first + i) % n);
        if (f.distance < best.distance) best = f;
    }
    return best;
}

// Where the clearance's rows differ from the brute-force statement's: rows that one moves and the
// other leaves, or that the two move farther than `near` apart (of a row with two nearest contour
// points, either way out agrees; nothing moved counts as every row left). The count, the deepest
// row each leaves inside the reach, and the first few rows spelled out.
struct Differences {
    std::size_t count = 0;
    double left_core = 0.0, left_plain = 0.0;
    std::string rows;
    std::vector<Point> stated;  // the brute-force statement's rows
};
Differences clearance_differences(const std::vector<Point>& contour, double radius, const std::vector<Point>& rows,
                                  double reach, double near, double limit = camcore::kMaxRowDepth) {
    namespace plain = camtest::reference;
    const std::vector<double> before = plain::depths(span_of(contour), span_of(rows), radius);
    std::vector<Point> core = camcore::clear_of_contour(span_of(contour), radius, span_of(rows), reach, limit);
    std::vector<Point> stated = plain::cleared(span_of(contour), radius, span_of(rows), before, limit);
    if (core.empty()) core = rows;
    if (stated.empty()) stated = rows;
    auto depth_of = [&](const Point& p, std::size_t i) {
        return p == rows[i] ? before[i] : radius - plain::nearest_on_contour(span_of(contour), p).distance;
    };
    auto agree = [&](std::size_t i) {
        if (camcore::distance(core[i], stated[i]) <= near) return true;
        // Where the straight way out from the nearest point finds no clear place within the
        // wheel's radius of the row (a wheel as wide as a notch: the way runs out over the other
        // lip and along the land), the statement names no place near the row; a row the
        // clearance keeps near and within the limit is as right as one sent millimetres away.
        if (camcore::distance(rows[i], stated[i]) > radius && camcore::distance(rows[i], core[i]) <= radius &&
            depth_of(core[i], i) <= limit)
            return true;
        const std::vector<Point> ways = plain::ways_out(span_of(contour), rows[i], radius);
        return ways.size() > 1 && std::any_of(ways.begin(), ways.end(),
                                              [&](const Point& p) { return camcore::distance(core[i], p) <= near; });
    };
    Differences d;
    std::ostringstream text;
    text.precision(9);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double after_core = depth_of(core[i], i), after_plain = depth_of(stated[i], i);
        d.left_core = std::max(d.left_core, after_core);
        d.left_plain = std::max(d.left_plain, after_plain);
        if (agree(i)) continue;
        if (++d.count <= 8)
            text << "\n  row " << i << " (" << rows[i].x << ", " << rows[i].y << ") " << before[i] * 1e3
                 << " um inside: clearance to (" << core[i].x << ", " << core[i].y << ") " << after_core * 1e3
                 << " um, brute force to (" << stated[i].x << ", " << stated[i].y << ") " << after_plain * 1e3 << " um";
    }
    d.rows = text.str();
    d.stated = std::move(stated);
    return d;
}

}  // namespace

TEST(Clearance, RowsRoundedIntoTheCamGoOutOntoTheWheelsReach) {
    // Two contours and rows that round what the wheel makes there: a regular 12-gon of circumradius
    // 20 under a wheel of radius 5, with rows on the circle through the middles of its offset
    // sides (inside the arcs about its corners by up to 0.68), and a square whose top side dips
    // into a shallow V (a concave corner of 10 degrees the wheel bridges), with rows on the circle
    // of the wheel's radius about the V's corner (inside the kink above it by 19 micrometres).
    const double r = 5.0, limit = 2.5e-4;
    std::vector<Point> gon;
    for (int k = 0; k < 12; ++k) gon.push_back({20 * std::cos(2 * kPi * k / 12), 20 * std::sin(2 * kPi * k / 12)});
    std::vector<Point> round_rows;
    const double apothem = 20 * std::cos(kPi / 12);
    for (int i = 0; i <= 720; ++i) {
        const double t = 2 * kPi * (i == 720 ? 0 : i) / 720;
        round_rows.push_back({(apothem + r) * std::cos(t), (apothem + r) * std::sin(t)});
    }
    const double dip = std::tan(5.0 * kPi / 180) * 10;  // the V's sides turn by 5 degrees each
    const std::vector<Point> notched = {{-10, -10}, {10, -10}, {10, 10}, {0, 10 - dip}, {-10, 10}};
    std::vector<Point> notch_rows;
    for (int i = -40; i <= 40; ++i) {  // the top side's offset, rounded about the V's corner
        const double x = 0.05 * i, y = 10 + r;
        const Point p{x, y - dip * (1 - std::abs(x) / 10)};
        notch_rows.push_back(std::abs(x) < r * std::sin(5.0 * kPi / 180)
                                 ? Point{x, 10 - dip + std::sqrt(r * r - x * x)}
                                 : Point{p.x, p.y + r / std::cos(5.0 * kPi / 180) - r});
    }
    struct Case {
        std::vector<Point> contour, rows;
    };
    for (const Case& c : {Case{gon, round_rows}, Case{notched, notch_rows}}) {
        double before = 0;
        for (const Point& p : c.rows) before = std::max(before, r - polygon_distance(c.contour, p));
        ASSERT_GT(before, limit);
        const std::vector<Point> out = camcore::clear_of_contour(span_of(c.contour), r, span_of(c.rows), 1.0, limit);
        ASSERT_EQ(out.size(), c.rows.size());
        const Differences d = clearance_differences(c.contour, r, c.rows, 1.0, 1e-9, limit);
        EXPECT_EQ(d.count, 0u) << d.rows;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double was = polygon_distance(c.contour, c.rows[i]), now = polygon_distance(c.contour, out[i]);
            EXPECT_GT(now, r - 1e-9) << i;
            if (was >= r) {
                EXPECT_TRUE(out[i] == c.rows[i]) << i;  // rows clear of the contour stay
            }
        }
        // Nothing deeper than the limit: nothing moves.
        EXPECT_TRUE(camcore::clear_of_contour(span_of(c.contour), r, span_of(c.rows), 1.0, before * 1.01).empty());
    }
    // The row straight above the V's corner goes out onto the wheel's reach beside its kink (the
    // centre of the wheel touching both sides): along the way from the side nearest to it, 19
    // micrometres below the kink, it meets the other side's offset 1.7 micrometres to the side.
    const std::vector<Point> out = camcore::clear_of_contour(span_of(notched), r, span_of(notch_rows), 1.0, limit);
    const Point kink{0, 10 - dip + r / std::cos(5.0 * kPi / 180)};
    EXPECT_LT(camcore::distance(out[40], kink), 2e-3);
    EXPECT_NEAR(polygon_distance(notched, out[40]), r, 1e-9);
}

TEST(Clearance, StretchWalksTakeThePlainWalksSteps) {
    // The rounded cam, and a contour whose steps run from a nanometre to a millimetre.
    std::mt19937_64 rng(7);
    std::vector<Point> uneven;
    double x = 0.0;
    for (int i = 0; i < 3000; ++i) {
        x += std::pow(10.0, -9.0 + 6.0 * std::uniform_real_distribution<double>(0, 1)(rng));
        uneven.push_back({x, 0.0});
    }
    uneven.push_back({x / 2, -1.0});
    for (const std::vector<Point>& c : {rounded_cam(50000), uneven}) {
        const ContourStretches stretches(span_of(c));
        const std::size_t n = c.size();
        std::uniform_int_distribution<std::size_t> any(0, n - 1);
        for (int trial = 0; trial < 1500; ++trial) {
            const Way way = trial % 2 ? Way::Ahead : Way::Back;
            const std::size_t from = any(rng), most = trial % 5 ? n - 1 : any(rng);
            // A length the walk's own sum reaches exactly at a step, a hair short of it, and any.
            const double exact = [&] {
                const std::size_t k = std::uniform_int_distribution<std::size_t>(1,
                                                                                 std::max<std::size_t>(most, 1))(rng);
                double gone = 0.0;
                for (std::size_t j = 0, at = from; j < k; ++j) {
                    const std::size_t next = way == Way::Ahead ? (at + 1) % n : (at + n - 1) % n;
                    gone += way == Way::Ahead ? camcore::distance(c[at], c[next]) : camcore::distance(c[next], c[at]);
                    at = next;
                }
                return gone;
            }();
            for (const double length : {exact, std::nextafter(exact, 0.0), std::nextafter(exact, 1e300), exact * 1.3,
                                        trial % 25 ? 0.0 : 1e300})
                ASSERT_EQ(stretches.steps_to_cover(from, way, length, most), plain_steps(c, from, way, length, most))
                    << trial << " " << length;
        }
    }
}

TEST(Clearance, NearestPointOfAStretchIsThePlainLoops) {
    // Points near the rounded cam, a wheel's radius out, inside it, on its points, and at the
    // centre of a regular polygon (every point as near as every other, but for rounding).
    std::mt19937_64 rng(11);
    std::vector<Point> gon;
    for (int k = 0; k < 360; ++k) gon.push_back({std::cos(2 * kPi * k / 360), std::sin(2 * kPi * k / 360)});
    for (const std::vector<Point>& c : {rounded_cam(50000), gon}) {
        const ContourStretches stretches(span_of(c));
        const std::size_t n = c.size();
        std::uniform_int_distribution<std::size_t> any(0, n - 1);
        std::uniform_real_distribution<double> unit(-1, 1);
        for (int trial = 0; trial < 3000; ++trial) {
            const Point on = c[any(rng)];
            const double out = trial % 4 == 0 ? 0.0 : (trial % 4 == 1 ? 1e-3 : (trial % 4 == 2 ? 150.0 : 0.5));
            const Point p = trial % 50 == 0 ? Point{0, 0} : Point{on.x * (1 + out / 40) + unit(rng) * out, on.y};
            const std::size_t first = any(rng);
            const std::size_t count = trial % 7 == 0 ? n : std::uniform_int_distribution<std::size_t>(1, n)(rng);
            const auto want = plain_nearest(c, p, first, count);
            const auto got = stretches.nearest_on_stretch(p, first, count);
            ASSERT_TRUE(same_bits(got.distance, want.distance) && same_bits(got.at.x, want.at.x) &&
                        same_bits(got.at.y, want.at.y) && got.edge == want.edge)
                << trial << ": " << got.distance << " " << want.distance;
        }
    }
}

TEST(Clearance, HollowsCountedTheOtherWayRound) {
    const double dip = std::tan(5.0 * kPi / 180) * 10;
    const std::vector<Point> notched = {{-10, -10}, {10, -10}, {10, 10}, {0, 10 - dip}, {-10, 10}};
    struct Case {
        std::vector<Point> contour;
        double radius;
    };
    for (const Case& c : {Case{rounded_cam(50000), 150.0}, Case{notched, 300.0}}) {
        const std::vector<Point> back(c.contour.rbegin(), c.contour.rend());
        const auto pockets = camcore::wheel_reach(span_of(c.contour), c.radius);
        ASSERT_FALSE(pockets.empty());
        const auto want = camcore::wheel_reach(span_of(back), c.radius);
        const auto got = camcore::reversed_reach(span_of(c.contour), span_of(back), pockets);
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(got->size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            const camcore::ReachPocket &g = (*got)[k], &w = want[k];
            EXPECT_TRUE(g.first == w.first && g.last == w.last && g.deepest == w.deepest &&
                        same_bits(g.depth, w.depth) && same_bits(g.centre.x, w.centre.x) &&
                        same_bits(g.centre.y, w.centre.y))
                << k;
        }
    }
    // A contour that passes its rightmost point twice is walked from another repeat the other
    // way round: nothing told.
    const std::vector<Point> twice = {{0, 0}, {2, 1}, {4, 2}, {1, 3}, {0, 5}, {4, 2}, {3, 0}};
    const std::vector<Point> back(twice.rbegin(), twice.rend());
    EXPECT_FALSE(camcore::reversed_reach(span_of(twice), span_of(back), camcore::wheel_reach(span_of(twice), 1.0)));
}

TEST(Clearance, MovesTheRowsBruteForceMovesOnARoundedCam) {
    // The rounded cam's path at a wheel radius of 150, some of its rows pulled into the cam by 2
    // micrometres and some by 50: they go out again, measured against the stretches about the
    // rounding's many hollows, as brute force moves them, and the same whether the hollows are
    // measured here or handed on. The contour runs either way round; the rows counter-clockwise.
    const double radius = 150.0;
    std::vector<Point> rows;
    for (int i = 0; i <= 3600; ++i) {
        const double t = 2 * kPi * (i == 3600 ? 0 : i) / 3600;
        const double r = 40 + 6 * std::cos(t) + 1.5 * std::cos(2 * t), dr = -6 * std::sin(t) - 3 * std::sin(2 * t);
        const Point tangent{dr * std::cos(t) - r * std::sin(t), dr * std::sin(t) + r * std::cos(t)};
        const double len = std::hypot(tangent.x, tangent.y);
        const double pull = i % 300 < 20 ? (i % 600 < 20 ? 2e-3 : 5e-2) : 0.0;
        rows.push_back(
            {r * std::cos(t) + (radius - pull) * tangent.y / len, r * std::sin(t) - (radius - pull) * tangent.x / len});
    }
    const std::vector<Point> cam = rounded_cam(50000);
    for (const std::vector<Point>& contour : {cam, std::vector<Point>(cam.rbegin(), cam.rend())}) {
        const auto pockets = camcore::wheel_reach(span_of(contour), radius);
        ASSERT_GT(pockets.size(), 1000u);
        const double reach = 0.95, depth = camcore::kMaxRowDepth;
        const std::vector<Point> fresh = camcore::clear_of_contour(span_of(contour), radius, span_of(rows), reach,
                                                                   depth);
        const std::vector<Point> handed = camcore::clear_of_contour(span_of(contour), radius, span_of(rows), reach,
                                                                    depth, &pockets);
        ASSERT_EQ(fresh.size(), rows.size());
        ASSERT_EQ(handed.size(), rows.size());
        std::size_t moved = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(same_bits(handed[i].x, fresh[i].x) && same_bits(handed[i].y, fresh[i].y)) << i;
            moved += !(fresh[i] == rows[i]);
        }
        const Differences d = clearance_differences(contour, radius, rows, reach, 1e-9);
        EXPECT_EQ(d.count, 0u) << d.rows;
        EXPECT_GT(moved, 200u);
        for (std::size_t i = 0; i < rows.size(); i += 300)
            EXPECT_GT(polygon_distance(contour, fresh[i]), radius - 1e-6);
    }
}

namespace {

// An arc of a drawing or of a wheel-centre path: about `centre`, from the angle `start` turning by
// `sweep` (radians; negative clockwise).
struct ArcPiece {
    Point centre;
    double radius, start, sweep;

    Point at(double angle) const { return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)}; }

    // The exact distance of p from the arc.
    double distance(const Point& p) const {
        const double angle = std::atan2(p.y - centre.y, p.x - centre.x);
        const double along = std::fmod((sweep >= 0 ? angle - start : start - angle) + 4 * kPi, 2 * kPi);
        if (along <= std::abs(sweep)) return std::abs(camcore::distance(p, centre) - radius);
        return std::min(camcore::distance(p, at(start)), camcore::distance(p, at(start + sweep)));
    }
};

// Points along the arcs in turn, at most `step` apart, each arc's end left to the next.
std::vector<Point> sampled(const std::vector<ArcPiece>& arcs, double step) {
    std::vector<Point> out;
    for (const ArcPiece& a : arcs) {
        const int n = std::max(1, static_cast<int>(std::ceil(a.radius * std::abs(a.sweep) / step)));
        for (int i = 0; i < n; ++i) out.push_back(a.at(a.start + a.sweep * i / n));
    }
    return out;
}

double angle_of(const Point& v) { return std::atan2(v.y, v.x); }
double turn_left(double from, double to) { return std::fmod(to - from + 4 * kPi, 2 * kPi); }

// A round notch cut into a cam's base circle, its centre on the circle at the polar angle
// `degrees`: where it meets the circle, its right lip comes first counter-clockwise.
struct Notch {
    double degrees, radius;
};
struct Lips {
    Point centre, right, left;
};
Lips lips_of(double base, const Notch& n) {
    const double a = n.degrees * kPi / 180, half = 2 * std::asin(n.radius / (2 * base));
    return {{base * std::cos(a), base * std::sin(a)},
            {base * std::cos(a - half), base * std::sin(a - half)},
            {base * std::cos(a + half), base * std::sin(a + half)}};
}

// The cam (a base circle about the origin with the notches, in rising angle and apart) as its
// arcs counter-clockwise, or its wheel-centre path for a wheel of radius `wheel` no larger than
// any notch: round each lip, through each notch about its centre, along the base circle's offset.
// With `pull`, the path's rows about the lips lie that much nearer them, inside the wheel's reach;
// a notch's bottom shorter than `row_step` is left out, as rows that far apart cross it.
std::vector<ArcPiece> notched_cam(double base, const std::vector<Notch>& notches) {
    std::vector<ArcPiece> arcs;
    for (std::size_t k = 0; k < notches.size(); ++k) {
        const Lips l = lips_of(base, notches[k]), next = lips_of(base, notches[(k + 1) % notches.size()]);
        const double in = angle_of(l.right - l.centre), out = angle_of(l.left - l.centre);
        arcs.push_back({l.centre, notches[k].radius, in, -turn_left(out, in)});
        arcs.push_back({{0, 0}, base, angle_of(l.left), turn_left(angle_of(l.left), angle_of(next.right))});
    }
    return arcs;
}
std::vector<ArcPiece> notched_cam_path(double base, const std::vector<Notch>& notches, double wheel, double pull,
                                       double row_step) {
    std::vector<ArcPiece> arcs;
    for (std::size_t k = 0; k < notches.size(); ++k) {
        const Lips l = lips_of(base, notches[k]), next = lips_of(base, notches[(k + 1) % notches.size()]);
        const double in = angle_of(l.right - l.centre), out = angle_of(l.left - l.centre);
        const double at_right = angle_of(l.right), at_left = angle_of(l.left);
        arcs.push_back({l.right, wheel - pull, at_right, turn_left(at_right, angle_of(l.centre - l.right))});
        const ArcPiece bottom{l.centre, notches[k].radius - wheel, in, -turn_left(out, in)};
        if (bottom.radius * std::abs(bottom.sweep) >= row_step) arcs.push_back(bottom);
        const double from_left = angle_of(l.centre - l.left);
        arcs.push_back({l.left, wheel - pull, from_left, turn_left(from_left, at_left)});
        arcs.push_back({{0, 0}, base + wheel, at_left, turn_left(at_left, angle_of(next.right))});
    }
    return arcs;
}

double distance_from(const std::vector<ArcPiece>& arcs, const Point& p) {
    double best = INFINITY;
    for (const ArcPiece& a : arcs) best = std::min(best, a.distance(p));
    return best;
}

// A drawing of the notch family: the cam sampled as the road samples a drawing (0.01 apart), and
// the wheel (diameter + 0.8) / 2. Its rows, closed and about as many as the road's 3,600, run
// either along the wheel-centre path, those about the lips pulled 30 micrometres into the cam, or,
// where `road` holds rows, through those rows across the notches and along the base circle's
// offset elsewhere.
struct NotchCase {
    const char* name;
    double base;
    std::vector<Notch> notches;
    double diameter;
    double reach;             // the road's for the drawing: twice its offset samples' step
    bool agrees;              // whether a walk along the contour alone finds each row's nearest point
    std::vector<Point> road;  // rows as the road placed them, in its order (clockwise)
};

std::vector<Point> rows_of(const NotchCase& c, double wheel) {
    const double step = 2 * kPi * (c.base + wheel) / 3600;
    std::vector<Point> rows;
    if (c.road.empty()) {
        rows = sampled(notched_cam_path(c.base, c.notches, wheel, 0.03, step), step);
    } else {
        // Clockwise from the road's last row round to its first, then the road's.
        const double from = angle_of(c.road.back()), to = angle_of(c.road.front());
        const ArcPiece round{{0, 0}, c.base + wheel, from, -turn_left(to, from)};
        rows = sampled({round}, step);
        rows.erase(rows.begin());
        rows.insert(rows.end(), c.road.begin(), c.road.end());
    }
    // From the +X axis round, as the road's rows run, and closed.
    const auto first = std::min_element(rows.begin(), rows.end(), [](const Point& a, const Point& b) {
        return std::abs(angle_of(a)) < std::abs(angle_of(b));
    });
    std::rotate(rows.begin(), first, rows.end());
    rows.push_back(rows.front());
    return rows;
}

void expect_clearance_at_notches(const NotchCase& c) {
    SCOPED_TRACE(c.name);
    const double wheel = (c.diameter + 0.8) / 2;
    const std::vector<ArcPiece> cam = notched_cam(c.base, c.notches);
    const std::vector<Point> contour = sampled(cam, 0.01);
    const std::vector<Point> rows = rows_of(c, wheel);
    const Differences d = clearance_differences(contour, wheel, rows, c.reach, 1e-9);
    EXPECT_EQ(d.count, 0u) << "the clearance leaves a row " << d.left_core * 1e3
                           << " um inside the wheel's reach, brute force " << d.left_plain * 1e3 << d.rows;
    EXPECT_LE(d.left_core, camcore::kMaxRowDepth);
    // The statement itself against the exact arcs: every row it moves lies on the wheel's reach,
    // within what the contour's chords take from the arcs (their sagitta, step^2 / 8 r).
    double sagitta = 0.01 * 0.01 / (8 * c.base);
    for (const Notch& n : c.notches) sagitta = std::max(sagitta, 0.01 * 0.01 / (8 * n.radius));
    std::size_t moved = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (d.stated[i] == rows[i]) continue;
        ++moved;
        const double off = distance_from(cam, d.stated[i]) - wheel;
        EXPECT_TRUE(off > -sagitta - 1e-9 && off < sagitta + 1e-9) << i << ": " << off;
    }
    EXPECT_GT(moved, 4u);
}

// One notch of radius 1 at 90 degrees on a base circle of 150, two of them with a land of 0.2
// between, and one of radius 3 on a base circle of 20: wheels as wide as the notch, a hair and 5 %
// narrower, and well narrower. The road's rows across the one notch at 1.19 overshoot the narrow
// turn through it sideways, toward both lips.
const std::vector<NotchCase>& notch_cases() {
    static const double land = 2.2 / 150 * 180 / kPi;
    static const std::vector<Point> road_at_1_19 = {
        {-1.5648187505486302, 150.98689126448087},  {-1.3009948234533462, 150.98939695344387},
        {-1.0371752957790814, 150.99218352824857},  {-0.77634721007588869, 150.96134058408214},
        {-0.55974505161114207, 150.81551309230304}, {-0.393649459841862, 150.61080326019791},
        {-0.23384548787382295, 150.40099673067365}, {-0.0087728683829669824, 150.30977267603453},
        {0.18154246580101263, 150.48976714712268},  {0.34816465745276354, 150.69430341065436},
        {0.54274281207793662, 150.87114426395635},  {0.7869598873013175, 150.96690762928623},
        {1.0493224075134431, 150.99069135304151},   {1.3131508841291932, 150.98929062254717},
        {1.5769746178160839, 150.98676472441832}};
    static const std::vector<NotchCase> cases = {
        {"one notch, wheel 1.2", 150, {{90, 1}}, 1.2, 0.2, false, {}},
        {"one notch, wheel 1.19", 150, {{90, 1}}, 1.19, 0.2, true, {}},
        {"one notch, wheel 1.19, the road's rows", 150, {{90, 1}}, 1.19, 0.2, false, road_at_1_19},
        {"one notch, wheel 1.0", 150, {{90, 1}}, 1.0, 0.2, true, {}},
        {"one notch, wheel 0.4", 150, {{90, 1}}, 0.4, 0.2, true, {}},
        {"two notches, wheel 1.2", 150, {{90, 1}, {90 + land, 1}}, 1.2, 0.2, false, {}},
        {"two notches, wheel 1.19", 150, {{90, 1}, {90 + land, 1}}, 1.19, 0.2, true, {}},
        {"two notches, wheel 1.0", 150, {{90, 1}, {90 + land, 1}}, 1.0, 0.2, true, {}},
        {"two notches, wheel 0.4", 150, {{90, 1}, {90 + land, 1}}, 0.4, 0.2, true, {}},
        {"small cam, wheel 5.2", 20, {{90, 3}}, 5.2, 0.8, false, {}},
        {"small cam, wheel 4.9", 20, {{90, 3}}, 4.9, 0.8, true, {}},
        {"small cam, wheel 2.0", 20, {{90, 3}}, 2.0, 0.8, true, {}},
    };
    return cases;
}

}  // namespace

namespace {

// A star-shaped cam about the origin of n vertices at equal angles: radius 30 with a few random
// waves (concave stretches of many sizes) and jitter on every third vertex (small hollows).
std::vector<Point> random_cam(std::mt19937_64& rng, int n) {
    std::uniform_real_distribution<double> unit(0, 1);
    double amplitude[6], phase[6];
    for (int j = 0; j < 6; ++j) amplitude[j] = 2.0 * unit(rng) / (j + 1), phase[j] = 2 * kPi * unit(rng);
    std::vector<Point> v;
    for (int k = 0; k < n; ++k) {
        const double t = 2 * kPi * k / n;
        double r = 30 + (k % 3 == 0 ? 0.05 * (unit(rng) - 0.5) : 0.0);
        for (int j = 0; j < 6; ++j) r += amplitude[j] * std::cos((j + 1) * t + phase[j]);
        v.push_back({r * std::cos(t), r * std::sin(t)});
    }
    return v;
}

// Rows of a wheel's path round `cam`, counter-clockwise and closed: along each of m rays from the
// origin the outermost point `wheel` from the cam (stepping in from beyond it, then halving), some
// runs of them pulled toward the origin by up to 60 micrometres.
std::vector<Point> random_rows(std::mt19937_64& rng, const std::vector<Point>& cam, double wheel, int m) {
    std::uniform_real_distribution<double> unit(0, 1);
    double outer = 0;
    for (const Point& p : cam) outer = std::max(outer, std::hypot(p.x, p.y));
    auto from_cam = [&](double t, double rho) {
        return camtest::reference::nearest_on_contour(span_of(cam), {rho * std::cos(t), rho * std::sin(t)}).distance;
    };
    std::vector<Point> rows;
    double pull = 0;
    for (int i = 0; i < m; ++i) {
        const double t = 2 * kPi * i / m;
        double hi = outer + wheel + 1, lo = hi;
        while (from_cam(t, lo) >= wheel) hi = lo, lo -= wheel / 8;
        for (int k = 0; k < 60; ++k) (from_cam(t, (lo + hi) / 2) < wheel ? lo : hi) = (lo + hi) / 2;
        if (i % 30 == 0) pull = unit(rng) < 0.5 ? 60e-3 * unit(rng) : 0.0;
        const double rho = hi - (i % 30 < 8 ? pull : 0.0);
        rows.push_back({rho * std::cos(t), rho * std::sin(t)});
    }
    rows.push_back(rows.front());
    return rows;
}

}  // namespace

namespace {

// Four cams of 600 vertices with rows round them for each wheel: the rows pulled into the cam go
// out as brute force moves them, and none the clearance leaves lies deeper than it may.
void expect_clearance_on_random_cams(std::initializer_list<double> wheels) {
    for (unsigned cam_seed = 0; cam_seed < 6; ++cam_seed) {
        std::mt19937_64 cam_rng(53 + cam_seed);
        const std::vector<Point> cam = random_cam(cam_rng, 600);
        for (const double wheel : wheels) {
            SCOPED_TRACE(testing::Message() << "cam " << cam_seed << ", wheel " << wheel);
            std::mt19937_64 row_rng(static_cast<unsigned>(wheel) + 100 * cam_seed);
            const std::vector<Point> rows = random_rows(row_rng, cam, wheel, 720);
            const Differences d = clearance_differences(cam, wheel, rows, 2 * 2 * kPi * (30 + wheel) / 720, 1e-9);
            EXPECT_EQ(d.count, 0u) << "the clearance leaves a row " << d.left_core * 1e3
                                   << " um inside the wheel's reach, brute force " << d.left_plain * 1e3 << d.rows;
            EXPECT_LE(d.left_core, camcore::kMaxRowDepth);
            std::size_t moved = 0;
            for (std::size_t i = 0; i < rows.size(); ++i) moved += !(d.stated[i] == rows[i]);
            EXPECT_GT(moved, 10u);
        }
    }
}

}  // namespace

TEST(Clearance, MovesRowsOnRandomCamsAsBruteForceDoes) {
    // Wheels narrower than the cams' waves' hollows and their jitter's.
    expect_clearance_on_random_cams({3.0, 8.0});
}

// Wheels that bridge the jitter's small hollows: the walk to each row's nearest contour point
// must not stop behind such a hollow while the rows go on by millimetres.
TEST(Clearance, MovesRowsOnRandomCamsAsBruteForceDoesUnderWheelsThatBridgeTheJitter) {
    expect_clearance_on_random_cams({25.0, 120.0});
}

TEST(Clearance, MovesRowsAtRoundNotchesAsBruteForceDoes) {
    for (const NotchCase& c : notch_cases())
        if (c.agrees) expect_clearance_at_notches(c);
}

// The notch drawings where a walk to each row's nearest contour point would stop at the lip it
// came by, and a row about a bridged hollow would go out against that one hollow's stretch of the
// contour: rows by the other lip (or the other notch) must still go out onto the wheel's reach.
TEST(Clearance, MovesRowsAtRoundNotchesWhereAWalkWouldStopAtALip) {
    for (const NotchCase& c : notch_cases())
        if (!c.agrees) expect_clearance_at_notches(c);
}
