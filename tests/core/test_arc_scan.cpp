#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "camcore/arc_scan.hpp"
#include "camcore/errors.hpp"
#include "camcore/fit.hpp"
#include "camcore/numeric.hpp"
#include "test_support.hpp"

using camcore::kPi;
using camtest::arc_points;

using camcore::ArcScan;
using camcore::Point;
using camcore::PointSpan;

namespace {

// The scan as defined: every candidate refitted and measured in full, longest first, with the
// same exact primitives. The fast scan must take exactly the same decisions.
ArcScan plain_scan(PointSpan p, double max_error) {
    ArcScan out;
    const std::size_t n = p.size;
    std::vector<camcore::StraightPiece> runs;
    std::vector<double> e(n);
    std::size_t s = 0;
    while (n >= 3 && s < n - 2) {
        bool taken = false;
        for (std::size_t end = n; end >= s + 3 && !taken; --end) {
            PointSpan st = p.sub(s, end - s);
            camcore::LineFit l = camcore::fit_line(st);
            camcore::vertical_deviations(st, l.m, l.c, e.data());
            if (camcore::weighted_error(camcore::mean_and_max(e.data(), st.size), 0.5) <= 3.0 * max_error &&
                st.size > 10 && camcore::chord_stray(st) <= 2 * max_error) {
                runs.push_back({s, end - 1});
                s = end - 1;
                taken = true;
                break;
            }
            camcore::CircleFit c = camcore::fit_circle(st);
            camcore::radial_deviations(st, c.xc, c.yc, c.r, e.data());
            if (camcore::weighted_error(camcore::mean_and_max(e.data(), st.size), 0.5) <= max_error &&
                std::abs(camcore::travelled_sweep_deg(st, c.xc, c.yc)) <= camcore::kMaxArcSweepDeg &&
                camcore::arc_overrun(st, c.xc, c.yc, c.r) <= 2 * max_error) {
                double a0 = camcore::to_degrees(std::atan2(p[s].y - c.yc, p[s].x - c.xc));
                double a1 = camcore::to_degrees(std::atan2(p[end - 1].y - c.yc, p[end - 1].x - c.xc));
                auto [sa, ea] = camcore::optimize_angles(a0, a1);
                out.arcs.push_back({s, end - 1, c.xc, c.yc, c.r, sa, ea});
                s = end - 1;
                taken = true;
                break;
            }
        }
        if (!taken) out.failed_starts.push_back(s++);
    }
    out.straight = runs;
    for (std::size_t i = 0; i < out.failed_starts.size();) {
        std::size_t j = i;
        while (j + 1 < out.failed_starts.size() && out.failed_starts[j + 1] == out.failed_starts[j] + 1) ++j;
        out.straight.push_back({out.failed_starts[i], out.failed_starts[j] + 1});
        i = j + 1;
    }
    for (auto& piece : out.straight)
        if (piece.last_row == n - 2) piece.last_row = n - 1;
    return out;
}

void expect_same(const ArcScan& fast, const ArcScan& plain, const std::string& what) {
    ASSERT_EQ(fast.arcs.size(), plain.arcs.size()) << what;
    for (std::size_t i = 0; i < fast.arcs.size(); ++i) {
        const auto &a = fast.arcs[i], &b = plain.arcs[i];
        EXPECT_EQ(a.first_row, b.first_row) << what << " arc " << i;
        EXPECT_EQ(a.last_row, b.last_row) << what << " arc " << i;
        // The same primitives on the same rows: the same numbers, to the bit.
        EXPECT_EQ(a.xc, b.xc) << what;
        EXPECT_EQ(a.radius, b.radius) << what;
        EXPECT_EQ(a.start_angle, b.start_angle) << what;
        EXPECT_EQ(a.end_angle, b.end_angle) << what;
    }
    ASSERT_EQ(fast.straight.size(), plain.straight.size()) << what;
    for (std::size_t i = 0; i < fast.straight.size(); ++i) {
        EXPECT_EQ(fast.straight[i].first_row, plain.straight[i].first_row) << what;
        EXPECT_EQ(fast.straight[i].last_row, plain.straight[i].last_row) << what;
    }
    EXPECT_EQ(fast.failed_starts, plain.failed_starts) << what;
}

void append(std::vector<Point>& path, const std::vector<Point>& more) {
    path.insert(path.end(), more.begin() + (path.empty() ? 0 : 1), more.end());
}

// Paths with the features the scan meets: tangent arcs, straight runs, corners, steep and
// vertical runs, closed loops, long turns, noise, and coordinates far from the origin.
std::vector<std::pair<std::string, std::vector<Point>>> paths() {
    std::vector<std::pair<std::string, std::vector<Point>>> out;
    std::mt19937 rng(7);
    std::normal_distribution<double> gauss(0.0, 1.0);

    out.push_back({"closed circle", arc_points(3, -1, 40, 0, 2 * kPi, 300)});
    out.push_back({"270 degree arc", arc_points(0, 0, 10, 0.3, 0.3 + 1.5 * kPi, 200)});

    std::vector<Point> rect;  // rounded rectangle, tilted, starting on a tangent point
    const double tilt = 0.35, w = 12, h = 7, r = 2;
    auto put = [&](double x, double y) {
        return Point{x * std::cos(tilt) - y * std::sin(tilt), x * std::sin(tilt) + y * std::cos(tilt)};
    };
    auto line = [&](Point a, Point b, int n) {
        std::vector<Point> v;
        for (int i = 0; i < n; ++i) v.push_back({a.x + (b.x - a.x) * i / (n - 1), a.y + (b.y - a.y) * i / (n - 1)});
        return v;
    };
    auto corner = [&](double cx, double cy, double t0) {
        std::vector<Point> v;
        for (const Point& q : arc_points(cx, cy, r, t0, t0 + kPi / 2, 25)) v.push_back(put(q.x, q.y));
        return v;
    };
    append(rect, line(put(-w / 2 + r, -h / 2), put(w / 2 - r, -h / 2), 60));
    append(rect, corner(w / 2 - r, -h / 2 + r, -kPi / 2));
    append(rect, line(put(w / 2, -h / 2 + r), put(w / 2, h / 2 - r), 40));
    append(rect, corner(w / 2 - r, h / 2 - r, 0));
    append(rect, line(put(w / 2 - r, h / 2), put(-w / 2 + r, h / 2), 60));
    append(rect, corner(-w / 2 + r, h / 2 - r, kPi / 2));
    append(rect, line(put(-w / 2, h / 2 - r), put(-w / 2, -h / 2 + r), 40));
    append(rect, corner(-w / 2 + r, -h / 2 + r, kPi));
    out.push_back({"rounded rectangle", rect});

    std::vector<Point> vertical;  // exactly vertical and horizontal runs with sharp corners
    append(vertical, line({5, 0}, {5, 8}, 30));
    append(vertical, line({5, 8}, {0, 8}, 20));
    append(vertical, arc_points(0, 4, 4, kPi / 2, 3 * kPi / 2, 40));
    out.push_back({"vertical runs and corners", vertical});

    std::vector<Point> cam;  // polar cam r(t) = 40 + 8 (1 - cos t) / 2 on the rise side, far from the origin
    for (int i = 0; i < 360; ++i) {
        double t = 2 * kPi * i / 360;
        double rr = 150 + 40 + (t < kPi ? 4 * (1 - std::cos(2 * t)) : 0.0);
        cam.push_back({1000 + rr * std::cos(t), -500 + rr * std::sin(t)});
    }
    cam.push_back(cam.front());
    out.push_back({"harmonic cam", cam});

    for (double sigma : {1e-5, 1e-4, 5e-4}) {
        std::vector<Point> noisy = arc_points(0, 0, 5, 0, 2.5, 150);
        append(noisy, line({5 * std::cos(2.5), 5 * std::sin(2.5)}, {-8, 6}, 60));
        for (Point& q : noisy) {
            q.x += sigma * gauss(rng);
            q.y += sigma * gauss(rng);
        }
        out.push_back({"noisy " + std::to_string(sigma), noisy});
    }

    std::vector<Point> walk{{0, 0}};  // a random polyline: mostly failed starts and short arcs
    for (int i = 0; i < 120; ++i)
        walk.push_back({walk.back().x + 0.3 + 0.1 * gauss(rng), walk.back().y + 0.2 * gauss(rng)});
    out.push_back({"random walk", walk});

    std::vector<Point> dup = arc_points(0, 0, 3, 0, 2 * kPi, 80);  // duplicate rows inside
    dup.insert(dup.begin() + 40, dup[40]);
    dup.insert(dup.begin() + 60, dup[60]);
    out.push_back({"duplicate rows", dup});
    return out;
}

}  // namespace

