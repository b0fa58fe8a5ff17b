// The arc scan's parts (camcore/arc_scan.hpp is what the rest of the core sees), shared by its
// units:
//   arc_scan.cpp               the scan from each start, longest candidate first, and the exact tests
//   arc_scan_lines.cpp         the line's screens, (3) and (8)
//   arc_scan_circles.cpp       the circle's screens, (4), (5) and (8)
//   arc_scan_residuals.cpp     the circle's fitted-residual screen, (9)
//   arc_scan_certificates.cpp  the certificates, (6) and (7)
//   arc_scan_fit_track.cpp     the least-squares fits of every prefix of a stretch, (8) and (9)
//   arc_scan_bounds.hpp        the judgments (3) and (4) on a few rows
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "arc_scan_bounds.hpp"
#include "camcore/errors.hpp"
#include "camcore/geometry.hpp"

// How the scan stays fast without changing a decision
// ====================================================
//
// The result is defined by refitting every candidate stretch from scratch, longest first: from
// start s the candidates end at e = N, N - 1, ..., s + 3 (rows s .. e - 1), and the first one
// whose test passes is taken. Here a candidate is still accepted only by that exact test (the
// fit_line / fit_circle and deviation code the host's operations use, on the same rows); the
// shortcuts only ever reject, and only where the exact test must reject too.
//
// The line test ends with the chord test (every row within 2 * max_error of the chord between the
// stretch's end rows: the move written, held to the bound an arc's rows keep from its circle) and
// the circle test with the overrun test (no row more than 2 * max_error beyond the ends of the
// short arc between the end rows); they only ever reject a stretch the rest of the test accepts,
// so the screens below, which look at the rest, stay sound.
//
// T is the bound (max_error for the circle, 3 * max_error for the line); u = 2^-53.
//
// (1) The error is fl(0.5 mean + 0.5 max) with mean >= 0, so in floating point too it is at least
//     half the largest deviation: one computed deviation above 2T rejects. The exact test exits
//     there, looking first at the row that rejected the previous candidate and at the last row,
//     where an overshooting stretch departs. (Off for T below 1e-300, where halving can round.)
//
// (2) A computed deviation differs from the true distance of its row from the line or circle the
//     fit returned by rounding only: below u (|y| + 3|m x| + 2|c|) for the line, below
//     4u (|P - centre| + deviation) for the circle. So an accepted stretch has every row truly
//     within E = 2T + rounding of that line or circle, whatever the fit was. The screens rely on
//     this alone, never on how the fit was found.
//
// (3) Line screen. For rows a, b, c and lambda = (xb - xc, xc - xa, xa - xb) every line's
//     deviations satisfy sum(lambda e) = sum(lambda y): some row deviates by at least
//     |sum(lambda y)| / sum|lambda|; above E no line passes. The rounding term needs |m| and |c|,
//     which E itself bounds at the two rows furthest apart in x (line_reach solves for it). Rows
//     with equal x get the same computed line value, so y values more than 4T apart there reject
//     with no bound on the slope at all (vertical runs).
//
// (4) Circle screen. For four rows the incircle determinant D equals sum(rho_i C_i) for every
//     centre c and radius R, with rho_i = |P_i - c|^2 - R^2 and C_i the cofactors (twice the
//     areas of the other three rows). Within E, |rho_i| <= E (2R + E), so
//     |D| > E (2 R_up + E) sum|C_i| leaves no circle of radius up to R_up. R_up comes from three
//     rows: from any reference point c_ref, 2 (P_1 - P_j) . (c - c_ref) = r_1^2 - r_j^2 +- 4RE
//     (r_i = |P_i - c_ref|) pins the centre to a disc of radius delta about c_ref, and R to at
//     most r_1 + delta + E (circle_reach). The rounding term is allowed 1e-10 of the rows' size:
//     a circle within E of three rows whose chords differ in direction by more than 1e-4 rad has
//     a radius below about 1e4 times their spread, where rounding stays far inside that. Only a
//     circle beyond about 1e5 times the spread could slip through on its own rounding, and no
//     least-squares fit of rows bending that much lies there. Flatter triangles are not judged.
//
// (5) Sweep screen. With the centre pinned to a disc of radius delta'' about a point c_w that no
//     segment of the stretch comes near, the sweep about the centre differs from the sweep about
//     c_w (prefix sums of the same signed steps, kept per start) by at most the angles the disc
//     subtends at the first and the last row. Beyond 170 degrees plus those angles and the
//     rounding of the sums (16u per step and the summation error), the exact sweep exceeds 170.
//
// (6) Certificates. (3) and (4) applied to five rows spread over rows s .. s + l - 1 show that no
//     line (circle) comes within E of them; every candidate containing those rows, every
//     e >= s + l, fails that test. A galloping search finds such an l per test and start, so the
//     long candidates cost nothing and only the stretch below the larger cut is walked.
//
// (7) Alternation certificates. The rows of (6) stand at fixed places; on noisy rows they seldom
//     show a misfit. So, for s .. s + l - 1, the residuals of all rows about a reference (the
//     least-squares circle or line of those rows; any reference serves) are walked once, keeping
//     for every prefix the four (three) rows, in order, whose residuals alternate in sign with the
//     largest smallest magnitude; (4) ((3)) then judges them. Where the signs alternate as the
//     cofactors do, |D| is at least that smallest residual times sum|C_i|, so a stretch that every
//     circle misses by more than E shows it on such rows. As in (6), rows that no circle (line)
//     comes within E of exclude every candidate holding them: the first prefix they appear in is
//     the cut. Prefixes double until one is certified, up to an eighth of the stretch (at least
//     256 rows): noise shows within a few doublings, while on a clean stretch nothing alternates
//     and the doubling would refit the whole stretch twice over for nothing.
//
// (8) Least-squares screens. On rows with noise of about T most candidates fail on the mean: every
//     row within 2T of the fit, the weighted error above T. Nothing in (1) .. (7) sees that, so
//     here the screens use how the fit is found. fit_circle and fit_line are Householder least
//     squares, backward stable: the computed solution is the exact one for columns and right side
//     changed by at most g = c K n u relatively, column by column (c is a small constant in the
//     analyses; 16 is used), and the 3 x 3 SVD adds 64 u |R| normwise. By the perturbation
//     bound of least squares, kappa eps / (1 - kappa eps) (2 |x| + (kappa + 1) |r| / |A|), taken
//     on the design with unit columns (column-by-column errors do not change with the scaling),
//     each parameter of the exact fit lies within a computed distance of the true solution.
//     A Givens factorisation of the rows about row s, extended one row at a time, gives every
//     candidate's fit in O(1), and the same bound for it. Together: the exact fit's circle lies
//     within gap_c (centre) and gap_r (radius) of the fast one, the line within a per-parameter
//     gap. Against a reference circle C0 whose deviations from the rows are kept as prefix sums
//     and prefix maxima, each row's exact deviation is at least its deviation from C0 less delta:
//     the first-order move u . (c0 - c) - (R - R0) bounded over the rows' angles about c0, the
//     second-order term, both gaps and the rounding. 0.5 (mean - delta) + 0.5 (max - delta), less
//     the rounding of the sums, is then a lower bound on the error the exact test computes:
//     above T, the candidate is rejected. The reference is redrawn (O(n)) when the fits drift from
//     it, at most once per 1/32 of its length. The backward-error constant is the one assumption
//     here beyond (2), and the screen only ever rejects; accepted candidates are refitted exactly.
//
// (9) Fitted-residual screen. On clean paths a long stretch that overshoots fails by a few rows
//     far outside; (8) waits for the thorough phase and measures against a reference circle. Here
//     the tracked factorisation of (8) gives the fast fit's algebraic circle
//     |P - O|^2 - 2 p . (P - O) - k = 0 (O = row s) in O(1) per candidate, and the same
//     backward-error bounds show how far each row's algebraic residual under the exact fit's
//     circle lies from the fast one's: its leverage times a bound B, plus the rounding of the
//     exact radius. Were the candidate accepted, every row would lie within E of the exact circle
//     (2), so its deviation would be at least its algebraic residual over 2 r + E. Some rows (the
//     one that rejected last, the ends, the largest residual of a reference fit) bound the largest
//     deviation from below, and the signs of the reference fit's residuals bound their sum: one
//     row beyond 2T contradicts the acceptance, a weighted bound above T rejects. The exact centre
//     lies within a bound of the fast one, which (5) turns into bounds on the sweep. Stretches
//     under 48 rows, where an exact refit costs little, go straight to the exact test.
//
// A negative or NaN bound accepts nothing. Non-finite values and coordinates beyond 1e100 or
// below 1e-100 get the exact test on every candidate. The differential tests compare this scan
// with a plain one that refits every candidate.

