// Polar and Cartesian conversion and point transforms about the origin, element by element, in
// numpy's order of operations (so results agree with numpy's to the last bit or close to it).
#pragma once

#include <cstddef>
#include <vector>

#include "camcore/geometry.hpp"
#include "camcore/numeric.hpp"

namespace camcore {

// Angle conventions of a polar conversion.
struct PolarUnits {
    bool use_degrees = false;  // degrees instead of radians
    bool clockwise = false;    // counted clockwise from +X instead of counter-clockwise
};

// n float64 values, or one value standing for all n (a broadcast scalar).
struct Values {
    const double* data = nullptr;
    bool scalar = false;
    double operator[](std::size_t i) const { return data[scalar ? 0 : i]; }
};

// The polar angle of (x, y) in radians: atan2(y, x) as the array conversion takes it
// (atan2_each), negated when `clockwise`, reduced by a floored modulo 2π. The result lies in
// [0, 2π]: exactly 2π only for an angle just below 0 whose magnitude is under the spacing of
// doubles at 2π.
double polar_angle(double x, double y, bool clockwise);

// Element-wise: x = r cos a, y = r sin a (sincos_each), with a taken from degrees and negated as
// `units` say. The angles are not reduced. Writes n points to `out`.
void polar_to_cartesian(Values angles, Values radii, std::size_t n, PolarUnits units, Point* out);

// Element-wise: r = sqrt(x² + y²) and theta = polar_angle(x, y), in degrees when `units` say so.
void cartesian_to_polar(Values x, Values y, std::size_t n, PolarUnits units, double* theta, double* r);

// Turns the points clockwise by `angle_degrees` about the origin (each row times the matrix
// [[c, -s], [s, c]] on its right) and shifts them by (0, translation_y), turning first or
// shifting first. Writes points.size rows to `out`.
void rotate_and_translate(PointSpan points, double angle_degrees, double translation_y, bool rotate_first, Point* out);

// Per row of a point table: its polar angle in degrees in [0, 360) and its distance from the
// origin less a reference length, with the extremes of those differences.
struct DistanceExtremes {
    double max_distance = 0;  // first largest difference in input order (a NaN wins)
    double max_distance_angle = 0;
    double min_distance = 0;  // first smallest difference in input order (a NaN wins)
    double min_distance_angle = 0;
};
struct DistanceTable : DistanceExtremes {
    // (angle, difference) rows ordered by ascending angle; equal angles keep their input order,
    // NaN angles come last.
    std::vector<Point> sorted;
};

// `rows` holds n rows of `cols` (at least 2) values, row-major; the distance takes every
// column (numpy's pairwise sum of the squares), the angle columns 0 (x) and 1 (y). Writes the n
// sorted (angle, difference) rows to `sorted`. No rows is a Value error in numpy's words for an
// empty argmax. Threads only for long tables (parallel_for).
DistanceExtremes distances_and_angles(const double* rows, std::size_t n, std::size_t cols, double reference_length,
                                      bool clockwise, Point* sorted);
DistanceTable distances_and_angles(const double* rows, std::size_t n, std::size_t cols, double reference_length,
                                   bool clockwise);

}  // namespace camcore