TEST(ArcScan, TakesTheSameDecisionsAsThePlainScan) {
    for (const auto& [name, pts] : paths()) {
        PointSpan span = camcore::span_of(pts);
        for (double max_error : {1e-4, 1e-3, 1e-2, 1e-9, 0.0, -1e-4}) {
            ArcScan plain = plain_scan(span, max_error);
            // With the screens for noisy rows where the scan chooses them, and everywhere.
            for (std::size_t thorough : {camcore::kThoroughRows, std::size_t{0}})
                expect_same(camcore::scan_arcs(span, max_error, thorough), plain,
                            name + " at " + std::to_string(max_error) + ", thorough after " + std::to_string(thorough));
        }
    }
}

TEST(ArcScan, DenseNoisyPathsTakeTheSameDecisions) {
    // Dense rows (0.016 apart) with normal noise of about the bound: the certificates prune
    // little there and the decisions fall to the mean, so the least-squares screens carry the
    // work. Radial noise on arcs near and far from the origin, vertical noise on a line, and a
    // noisy cam flank; the noise runs from half to twice the bound (to four times for the line,
    // whose bound is three times it).
    const double T = 1e-3, step = 2 * kPi / 20000;
    std::mt19937 rng(11);
    std::normal_distribution<double> gauss(0.0, 1.0);
    auto radial = [&](double cx, double cy, double r, int n, double sigma) {
        std::vector<Point> v;
        for (int i = 0; i < n; ++i) {
            double t = 0.4 + i * step, rr = r + sigma * gauss(rng);
            v.push_back({cx + rr * std::cos(t), cy + rr * std::sin(t)});
        }
        return v;
    };
    struct Case {
        std::string name;
        std::vector<Point> pts;
    };
    std::vector<Case> cases;
    for (double k : {0.5, 1.0, 2.0}) {
        cases.push_back({"arc about the origin, noise x" + std::to_string(k), radial(0, 0, 50, 700, k * T)});
        cases.push_back({"arc far from the origin, noise x" + std::to_string(k), radial(180, -60, 50, 700, k * T)});
    }
    for (double k : {1.0, 2.0, 4.0}) {
        std::vector<Point> line;
        for (int i = 0; i < 700; ++i) line.push_back({3 + 0.016 * i, -2 + 0.004 * i + k * T * gauss(rng)});
        cases.push_back({"line, noise x" + std::to_string(k), line});
    }
    std::vector<Point> flank;  // polar r(t) = 40 + 4 (1 - cos 2t), rising, noisy
    for (int i = 0; i < 700; ++i) {
        double t = 0.3 + i * 0.0004, rr = 40 + 4 * (1 - std::cos(2 * t)) + T * gauss(rng);
        flank.push_back({rr * std::cos(t), rr * std::sin(t)});
    }
    cases.push_back({"noisy cam flank", flank});
    for (const Case& c : cases) {
        PointSpan span = camcore::span_of(c.pts);
        ArcScan plain = plain_scan(span, T);
        for (std::size_t thorough : {camcore::kThoroughRows, std::size_t{0}})
            expect_same(camcore::scan_arcs(span, T, thorough), plain,
                        c.name + ", thorough after " + std::to_string(thorough));
    }
}

