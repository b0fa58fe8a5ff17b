#include "camcore/arc_scan.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "arc_scan_detail.hpp"
#include "camcore/errors.hpp"
#include "camcore/fit.hpp"
#include "camcore/numeric.hpp"

// The scan takes, from each start, the longest candidate stretch that passes the exact line or
// circle test; how it stays fast without changing a decision is told in arc_scan_detail.hpp.

namespace camcore {

double travelled_sweep_deg(PointSpan pts, double xc, double yc) {
    if (pts.size < 2) return 0.0;
    std::vector<double> steps(pts.size - 1);
    const Point c{xc, yc};
    for (std::size_t i = 0; i + 1 < pts.size; ++i) steps[i] = turn_angle(pts[i] - c, pts[i + 1] - c);
    return to_degrees(pairwise_sum(steps.data(), steps.size()));
}

double chord_stray(PointSpan pts) {
    if (pts.size < 3) return 0.0;
    const Point &a = pts[0], &b = pts[pts.size - 1];
    const double vx = b.x - a.x, vy = b.y - a.y, len2 = vx * vx + vy * vy;
    double worst = 0.0;
    for (std::size_t i = 1; i + 1 < pts.size; ++i) {
        const double wx = pts[i].x - a.x, wy = pts[i].y - a.y;
        const double t = len2 > 0 ? (wx * vx + wy * vy) / len2 : 0.0;
        double d;
        if (t <= 0)
            d = std::sqrt(wx * wx + wy * wy);
        else if (t >= 1)
            d = std::sqrt((pts[i].x - b.x) * (pts[i].x - b.x) + (pts[i].y - b.y) * (pts[i].y - b.y));
        else
            d = std::abs(vx * wy - vy * wx) / std::sqrt(len2);
        if (!(d <= worst)) worst = d;  // NaN stays
        if (std::isnan(worst)) return worst;
    }
    return worst;
}

double arc_overrun(PointSpan pts, double xc, double yc, double r) {
    if (pts.size < 3) return 0.0;
    const double ax = pts[0].x - xc, ay = pts[0].y - yc;
    const double bx = pts[pts.size - 1].x - xc, by = pts[pts.size - 1].y - yc;
    const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    // The ends of the arc on the circle, and the way round it turns (no turn: no angle inside).
    const double ex0 = xc + r * ax / la, ey0 = yc + r * ay / la, ex1 = xc + r * bx / lb, ey1 = yc + r * by / lb;
    const double turn = ax * by - ay * bx;
    double worst = 0.0;
    for (std::size_t i = 1; i + 1 < pts.size; ++i) {
        const double ux = pts[i].x - xc, uy = pts[i].y - yc;
        const double from_start = ax * uy - ay * ux, to_end = ux * by - uy * bx;
        const bool within = (turn > 0 && from_start >= 0 && to_end >= 0) ||
                            (turn < 0 && from_start <= 0 && to_end <= 0);
        if (within) continue;
        const double d0 = std::sqrt((pts[i].x - ex0) * (pts[i].x - ex0) + (pts[i].y - ey0) * (pts[i].y - ey0));
        const double d1 = std::sqrt((pts[i].x - ex1) * (pts[i].x - ex1) + (pts[i].y - ey1) * (pts[i].y - ey1));
        if (std::isnan(d0) || std::isnan(d1)) return std::numeric_limits<double>::quiet_NaN();
        worst = std::max(worst, std::min(d0, d1));
    }
    return worst;
}

namespace arc_scan {

ScanContext::ScanContext(PointSpan pts, double max_error) : p(pts), N(pts.size), Tc(max_error), Tl(3.0 * max_error) {
    for (const Point& q : p) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            finite = false;
        else
            G = std::max({G, std::abs(q.x), std::abs(q.y)});
    }
    screens = finite && G > 1e-100 && G < 1e100;
    // Below normal numbers half a deviation can round to zero: no early exit there.
    lim_c = Tc >= 1e-300 ? 2 * Tc : kInf;
    lim_l = Tl >= 1e-300 ? 2 * Tl : kInf;
}

namespace {

// ---------------------------------------------------------------- the exact tests

// The two exact tests share one shape: fit the stretch, give up on the first row beyond the early
// exit (1) (the row that stopped the last test first, then the last row), compare the weighted
// error with the bound, and hold the move written for the stretch to its rows. The shapes differ
// in the fit, the deviation, the bound and the move.
struct LineTest {
    using Fit = LineFit;
    static constexpr std::size_t kFitWork = 4, kMoveWork = 2;  // per row, in count_work's units
    static Fit fit(PointSpan rows) { return fit_line(rows); }
    static double deviation(const Point& q, const Fit& f) { return vertical_deviation(q, f.m, f.c); }
    static std::size_t& hot(ScanContext& ctx) { return ctx.hot_line; }
    static double limit(const ScanContext& ctx) { return ctx.lim_l; }
    static double bound(const ScanContext& ctx) { return ctx.Tl; }
    // The move written for a straight run is the chord between its ends, not the fitted line: where
    // the stretch runs on past a tangent point into a curve, the chord cuts across the curve.
    static bool move_holds(PointSpan rows, const Fit&, const ScanContext& ctx) {
        return chord_stray(rows) <= 2 * ctx.Tc;
    }
};

struct CircleTest {
    using Fit = CircleFit;
    static constexpr std::size_t kFitWork = 6, kMoveWork = 6;
    static Fit fit(PointSpan rows) { return fit_circle(rows); }
    static double deviation(const Point& q, const Fit& f) { return radial_deviation(q, f.xc, f.yc, f.r); }
    static std::size_t& hot(ScanContext& ctx) { return ctx.hot_circle; }
    static double limit(const ScanContext& ctx) { return ctx.lim_c; }
    static double bound(const ScanContext& ctx) { return ctx.Tc; }
    // The move written is the short arc between the end rows, of a limited sweep: rows that run
    // back past its ends (a stretch that turns back on itself) are not on it.
    static bool move_holds(PointSpan rows, const Fit& f, const ScanContext& ctx) {
        if (!(std::abs(travelled_sweep_deg(rows, f.xc, f.yc)) <= kMaxArcSweepDeg)) return false;
        return arc_overrun(rows, f.xc, f.yc, f.r) <= 2 * ctx.Tc;
    }
};

// The exact test of rows s .. e - 1, its fit left in f; `dev` holds at least e - s values.
template <class Test>
bool exact_test(ScanContext& ctx, std::vector<double>& dev, std::size_t s, std::size_t e, typename Test::Fit& f) {
    const std::size_t n = e - s;
    const PointSpan rows = ctx.p.sub(s, n);
    const double limit = Test::limit(ctx);
    std::size_t& hot = Test::hot(ctx);
    ctx.count_work(Test::kFitWork * n);
    f = Test::fit(rows);
    if (hot != kNone && hot >= s && hot < e && !(Test::deviation(ctx.p[hot], f) <= limit)) return false;
    if (!(Test::deviation(ctx.p[e - 1], f) <= limit)) {
        hot = e - 1;
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        double d = Test::deviation(rows[i], f);
        if (!(d <= limit)) {
            hot = s + i;
            return false;
        }
        dev[i] = d;
    }
    if (!(weighted_error(mean_and_max(dev.data(), n), 0.5) <= Test::bound(ctx))) return false;
    ctx.count_work(Test::kMoveWork * n);
    return Test::move_holds(rows, f, ctx);
}

// ---------------------------------------------------------------- the scan

// The ends below which the certificates leave candidates to try, per test: a candidate from the
// start ending on row e - 1 is tried only for e below its test's cut.
struct Cuts {
    std::size_t line, circle;
};

// How much the candidates from one start have cost so far, and what that brought in. Clean paths
// settle within a few refits; (7) and (8) come in on long stretches and once the refits have cost
// that many rows. (8) waits for an exact refit from this start to fail: on clean paths the first
// candidate past (9) is nearly always the one taken, and (8)'s reference would cost a pass over
// the stretch for nothing.
struct Effort {
    std::size_t spent;  // rows refitted, or that a refit could have cost
    bool thorough = false, refit_failed = false;
};

// The piece taken from a start: a straight run or an arc over the rows from the start to `last`,
// or nothing.
struct Taken {
    enum class Kind { nothing, line, arc } kind = Kind::nothing;
    std::size_t last = 0;
    CircleFit circle{};
};

class Scanner {
public:
    Scanner(PointSpan pts, double max_error, std::size_t thorough_rows)
        : ctx_(pts, max_error), thorough_rows_(thorough_rows), lines_(ctx_), circles_(ctx_), dev_(ctx_.N) {}

