// The arc scan's judgments on a few rows, (3) and (4) of arc_scan_detail.hpp: whether any line, or
// any circle, can come within an accepted stretch's reach of them. Inline: the screens and the
// certificates call them for nearly every candidate.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "camcore/geometry.hpp"

namespace camcore::arc_scan {

constexpr double kU = std::numeric_limits<double>::epsilon() / 2;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr double kThinTriangle = 1e-4;    // smallest sine of the angle between two chords judged
constexpr double kRoundingShare = 1e-10;  // allowance for rounding, relative to the rows' size

inline double hyp(double x, double y) { return std::sqrt(x * x + y * y); }

// ---------------------------------------------------------------- line screen, (3)

// Bound on the true vertical distance of each of `rows` from a line the exact test accepts with
// bound T; infinite when the rows cannot pin the slope down.
inline double line_reach(const Point* const* rows, int k, double T) {
    double X = 0, Y = 0, dx = 0, dy = 0;
    for (int i = 0; i < k; ++i) {
        X = std::max(X, std::abs(rows[i]->x));
        Y = std::max(Y, std::abs(rows[i]->y));
        for (int j = i + 1; j < k; ++j) {
            double ddx = std::abs(rows[i]->x - rows[j]->x);
            if (ddx > dx) {
                dx = ddx;
                dy = std::abs(rows[i]->y - rows[j]->y);
            }
        }
    }
    dx *= 1 - 2 * kU;
    dy *= 1 + 2 * kU;
    // eta <= k1 (3Y + 5|m|X + 4T + 2 eta) with |m| <= (dy + 4T + 2 eta) / dx, solved for eta.
    const double k1 = 2 * kU;
    double q = 1 - 2 * k1 - 10 * k1 * X / dx;
    if (!(q >= 0.5)) return kInf;
    double eta = k1 * (3 * Y + 4 * T + 5 * X * (dy + 4 * T) / dx) / q;
    return (2 * T + eta) * (1 + 8 * kU);
}

// Lower bound on the largest vertical deviation of every line over rows a, b, c (-1: no bound).
inline double line_gap(const Point& a, const Point& b, const Point& c) {
    double la = b.x - c.x, lb = c.x - a.x, lc = a.x - b.x;
    double tb = lb * (b.y - a.y), tc = lc * (c.y - a.y);
    double sl = std::abs(la) + std::abs(lb) + std::abs(lc);
    if (!(sl > 0)) return -1;
    return (std::abs(tb + tc) - 8 * kU * (std::abs(tb) + std::abs(tc))) / (sl * (1 + 8 * kU));
}

// Rows with the same x get the same computed line value v, so their computed deviations
// |y - v| cannot both stay within 2T when their y values are more than 4T apart, whatever the
// fit returned.
inline bool same_x_apart(const Point& a, const Point& b, double T) {
    return a.x == b.x && std::abs(a.y - b.y) * (1 - 3 * kU) > 4 * T * (1 + 2 * kU);
}

// ---------------------------------------------------------------- circle screen, (4)

inline bool circumcentre(const Point& a, const Point& b, const Point& c, double& cx, double& cy) {
    double bx = b.x - a.x, by = b.y - a.y, qx = c.x - a.x, qy = c.y - a.y;
    double d = 2 * (bx * qy - by * qx);
    if (d == 0) return false;
    double bl = bx * bx + by * by, ql = qx * qx + qy * qy;
    cx = a.x + (qy * bl - by * ql) / d;
    cy = a.y + (bx * ql - qx * bl) / d;
    return std::isfinite(cx) && std::isfinite(cy);
}

struct Reach {
    double cx = 0, cy = 0;  // reference point
    double E = 0;           // rows of an accepted stretch lie truly within E of its circle
    double delta = 0;       // its centre lies within delta of (cx, cy)
    double r_up = 0;        // its radius is at most r_up
    double scale = 0;       // size of rows and reference, for the rounding allowance
};

// Pins down the circle of an accepted stretch from three of its rows, seen from (cx, cy).
inline bool circle_reach(const Point& p1, const Point& p2, const Point& p3, double cx, double cy, double T,
                         Reach& out) {
    double r1s = (p1.x - cx) * (p1.x - cx) + (p1.y - cy) * (p1.y - cy);
    double r2s = (p2.x - cx) * (p2.x - cx) + (p2.y - cy) * (p2.y - cy);
    double r3s = (p3.x - cx) * (p3.x - cx) + (p3.y - cy) * (p3.y - cy);
    double rms = std::max({r1s, r2s, r3s});
    double r_max = std::sqrt(rms);
    double g = std::max(
        {std::abs(p1.x), std::abs(p1.y), std::abs(p2.x), std::abs(p2.y), std::abs(p3.x), std::abs(p3.y)});
    double scale = r_max + std::max(std::abs(cx), std::abs(cy)) + g;
    double E = 2 * T * (1 + 4 * kU) + kRoundingShare * scale;
    double m11 = 2 * (p1.x - p2.x), m12 = 2 * (p1.y - p2.y);
    double m21 = 2 * (p1.x - p3.x), m22 = 2 * (p1.y - p3.y);
    // Two rows more than 4E apart: the circle's radius is then at least E, which the bound
    // |P_1 - c|^2 - |P_j - c|^2 in [-4RE, 4RE] needs.
    if (!(hyp(m21, m22) > 8.1 * E)) return false;
    double pm = std::abs(m11 * m22) + std::abs(m12 * m21);
    double det = m11 * m22 - m12 * m21;
    if (!(std::abs(det) > kThinTriangle * pm)) return false;
    double det_lo = std::abs(det) - 8 * kU * pm;
    double fro = std::sqrt(m11 * m11 + m12 * m12 + m21 * m21 + m22 * m22) * (1 + 8 * kU);
    double K = std::sqrt(2.0) * fro / det_lo * (1 + 8 * kU);  // >= sqrt(2) |M^-1|_2
    if (!(4 * K * E < 0.5)) return false;
    double rho = std::max(std::abs(r1s - r2s), std::abs(r1s - r3s)) + 16 * kU * rms;
    double r1 = std::sqrt(r1s) * (1 + 4 * kU);
    double delta = K * (rho + 4 * E * (r1 + E)) / (1 - 4 * K * E) * (1 + 1e-9);
    // The allowance in E must cover the rounding of the exact deviations of these rows.
    if (!(8 * kU * (r_max + delta + E) <= 0.5 * kRoundingShare * scale)) return false;
    out = Reach{cx, cy, E, delta, (r1 + delta + E) * (1 + 4 * kU), scale};
    return true;
}

// The circle through rows a, b and c pinned down as in circle_reach, seen from their circumcentre;
// false where they cannot pin it down.
inline bool triangle_reach(const Point& a, const Point& b, const Point& c, double T, Reach& out) {
    double cx, cy;
    return circumcentre(a, b, c, cx, cy) && circle_reach(a, b, c, cx, cy, T, out);
}

// True when no circle of radius at most reach.r_up passes within reach.E of all four rows.
inline bool circle_excluded(const Point& a, const Point& b, const Point& c, const Point& d, const Reach& reach) {
    // The fourth row's own rounding must fit the allowance too.
    double rd = hyp(d.x - reach.cx, d.y - reach.cy);
    if (!(8 * kU * (rd + reach.delta + reach.E) <= 0.5 * kRoundingShare * reach.scale)) return false;
    double ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
    double ab = ax * by - bx * ay, bc = bx * cy - cx * by, ca = cx * ay - ax * cy;
    double al = ax * ax + ay * ay, bl = bx * bx + by * by, cl = cx * cx + cy * cy;
    double D = al * bc + bl * ca + cl * ab;
    double p_ab = std::abs(ax * by) + std::abs(bx * ay);
    double p_bc = std::abs(bx * cy) + std::abs(cx * by);
    double p_ca = std::abs(cx * ay) + std::abs(ax * cy);
    double D_lo = std::abs(D) - 16 * kU * (p_bc * al + p_ca * bl + p_ab * cl);
    double S_up = (std::abs(ab) + std::abs(bc) + std::abs(ca) + std::abs(ab + bc + ca)) * (1 + 16 * kU) +
                  16 * kU * (p_ab + p_bc + p_ca);
    return D_lo > reach.E * (2 * reach.r_up + reach.E) * S_up * (1 + 8 * kU);
}

}  // namespace camcore::arc_scan