TEST(ArcScan, RandomPathsTakeTheSameDecisions) {
    // Random paths of 48 to 300 rows, where every screen, the fitted-residual one included, gets
    // to judge: a noisy arc, a chain of arcs and lines (with corners and noise in the second
    // kind), a cam flank with harmonics. Sizes from 0.01 to 1000, bounds from 1e-5 to 1e-2 of the
    // size, near the origin or far from it, noise from none to three times the bound.
    std::mt19937_64 rng(2024);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double noise_shares[] = {0.0, 0.1, 0.5, 1.0, 1.5, 2.0, 3.0};
    for (int k = 0; k < 240; ++k) {
        const double scale = std::pow(10.0, -2 + 5 * uniform(rng));
        const double T = scale * std::pow(10.0, -5 + 3 * uniform(rng));
        const double ox = uniform(rng) < 0.5 ? 0.0 : (uniform(rng) - 0.5) * 200 * scale;
        const double oy = uniform(rng) < 0.5 ? 0.0 : (uniform(rng) - 0.5) * 200 * scale;
        const int kind = k % 4;
        const double sigma = noise_shares[static_cast<std::size_t>(uniform(rng) * 7)] * T;
        const int n = 48 + static_cast<int>(uniform(rng) * 252);
        std::vector<Point> pts;
        if (kind == 0) {
            const double r = scale * std::pow(10.0, -1 + 3 * uniform(rng)), t0 = uniform(rng) * 2 * kPi;
            const double sweep = (uniform(rng) < 0.5 ? -1 : 1) * (0.05 + 6.2 * uniform(rng));
            for (int i = 0; i < n; ++i) {
                const double t = t0 + sweep * i / (n - 1), rr = r + sigma * gauss(rng);
                pts.push_back({ox + rr * std::cos(t), oy + rr * std::sin(t)});
            }
        } else if (kind < 3) {
            double x = ox, y = oy, heading = uniform(rng) * 2 * kPi;
            const double step = scale * std::pow(10.0, -3 + 2 * uniform(rng));
            while (static_cast<int>(pts.size()) < n) {
                const int rows = 5 + static_cast<int>(uniform(rng) * 120);
                const double curvature = uniform(rng) < 0.3 ? 0.0
                                                            : (uniform(rng) - 0.5) * 2 /
                                                                  (scale * std::pow(10.0, -1 + 2 * uniform(rng)));
                if (kind == 2 && uniform(rng) < 0.3) heading += (uniform(rng) - 0.5) * 2;
                for (int j = 0; j < rows && static_cast<int>(pts.size()) < n; ++j) {
                    const double jx = kind == 2 ? sigma * gauss(rng) : 0.0, jy = kind == 2 ? sigma * gauss(rng) : 0.0;
                    pts.push_back({x + jx, y + jy});
                    x += step * std::cos(heading);
                    y += step * std::sin(heading);
                    heading += curvature * step;
                }
            }
        } else {
            const double a1 = 0.2 * uniform(rng) * scale, a3 = 0.1 * uniform(rng) * scale;
            const double t0 = uniform(rng) * 2 * kPi, sweep = 0.2 + 6 * uniform(rng);
            for (int i = 0; i < n; ++i) {
                const double t = t0 + sweep * i / (n - 1);
                const double rr = scale + a1 * std::cos(t) + a3 * std::cos(3 * t) + sigma * gauss(rng);
                pts.push_back({ox + rr * std::cos(t), oy + rr * std::sin(t)});
            }
        }
        PointSpan span = camcore::span_of(pts);
        ArcScan plain = plain_scan(span, T);
        for (std::size_t thorough : {camcore::kThoroughRows, std::size_t{0}})
            expect_same(camcore::scan_arcs(span, T, thorough), plain,
                        "random path " + std::to_string(k) + ", thorough after " + std::to_string(thorough));
    }
}

