// Cam motion from lift tables (rows of a cam angle in degrees and one motion quantity), circle
// points and the three-point curvature estimate of sampled curves.
//
// Everything is computed in numpy's order of operations for the same formulas, so results agree
// with a numpy rendering to the last bit or close to it. Zero time steps and a zero speed are no
// error: the quotients become IEEE infinities or NaN and travel on into the results.
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// The row order that sorts `angles` ascending, NaN last (where numpy's argsort puts it). A table
// already in that order gives the identity without sorting; rows of equal angle keep their order.
std::vector<std::size_t> ascending_order(const double* angles, std::size_t n);

// s[k] = a[k-1] w + a[k] w + a[k+1] w with w = 1/3 and a[-1] = a[n] = 0: numpy's convolve with
// three weights of one third in mode "same". The ends are not renormalised. Needs n >= 3.
std::vector<double> smooth3(const std::vector<double>& a);

// Columns of a lift table after the rows were sorted by angle.
struct MotionTable {
    std::vector<double> angles;
    std::vector<double> heights;       // empty for calculate_velocity_acceleration
    std::vector<double> velocity;
    std::vector<double> acceleration;
};

// Velocity and acceleration of a table of heights, differentiated twice over the time steps
// (b - a) / (360 rps) between sorted angles (central differences inside, one-sided at the ends)
// and then smoothed. Rows sorted by `ascending_order`; at least 3 rows, else ValueError.
MotionTable velocity_acceleration(const std::vector<double>& angles, const std::vector<double>& heights,
                                  double revolutions_per_second);

// The rows of a table whose angle lies in [0, 360), sorted by angle, and how many were dropped
// (NaN angles included).
struct TurnRows {
    std::vector<double> angles;
    std::vector<double> values;
    std::size_t dropped = 0;
};
TurnRows rows_within_turn(const std::vector<double>& angles, const std::vector<double>& values);

enum class LiftInput { Velocity, Acceleration };

// Heights (initial_height + the cumulative trapezoid of the velocity over the cumulated times),
// velocity and acceleration of sorted rows that hold a velocity or an acceleration, each column
// smoothed. An acceleration table starts from velocity 0. At least 3 rows, else ValueError.
MotionTable lift(const TurnRows& rows, LiftInput input, double revolutions_per_second, double initial_height);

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
