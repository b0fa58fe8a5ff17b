// The clearance of the wheel-centre path: rows rounded into the cam go out onto the wheel's
// reach, as the brute-force statement of it (every row against every edge) moves them, and the
// contour's stretches it measures them against answer as plain loops would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
};
Differences clearance_differences(const std::vector<Point>& contour, double radius, const std::vector<Point>& rows,
                                  double reach, double near, double limit = camcore::kMaxRowDepth) {
    namespace plain = camtest::reference;
    std::vector<Point> core = camcore::clear_of_contour(span_of(contour), radius, span_of(rows), reach, limit);
    std::vector<Point> stated = plain::clear_of_contour(span_of(contour), radius, span_of(rows), limit);
    if (core.empty()) core = rows;
    if (stated.empty()) stated = rows;
    const std::vector<double> before = plain::depths(span_of(contour), span_of(rows), radius);
    auto depth_of = [&](const Point& p, std::size_t i) {
        return p == rows[i] ? before[i] : radius - plain::nearest_on_contour(span_of(contour), p).distance;
    };
    auto agree = [&](std::size_t i) {
        if (camcore::distance(core[i], stated[i]) <= near) return true;
        const std::vector<Point> ways = plain::ways_out(span_of(contour), rows[i], radius);
        return ways.size() > 1 && std::any_of(ways.begin(), ways.end(), [&](const Point& p) {
                   return camcore::distance(core[i], p) <= near;
               });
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
                 << " um, brute force to (" << stated[i].x << ", " << stated[i].y << ") " << after_plain * 1e3
                 << " um";
    }
    d.rows = text.str();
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

TEST(Clearance, MovesTheRowsThePlainMeasureMoves) {
    // The rounded cam's path at a wheel radius of 150, some of its rows pulled into the cam by 2
    // micrometres and some by 50: they go out again, measured against the stretches about the
    // rounding's many hollows, as the plain measure moves them, whether the hollows are measured
    // here or handed on. The contour runs either way round; the rows counter-clockwise.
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