    ArcScan run();

private:
    void scan_pieces(ArcScan& out);
    Taken longest_from(std::size_t s);
    Cuts certified_cuts(std::size_t s) const;
    void go_thorough(std::size_t s, std::size_t e, Cuts& cuts, Effort& effort);
    bool line_taken(std::size_t s, std::size_t e, const Cuts& cuts, Effort& effort);
    bool arc_taken(std::size_t s, std::size_t e, const Cuts& cuts, Effort& effort, CircleFit& f);
    ArcPiece arc_piece(std::size_t s, std::size_t last, const CircleFit& f) const;

    ScanContext ctx_;
    std::size_t thorough_rows_;
    LineScreens lines_;
    CircleScreens circles_;
    std::vector<double> dev_;
};

ArcScan Scanner::run() {
    ArcScan out;
    if (ctx_.N < 3) return out;
    if (ctx_.finite && !(ctx_.Tc >= 0.0)) {
        // A negative (or NaN) bound: no error is ever at or below it.
        for (std::size_t s = 0; s + 2 < ctx_.N; ++s) out.failed_starts.push_back(s);
    } else {
        scan_pieces(out);
    }
    const auto& failed = out.failed_starts;
    for (std::size_t i = 0; i < failed.size();) {
        std::size_t j = i;
        while (j + 1 < failed.size() && failed[j + 1] == failed[j] + 1) ++j;
        out.straight.push_back(StraightPiece{failed[i], failed[j] + 1});
        i = j + 1;
    }
    // A piece ending on the last row but one is carried to the last row (a closed path repeats
    // its first row there). Only the entry built from that row index moves: another row with
    // the same coordinates must keep its place in the chain.
    for (StraightPiece& piece : out.straight)
        if (piece.last_row == ctx_.N - 2) piece.last_row = ctx_.N - 1;
    return out;
}

// Every start in turn: the straight runs and arcs taken in path order, and the failed starts.
void Scanner::scan_pieces(ArcScan& out) {
    std::size_t s = 0;
    while (s + 2 < ctx_.N) {
        const Taken taken = longest_from(s);
        switch (taken.kind) {
            case Taken::Kind::nothing:
                out.failed_starts.push_back(s);
                ++s;
                continue;
            case Taken::Kind::line: out.straight.push_back(StraightPiece{s, taken.last}); break;
            case Taken::Kind::arc: out.arcs.push_back(arc_piece(s, taken.last, taken.circle)); break;
        }
        s = taken.last;
    }
}

// The candidates from s, longest first: the first that passes its exact test is taken.
Taken Scanner::longest_from(std::size_t s) {
    Cuts cuts = certified_cuts(s);
    circles_.new_start();
    const std::size_t top = std::min(ctx_.N, std::max(cuts.line, cuts.circle) - 1);
    Effort effort{top - s};
    for (std::size_t e = top; e >= s + 3; --e) {
        ctx_.count_work(16);
        if (!effort.thorough && ctx_.screens && effort.spent >= thorough_rows_) go_thorough(s, e, cuts, effort);
        if (line_taken(s, e, cuts, effort)) return Taken{Taken::Kind::line, e - 1};
        CircleFit f;
        if (arc_taken(s, e, cuts, effort, f)) return Taken{Taken::Kind::arc, e - 1, f};
    }
    return Taken{};
}

Cuts Scanner::certified_cuts(std::size_t s) const {
    if (!ctx_.screens) return Cuts{ctx_.N + 1, ctx_.N + 1};
    const std::size_t line = line_cut(ctx_, s);
    return Cuts{line, circle_cut(ctx_, s)};
}

// The alternation certificates (7) come in once, below the candidate ending on row e - 1.
void Scanner::go_thorough(std::size_t s, std::size_t e, Cuts& cuts, Effort& effort) {
    effort.thorough = true;
    cuts.line = std::min(cuts.line, line_alternation_cut(ctx_, s, std::min(cuts.line, e + 1)));
    cuts.circle = std::min(cuts.circle, circle_alternation_cut(ctx_, s, std::min(cuts.circle, e + 1)));
}

bool Scanner::line_taken(std::size_t s, std::size_t e, const Cuts& cuts, Effort& effort) {
    const std::size_t n = e - s;
    if (n < kMinLineRows || e >= cuts.line) return false;
    if (ctx_.screens && (lines_.rejects(s, e) || (effort.thorough && lines_.lsq_rejects(s, e)))) return false;
    effort.spent += n;
    LineFit f;
    return exact_test<LineTest>(ctx_, dev_, s, e, f);
}

bool Scanner::arc_taken(std::size_t s, std::size_t e, const Cuts& cuts, Effort& effort, CircleFit& f) {
    if (e >= cuts.circle || (ctx_.screens && circles_.rejects(s, e))) return false;
    effort.spent += e - s;
    if (ctx_.screens &&
        (circles_.fit_rejects(s, e) || (effort.thorough && effort.refit_failed && circles_.lsq_rejects(s, e))))
        return false;
    effort.refit_failed = true;  // unless taken just below
    return exact_test<CircleTest>(ctx_, dev_, s, e, f);
}

ArcPiece Scanner::arc_piece(std::size_t s, std::size_t last, const CircleFit& f) const {
    const Point &a = ctx_.p[s], &b = ctx_.p[last];
    double start = to_degrees(std::atan2(a.y - f.yc, a.x - f.xc));
    double end = to_degrees(std::atan2(b.y - f.yc, b.x - f.xc));
    auto [sa, ea] = optimize_angles(start, end);
    return ArcPiece{s, last, f.xc, f.yc, f.r, sa, ea};
}

}  // namespace

}  // namespace arc_scan

ArcScan scan_arcs(PointSpan points, double max_error, std::size_t thorough_rows) {
    return arc_scan::Scanner(points, max_error, thorough_rows).run();
}

}  // namespace camcore