namespace camcore::arc_scan {

constexpr std::size_t kMinLineRows = 11;
constexpr std::size_t kFitScreenRows = 48;     // shorter stretches go straight to the exact test
constexpr std::size_t kAlternationRows = 256;  // (7) looks at least this far

// What every part of the scan shares: the rows and the bounds, the rows that made the last exact
// test of each kind fail (looked at first next time), and the count of work that paces the polls
// for interruption.
struct ScanContext {
    ScanContext(PointSpan pts, double max_error);

    PointSpan p;
    std::size_t N;
    double Tc, Tl;        // the circle's bound and the line's
    double lim_c, lim_l;  // (1): one computed deviation above these rejects
    double G = 0;         // the largest magnitude of a coordinate
    bool finite = true;   // every coordinate finite
    bool screens = true;  // the shortcuts apply: finite coordinates of a moderate size
    std::size_t hot_line = kNone, hot_circle = kNone;
    std::size_t work = 0;

    void count_work(std::size_t amount) {
        work += amount;
        if (work >= (1u << 16)) {
            work = 0;
            poll_interrupt();
        }
    }
};

// ---------------------------------------------------------------- least-squares fits, (8)

// Least-squares fits of the rows s .. s + n - 1 for every n at once: rows are added one by one to
// a Givens QR factorisation of the design written about row s, and its state after each row is
// kept. K = 3: the circle x^2 + y^2 = 2 a x + 2 b y + k; K = 2: the line y = m x + c.
// (Instantiated for both in arc_scan_fit_track.cpp.)
template <int K>
class FitTrack {
public:
    // Parameters of the fit of the first n rows, and bounds, parameter by parameter, on how far
    // the exact fit (Householder QR of the rows as given) and this one each lie from the true
    // least-squares solution.
    struct Solution {
        double x[K];          // about the origin row
        double x_abs[K];      // about (0, 0)
        double err_exact[K];  // |exact fit - true solution|, parameters about (0, 0)
        double err_fast[K];   // |x - true solution|, parameters about the origin row
    };

