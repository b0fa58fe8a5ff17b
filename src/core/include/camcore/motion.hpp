// Cam motion from lift tables (rows of a cam angle in degrees and one motion quantity), circle
// points and the three-point curvature estimate of sampled curves.
//
// Everything is computed in numpy's order of operations for the same formulas, so results agree
// with a numpy rendering to the last bit or close to it. Zero time steps and a zero speed are no
// error: the quotients become IEEE infinities or NaN and travel on into the results.
//
// The table operations read the caller's columns in place and write straight into the caller's
// result table: on large tables, fresh working memory costs more than the arithmetic.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// A column of a row-major table: value i is data[i * stride].
struct Column {
    const double* data = nullptr;
    std::ptrdiff_t stride = 1;
    double operator[](std::size_t i) const { return data[static_cast<std::ptrdiff_t>(i) * stride]; }
};

// The rows of a table that a computation takes, in the order it takes them.
struct RowOrder {
    std::size_t count = 0;
    bool identity = true;           // rows 0 .. count - 1 in their own order
    std::vector<std::size_t> rows;  // otherwise: the rows taken
    std::size_t operator[](std::size_t i) const { return identity ? i : rows[i]; }
};

// All n rows by ascending angle, NaN last (where numpy's argsort puts it); rows of equal angle
// keep their order. A table already in that order is not sorted.
RowOrder ascending_order(Column angles, std::size_t n);

// The rows whose angle lies in [0, 360) (NaN does not), by ascending angle.
RowOrder rows_within_turn(Column angles, std::size_t n);

// s[k] = a[k-1] w + a[k] w + a[k+1] w with w = 1/3 and a[-1] = a[n] = 0, in place over the n
// values a[0], a[stride], ...: numpy's convolve with three weights of one third in mode "same".
// The ends are not renormalised. Needs n >= 3.
void smooth3(double* a, std::size_t n, std::ptrdiff_t stride = 1);

// Velocity and acceleration of a table of heights: the rows by `ascending_order`, differentiated
// twice over the time steps (b - a) / (360 rps) between their angles (central differences inside,
// one-sided at the ends), each then smoothed. Writes n rows (angle, velocity, acceleration) to
// `out`. At least 3 rows, else ValueError.
void velocity_acceleration(Column angles, Column heights, std::size_t n, double revolutions_per_second, double* out);

enum class LiftInput { Velocity, Acceleration };

// Heights (initial_height + the cumulative trapezoid of the velocity over the cumulated times),
// velocity and acceleration of the `rows` of a table of velocities or accelerations, each
// column smoothed; an acceleration table starts from velocity 0. Writes rows.count rows
// (angle, height, velocity, acceleration) to `out`. At least 3 rows, else ValueError.
void lift(Column angles, Column values, const RowOrder& rows, LiftInput input, double revolutions_per_second,
          double initial_height, double* out);

// Row k is (radius cos t_k, radius sin t_k), t_k = k 2 pi / n (numpy's linspace without its end).
std::vector<Point> circle_points(double radius, std::size_t n);

// For every row of `pts`: its polar angle in degrees about `center`, negated when `clockwise`
// and reduced to [0, 360] by the floored remainder (a zero remainder is +0), and its radius of
// curvature from the row and its two neighbours with unit parameter step (infinity where the
// curve is taken as straight or degenerate, every test strict against 1e-10). The end rows copy
// their neighbour's radius; with fewer than three rows every radius is infinity. Written to
// out[2 i] (angle) and out[2 i + 1] (radius).
void curvature_and_angle(PointSpan pts, Point center, bool clockwise, double* out);

}  // namespace camcore