TEST(ArcScan, NoArcTurnsFurtherThanTheLimit) {
    // A full circle and a 270-degree arc: both cut into arcs that each turn at most 170 degrees,
    // none of them described with a zero sweep.
    for (auto pts : {arc_points(0, 0, 10, 0, 2 * kPi, 361), arc_points(0, 0, 10, 0, 1.5 * kPi, 271)}) {
        ArcScan scan = camcore::scan_arcs(camcore::span_of(pts), 1e-4);
        ASSERT_GE(scan.arcs.size(), 2u);
        EXPECT_TRUE(scan.straight.empty());
        double total = 0;
        for (const auto& a : scan.arcs) {
            double sweep = a.end_angle - a.start_angle;
            EXPECT_GT(sweep, 0.0);
            EXPECT_LE(sweep, camcore::kMaxArcSweepDeg + 1e-9);
            total += sweep;
        }
        EXPECT_NEAR(total, static_cast<double>(pts.size() - 1), 1e-6);
        EXPECT_EQ(scan.arcs.back().last_row, pts.size() - 1);
    }
}

TEST(ArcScan, CarriesOnlyThePieceEndingOnTheLastRowButOne) {
    // Straight runs: along the X axis to row 11, out on a slope, back level, and down again to the
    // coordinates of row 11 on row N - 2. Only the entry built from row N - 2 moves to row N - 1;
    // the first keeps row 11, where the second begins.
    std::vector<Point> pts;
    for (int i = 0; i <= 11; ++i) pts.push_back({double(i), 0.0});
    for (int k = 1; k <= 10; ++k) pts.push_back({11.0 + 0.5 * k, 0.5 * k});
    for (int k = 1; k <= 10; ++k) pts.push_back({16.0 - k, 5.0});
    for (int k = 1; k <= 10; ++k) pts.push_back({6.0 + 0.5 * k, 5.0 - 0.5 * k});
    pts.push_back({30.0, -7.0});
    const std::size_t n = pts.size();
    ASSERT_EQ(pts[n - 2], pts[11]);
    ArcScan scan = camcore::scan_arcs(camcore::span_of(pts), 1e-6);
    EXPECT_TRUE(scan.arcs.empty());
    ASSERT_EQ(scan.straight.size(), 4u);
    const std::size_t ends[4][2] = {{0, 11}, {11, 21}, {21, 31}, {31, n - 1}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(scan.straight[k].first_row, ends[k][0]) << k;
        EXPECT_EQ(scan.straight[k].last_row, ends[k][1]) << k;
    }
}