    // The factorisation after n rows, as computed: R, the first K entries of Q^T b, the squared
    // norm of the rest (the residual's), and the squared norms of b itself and of the right side
    // written about (0, 0).
    struct State {
        double R[K][K];
        double z[K];
        double rr;
        double bb;
        double ba;
    };

    // Tracks the rows s .. e - 1 of p, unless it tracks them already.
    void ensure(ScanContext& ctx, std::size_t s, std::size_t e) {
        if (start_ != s || e > end_) {
            ctx.count_work(kBuildWork * (e - s));
            build(ctx.p, s, e);
            start_ = s;
            end_ = e;
        }
    }

    double x0() const { return x0_; }
    double y0() const { return y0_; }
    const State& state(std::size_t n) const { return states_[n]; }

    // False when the fit of n rows is too ill-conditioned to be bounded.
    bool solve(std::size_t n, Solution& out) const;

private:
    static constexpr std::size_t kBuildWork = K == 3 ? 16 : 8;  // per row, in count_work's units

    void build(PointSpan p, std::size_t s, std::size_t e_max);
    void design(const Point& q, double* a, double& beta) const;
    void to_absolute(const double* x, double* xa) const;
    void transform(double (&M)[K][K], double (&Mi)[K][K]) const;
    static bool perturbation(const double (&F)[K][K], const double (&Fi)[K][K], const double* x, double r,
                             std::size_t n, bool cutoff, double* err);

    std::size_t start_ = kNone, end_ = 0;  // the rows tracked: start_ .. end_ - 1
    double x0_ = 0, y0_ = 0;
    std::vector<State> states_;
};

extern template class FitTrack<2>;
extern template class FitTrack<3>;

// A reference line or circle of (8) for rows start .. end - 1: the deviations of those rows from
// it, and their positions along it, as prefix sums, maxima and bounds.
struct Reference {
    std::size_t start = kNone, end = 0;  // rows start .. end - 1
    double a = 0, b = 0, c = 0;          // circle centre and radius, or line slope and offset
    std::vector<double> sum, max;        // prefix sums and maxima of the deviations
    std::vector<double> lo, hi;          // prefix bounds of the rows' positions along it

    template <class Dev, class Pos>
    void build(ScanContext& ctx, std::size_t s, std::size_t e, Dev dev, Pos pos) {
        const std::size_t n = e - s;
        ctx.count_work(4 * n);
        start = s;
        end = e;
        sum.assign(n + 1, 0.0);
        max.assign(n + 1, 0.0);
        lo.assign(n + 1, kInf);
        hi.assign(n + 1, -kInf);
        for (std::size_t i = 0; i < n; ++i) {
            const double d = dev(ctx.p[s + i]), at = pos(ctx.p[s + i]);
            sum[i + 1] = sum[i] + d;
            max[i + 1] = std::max(max[i], d);
            lo[i + 1] = std::min(lo[i], at);
            hi[i + 1] = std::max(hi[i], at);
        }
    }

