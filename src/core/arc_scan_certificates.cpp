// The arc scan's certificates, (6) and (7) of arc_scan_detail.hpp: rows of a start's stretch that
// no line (circle) comes near, so that every candidate holding them fails that test.
#include <algorithm>
#include <cmath>

#include "arc_scan_detail.hpp"
#include "camcore/fit.hpp"

namespace camcore::arc_scan {

namespace {

// ---------------------------------------------------------------- certificates, (6)

// Five rows spread over s .. s + l - 1.
struct FiveRows {
    std::size_t q[5];
    FiveRows(std::size_t s, std::size_t l) : q{s, s + (l - 1) / 4, s + (l - 1) / 2, s + 3 * (l - 1) / 4, s + l - 1} {}
};

bool line_certified(const ScanContext& ctx, std::size_t s, std::size_t l) {
    const FiveRows five(s, l);
    const Point* rows[5];
    for (int i = 0; i < 5; ++i) rows[i] = &ctx.p[five.q[i]];
    double E = line_reach(rows, 5, ctx.Tl);
    static const int triples[6][3] = {{0, 2, 4}, {0, 1, 4}, {0, 3, 4}, {0, 1, 2}, {2, 3, 4}, {1, 2, 3}};
    for (const auto& t : triples)
        if (line_gap(*rows[t[0]], *rows[t[1]], *rows[t[2]]) > E) return true;
    for (int i = 1; i < 5; ++i)
        if (same_x_apart(*rows[0], *rows[i], ctx.Tl)) return true;
    return false;
}

bool circle_certified(const ScanContext& ctx, std::size_t s, std::size_t l) {
    if (l < 5) return false;
    const FiveRows five(s, l);
    const std::size_t (&q)[5] = five.q;
    static const int triangles[3][3] = {{0, 2, 4}, {0, 1, 3}, {1, 2, 4}};
    for (const auto& t : triangles) {
        const Point &a = ctx.p[q[t[0]]], &b = ctx.p[q[t[1]]], &c = ctx.p[q[t[2]]];
        Reach reach;
        if (!triangle_reach(a, b, c, ctx.Tc, reach)) continue;
        for (int h = 0; h < 5; ++h) {
            if (h == t[0] || h == t[1] || h == t[2]) continue;
            if (circle_excluded(a, b, c, ctx.p[q[h]], reach)) return true;
        }
    }
    return false;
}

// Smallest end found from which on every candidate from s fails the certified test; N + 1 when
// none was found. Lengths double until one is certified, then halve back.
template <class Cert>
std::size_t cut(const ScanContext& ctx, std::size_t s, Cert cert) {
    const std::size_t avail = ctx.N - s;
    std::size_t below = 2, l = std::min<std::size_t>(8, avail);
    for (;;) {
        if (cert(ctx, s, l)) break;
        if (l == avail) return ctx.N + 1;
        below = l;
        l = std::min(2 * l, avail);
    }
    while (l - below > 1) {
        std::size_t m = below + (l - below) / 2;
        if (cert(ctx, s, m))
            l = m;
        else
            below = m;
    }
    return s + l;
}

// ---------------------------------------------------------------- alternation certificates, (7)

// The earliest prefix end e <= s + l at which K rows of s .. e - 1, in order, have residuals
// (about a reference) of alternating sign, each at least `floor` in magnitude and together
// passing `test`; kNone when there is none. The rows kept are, for each prefix, those that
// maximise the smallest magnitude, for both sign patterns.
template <int K, class Residual, class Test>
std::size_t alternation(PointSpan p, std::size_t s, std::size_t l, double floor, Residual residual, Test test) {
    struct Chain {
        double value[K];
        std::size_t rows[K][K];
    };
    Chain chains[2];
    for (Chain& c : chains)
        for (int k = 0; k < K; ++k) c.value[k] = -kInf;
    for (std::size_t i = s; i < s + l; ++i) {
        const double r = residual(p[i]);
        for (int pattern = 0; pattern < 2; ++pattern) {
            Chain& c = chains[pattern];
            bool full = false;
            for (int k = K - 1; k >= 0; --k) {
                const double v = ((k + pattern) % 2 == 0) ? r : -r;
                double cand = v;
                if (k > 0) {
                    if (c.value[k - 1] == -kInf) continue;
                    cand = std::min(c.value[k - 1], v);
                }
                if (!(cand > c.value[k])) continue;
                c.value[k] = cand;
                for (int j = 0; j < k; ++j) c.rows[k][j] = c.rows[k - 1][j];
                c.rows[k][k] = i;
                if (k == K - 1) full = true;
            }
            if (full && c.value[K - 1] >= floor && test(c.rows[K - 1])) return i + 1;
        }
    }
    return kNone;
}

// The line's side of (7): the reference is the least-squares line of the prefix, and three rows
// that alternate about it are judged by (3).
struct LineAlternation {
    static constexpr int K = 3;
    static constexpr std::size_t kWork = 8;  // per row, in count_work's units
    using Fit = LineFit;
    static Fit fit(PointSpan rows) { return fit_line(rows); }
    static bool usable(const Fit& f) { return std::isfinite(f.m) && std::isfinite(f.c); }
    static double residual(const Point& q, const Fit& f) { return q.y - (f.m * q.x + f.c); }
    static double bound(const ScanContext& ctx) { return ctx.Tl; }
    static bool excluded(const ScanContext& ctx, const std::size_t* rows) {
        const Point* r3[3] = {&ctx.p[rows[0]], &ctx.p[rows[1]], &ctx.p[rows[2]]};
        return line_gap(*r3[0], *r3[1], *r3[2]) > line_reach(r3, 3, ctx.Tl);
    }
};

// The circle's side of (7): the reference is the least-squares circle of the prefix, and four rows
// that alternate about it are judged by (4).
struct CircleAlternation {
    static constexpr int K = 4;
    static constexpr std::size_t kWork = 10;
    using Fit = CircleFit;
    static Fit fit(PointSpan rows) { return fit_circle(rows); }
    static bool usable(const Fit& f) { return std::isfinite(f.xc) && std::isfinite(f.yc) && std::isfinite(f.r); }
    static double residual(const Point& q, const Fit& f) { return hyp(q.x - f.xc, q.y - f.yc) - f.r; }
    static double bound(const ScanContext& ctx) { return ctx.Tc; }
    static bool excluded(const ScanContext& ctx, const std::size_t* rows) {
        // Pin the circle down with the widest triangle, judge the remaining row.
        static const int triangles[2][4] = {{0, 1, 3, 2}, {0, 2, 3, 1}};
        for (const auto& t : triangles) {
            const Point &a = ctx.p[rows[t[0]]], &b = ctx.p[rows[t[1]]], &c = ctx.p[rows[t[2]]];
            Reach reach;
            if (triangle_reach(a, b, c, ctx.Tc, reach) && circle_excluded(a, b, c, ctx.p[rows[t[3]]], reach))
                return true;
        }
        return false;
    }
};

// How far (7) looks from s: an eighth of the stretch up to `limit`, at least kAlternationRows.
std::size_t alternation_rows(const ScanContext& ctx, std::size_t s, std::size_t limit) {
    const std::size_t avail = std::min(ctx.N, limit) - s;
    return std::min(avail, std::max<std::size_t>(kAlternationRows, avail / 8));
}

// Prefixes of 16 rows and more, doubling until one is certified or the rows to look at end.
template <class Shape>
std::size_t alternation_cut(ScanContext& ctx, std::size_t s, std::size_t limit) {
    const std::size_t avail = alternation_rows(ctx, s, limit);
    if (avail < static_cast<std::size_t>(Shape::K)) return ctx.N + 1;
    for (std::size_t l = std::min<std::size_t>(16, avail);; l = std::min(2 * l, avail)) {
        ctx.count_work(Shape::kWork * l);
        const typename Shape::Fit ref = Shape::fit(ctx.p.sub(s, l));
        if (Shape::usable(ref)) {
            auto residual = [&ref](const Point& q) { return Shape::residual(q, ref); };
            auto test = [&ctx](const std::size_t* rows) { return Shape::excluded(ctx, rows); };
            std::size_t e = alternation<Shape::K>(ctx.p, s, l, 2 * Shape::bound(ctx), residual, test);
            if (e != kNone) return e;
        }
        if (l == avail) return ctx.N + 1;
    }
}

}  // namespace

std::size_t line_cut(const ScanContext& ctx, std::size_t s) {
    return cut(ctx, s, [](const ScanContext& c, std::size_t a, std::size_t l) { return line_certified(c, a, l); });
}

std::size_t circle_cut(const ScanContext& ctx, std::size_t s) {
    return cut(ctx, s, [](const ScanContext& c, std::size_t a, std::size_t l) { return circle_certified(c, a, l); });
}

std::size_t line_alternation_cut(ScanContext& ctx, std::size_t s, std::size_t limit) {
    return alternation_cut<LineAlternation>(ctx, s, limit);
}

std::size_t circle_alternation_cut(ScanContext& ctx, std::size_t s, std::size_t limit) {
    return alternation_cut<CircleAlternation>(ctx, s, limit);
}

}  // namespace camcore::arc_scan