TEST(ArcScan, StopsWhenInterrupted) {
    // Huge coordinates switch the shortcuts off: the exact scan is long enough to be polled.
    std::vector<Point> pts = arc_points(0, 0, 1e120, 0, 6, 3000);
    camcore::set_interrupt_poll([] { return true; });
    EXPECT_THROW(camcore::scan_arcs(camcore::span_of(pts), 1e-4), camcore::Interrupted);
    camcore::set_interrupt_poll(nullptr);
}

TEST(ArcScan, ChordStrayAndArcOverrunMeasureTheMovesWritten) {
    struct Case {
        std::vector<Point> rows;
        double stray;
    };
    const Case chords[] = {
        {{{0, 0}, {1, 0.5}, {2, 0}}, 0.5},  // off the chord's middle
        {{{0, 0}, {-1, 0}, {2, 0}}, 1.0},   // behind its start: from the start
        {{{0, 0}, {3, 4}, {0, 0}}, 5.0},    // a chord of no length: from its one point
        {{{0, 0}, {1, 0}}, 0.0},            // two rows: nothing between
        {{{0, 0}, {1, camtest::kNan}, {2, 0}}, camtest::kNan},
    };
    for (const Case& c : chords) {
        const double got = camcore::chord_stray(camcore::span_of(c.rows));
        if (std::isnan(c.stray))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_NEAR(got, c.stray, 1e-12);
    }
    // On the unit circle: rows within the short arc from the first row's direction to the last's
    // lie on it; a row past an end is measured from that end.
    const Point a{1, 0}, b{0, 1}, inside{std::sqrt(0.5), std::sqrt(0.5)}, past{0, -1};
    const std::vector<Point> on_arc{a, inside, b}, back{a, inside, past, b}, same_end{a, b, a};
    EXPECT_EQ(camcore::arc_overrun(camcore::span_of(on_arc), 0, 0, 1), 0.0);
    EXPECT_NEAR(camcore::arc_overrun(camcore::span_of(back), 0, 0, 1), std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(camcore::arc_overrun(camcore::span_of(same_end), 0, 0, 1), std::sqrt(2.0), 1e-12);
}

namespace {

// The largest distance of a piece's rows from the move written for it, over the scan's pieces:
// straight pieces (not bridges) from their chords, arcs radially and past their ends.
double worst_stray(const ArcScan& scan, PointSpan p, double bound) {
    double worst = 0;
    for (const auto& s : scan.straight) {
        const bool bridge = std::find(scan.failed_starts.begin(), scan.failed_starts.end(), s.first_row) !=
                            scan.failed_starts.end();
        if (!bridge)
            worst = std::max(worst, camcore::chord_stray(p.sub(s.first_row, s.last_row - s.first_row + 1)) / bound);
    }
    for (const auto& a : scan.arcs) {
        const PointSpan rows = p.sub(a.first_row, a.last_row - a.first_row + 1);
        worst = std::max(worst, camcore::arc_overrun(rows, a.xc, a.yc, a.radius) / bound);
        for (const Point& q : rows) worst = std::max(worst, camcore::radial_deviation(q, a.xc, a.yc, a.radius) / bound);
    }
    return worst;
}

}  // namespace

TEST(ArcScan, EveryPieceStaysWithinTwiceTheBoundOfTheRowsItStandsFor) {
    // A straight run tangent to an arc of radius 150 (a flat flank into the nose circle of a large
    // wheel's path): the least-squares line would run on past the tangent point, its chord cutting
    // across the arc. A closed circle of radius 10 at bounds up to ten times its radius: past about
    // 0.145 of it the least-squares line took half the circle, or the whole of it as one chord of
    // no length. Every piece stays within twice the bound of its rows.
    std::vector<Point> flank;
    for (int i = 0; i <= 200; ++i) flank.push_back({-60.0 + 0.3 * i, 150.0});
    for (const Point& q : arc_points(0, 0, 150, kPi / 2 - 0.002, kPi / 2 - 0.4, 200)) flank.push_back(q);
    const std::vector<Point> circle = arc_points(0, 0, 10, 0, 2 * kPi, 361);
    struct Case {
        const std::vector<Point>* rows;
        double bound;
    };
    std::vector<Case> cases{{&flank, 1e-4}, {&flank, 1e-3}};
    for (double share : {1e-5, 1e-3, 0.1, 0.145, 0.2, 0.5, 1.0, 10.0}) cases.push_back({&circle, 10 * share});
    for (const Case& c : cases) {
        const PointSpan span = camcore::span_of(*c.rows);
        const ArcScan scan = camcore::scan_arcs(span, c.bound);
        EXPECT_LE(worst_stray(scan, span, 2 * c.bound), 1.0 + 1e-9) << c.bound;
    }
    // The flank's straight run ends within a step of the tangent point (row 200), where the
    // arc's rows fall 2e-4 below the chord within 2.5 rows.
    const ArcScan scan = camcore::scan_arcs(camcore::span_of(flank), 1e-4);
    ASSERT_FALSE(scan.straight.empty());
    EXPECT_EQ(scan.straight.front().first_row, 0u);
    EXPECT_GE(scan.straight.front().last_row, 199u);
    EXPECT_LE(scan.straight.front().last_row, 203u);
}