    // Lower bound on the weighted error the exact test computes for the first n rows, when no
    // exact deviation lies more than delta below this reference's.
    double weighted_floor(std::size_t n, double delta) const {
        const double nu = 1.01 * static_cast<double>(n + 2) * kU;
        const double mean = sum[n] / (static_cast<double>(n) * (1 + nu)) * (1 - kU);
        return (0.5 * (mean - delta) * (1 - nu) + 0.5 * (max[n] - delta)) * (1 - 4 * kU);
    }

    // Whether the fits have drifted from this reference far enough, by `drift` against the bound
    // T, for the rows s .. e - 1 to be measured against a new one: at most once per 1/32 of its
    // length, so the redrawing costs a bounded multiple of the stretch.
    bool redraw(double drift, double T, std::size_t s, std::size_t e) const {
        return drift > T / 16 && 32 * (end - e) >= end - s;
    }
};

// The reference circle of (9) for rows start .. end - 1: its algebraic residuals as prefix sums.
struct ResidualReference {
    std::size_t start = kNone, end = 0;  // rows start .. end - 1
    double p[3] = {0, 0, 0};             // circle parameters about row start
    // Prefix sums of |residual| and of its rounding magnitude, of sign * (2u, 2v, 1) and of
    // |2u|, |2v|; prefix argmax of |residual|.
    std::vector<double> abs, mag, su, sv, sn, au, av;
    std::vector<std::size_t> top;
};

// ---------------------------------------------------------------- the screens

// The line's screens (arc_scan_lines.cpp): true when the exact line test must fail.
class LineScreens {
public:
    explicit LineScreens(ScanContext& ctx) : ctx_(ctx) {}
    bool rejects(std::size_t s, std::size_t e) const;  // (3)
    bool lsq_rejects(std::size_t s, std::size_t e);    // (8)

private:
    void reference(std::size_t s, std::size_t e, double m, double c);

    ScanContext& ctx_;
    FitTrack<2> track_;
    Reference ref_;
};

struct FitBounds;
struct LargestDeviation;

// The circle's screens (arc_scan_circles.cpp, arc_scan_residuals.cpp): true when the exact circle
// test must fail.
class CircleScreens {
public:
    explicit CircleScreens(ScanContext& ctx) : ctx_(ctx) {}
    // A new start: the winding sums of the last one no longer apply.
    void new_start() { wind_valid_ = false; }
    bool rejects(std::size_t s, std::size_t e);      // (4), then (5)
    bool fit_rejects(std::size_t s, std::size_t e);  // (9)
    bool lsq_rejects(std::size_t s, std::size_t e);  // (8)

private:
    // (5)
    bool sweep_rejects(std::size_t s, std::size_t e, const Reach& reach);
    bool may_turn_far(std::size_t s, std::size_t e) const;
    bool sweep_bounds(std::size_t s, std::size_t e, double cx, double cy, double delta, double& lo, double& hi) const;
    void build_winding(std::size_t s, std::size_t segments, double cx, double cy);
    // (8)
    void reference(std::size_t s, std::size_t e, double cx, double cy, double r);
    // (9)
    bool bound_fit(std::size_t s, std::size_t e, FitBounds& b);
    LargestDeviation largest_deviation(std::size_t s, std::size_t e, const FitBounds& b);
    bool mean_rejects(std::size_t s, std::size_t e, const FitBounds& b, double dev_lo);
    bool fitted_sweep_rejects(std::size_t s, std::size_t e, const FitBounds& b);
    void residual_reference(std::size_t s, std::size_t e, const double* p);

    ScanContext& ctx_;
    FitTrack<3> track_;
    Reference ref_;
    ResidualReference residual_ref_;
    // Signed steps about (wx_, wy_) from the current start: prefix sums of the steps and of their
    // magnitudes, and the nearest approach of the segments so far.
    bool wind_valid_ = false;
    double wx_ = 0, wy_ = 0;
    std::vector<double> wind_, wind_abs_, wind_near_;
};

// ---------------------------------------------------------------- the certificates, (6) and (7)

// The smallest end from which on every candidate from s fails the line (circle) test, as (6)
// certifies it; N + 1 when none was found (arc_scan_certificates.cpp).
std::size_t line_cut(const ScanContext& ctx, std::size_t s);
std::size_t circle_cut(const ScanContext& ctx, std::size_t s);

// The same from the alternation certificates (7), over the rows s .. limit - 1 at most.
std::size_t line_alternation_cut(ScanContext& ctx, std::size_t s, std::size_t limit);
std::size_t circle_alternation_cut(ScanContext& ctx, std::size_t s, std::size_t limit);

}  // namespace camcore::arc_scan
