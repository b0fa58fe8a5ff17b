// Polar and Cartesian conversion and point transforms about the origin, element by element, in
// numpy's order of operations (so results agree with numpy's to the last bit or close to it).
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "camcore/numeric.hpp"
#include "camcore/geometry.hpp"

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

// floored_mod(a, turn) for a positive `turn`: the same bits, without the division where the
// remainder is plain (|a| below two turns).
inline double reduce_turn(double a, double turn);

// atan2(y, x) within 2 units in the last place of the exact value (nearly always within 1),
// with the C library's results for zeros, infinities and NaN, and exact 0, ±π/2, ±π on the axes.
// Written without branches, so that loops over it vectorise: numpy's own atan2 is vectorised,
// and the C library's takes several times as long.
inline double atan2_fast(double y, double x);

// The polar angle of (x, y) in radians: atan2_fast(y, x), negated when `clockwise`, reduced by a
// floored modulo 2π. The result lies in [0, 2π]: exactly 2π only for an angle just below 0 whose
// magnitude is under the spacing of doubles at 2π.
double polar_angle(double x, double y, bool clockwise);

// sin a and cos a within 2 units in the last place for |a| <= kSinCosFastLimit (absolute error
// below 2.3e-16 throughout), free of branches so that loops over it vectorise. Larger, infinite
// and NaN angles give meaningless values: callers take the C library's for those.
struct SinCos {
    double sin, cos;
};
inline SinCos sincos_fast(double a);
constexpr double kSinCosFastLimit = 1e6;

// Element-wise: x = r cos a, y = r sin a, with a taken from degrees and negated as `units` say.
// The angles are not reduced. Writes n points to `out`.
void polar_to_cartesian(Values angles, Values radii, std::size_t n, PolarUnits units, Point* out);

// Element-wise: r = sqrt(x² + y²) and theta = polar_angle(x, y), in degrees when `units` say so.
void cartesian_to_polar(Values x, Values y, std::size_t n, PolarUnits units, double* theta, double* r);

namespace detail {
// polar_to_cartesian over n contiguous values, in the calling thread.
void polar_to_cartesian_run(const double* angles, const double* radii, std::size_t n, bool clockwise,
                            bool use_degrees, Point* out);
// cartesian_to_polar over n contiguous values, in the calling thread.
void cartesian_to_polar_run(const double* x, const double* y, std::size_t n, bool clockwise, bool use_degrees,
                            double* theta, double* r);
}  // namespace detail

// Turns the points clockwise by `angle_degrees` about the origin (each row times the matrix
// [[c, -s], [s, c]] on its right) and shifts them by (0, translation_y), turning first or
// shifting first. Writes points.size rows to `out`.
void rotate_and_translate(PointSpan points, double angle_degrees, double translation_y, bool rotate_first,
                          Point* out);

// Per row of a point table: its polar angle in degrees in [0, 360) and its distance from the
// origin less a reference length, with the extremes of those differences.
struct DistanceTable {
    // (angle, difference) rows ordered by ascending angle; equal angles keep their input order,
    // NaN angles come last.
    std::vector<Point> sorted;
    double max_distance = 0;  // first largest difference in input order (a NaN wins)
    double max_distance_angle = 0;
    double min_distance = 0;  // first smallest difference in input order (a NaN wins)
    double min_distance_angle = 0;
};

// `rows` holds n rows of `cols` (at least 2) values, row-major; the distance takes every
// column (numpy's pairwise sum of the squares), the angle columns 0 (x) and 1 (y). No rows is a
// Value error in numpy's words for an empty argmax.
DistanceTable distances_and_angles(const double* rows, std::size_t n, std::size_t cols, double reference_length,
                                   bool clockwise);

// ---------------------------------------------------------------- inline definitions

// Loops that vectorise get one build per vector unit, chosen when the library loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__)
#define CAMCORE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define CAMCORE_VECTOR_CLONES
#endif

inline double reduce_turn(double a, double turn) {
    if (a >= 0 && a < turn) return a == 0 ? 0.0 : a;
    if (a < 0 && a > -turn) return a + turn;
    if (a >= turn && a < 2 * turn) return a - turn;  // exact (Sterbenz), as fmod is
    return floored_mod(a, turn);
}

namespace detail {

// atan(num / den) for 0 <= num <= den (Cephes's reduction and rational approximation; the
// reduced argument is formed from num and den directly, which saves one rounding).
inline double atan_of_ratio(double num, double den) {
    constexpr double P0 = -8.750608600031904122785e-1, P1 = -1.615753718733365076637e1,
                     P2 = -7.500855792314704667340e1, P3 = -1.228866684490136173410e2,
                     P4 = -6.485021904942025371773e1;
    constexpr double Q0 = 2.485846490142306297962e1, Q1 = 1.650270098316988542046e2,
                     Q2 = 4.328810604912902668951e2, Q3 = 4.853903996359136964868e2,
                     Q4 = 1.945506571482613964425e2;
    constexpr double kPio4 = 7.85398163397448309616e-1, kMoreBits = 6.123233995736765886130e-17;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Every branch is computed and the result selected (bitwise & and | keep it free of jumps).
    const bool both_infinite = (num == kInf) & (den == kInf);
    const bool upper = (num > 0.66 * den) | both_infinite;
    const double scale = den > 0x1p1000 ? 0x1p-4 : 1.0;  // keeps num + den finite
    const double n2 = num * scale, d2 = den * scale;
    const double t_upper = (n2 - d2) / (n2 + d2);  // tan(atan(num/den) - pi/4)
    const double t_lower = num / den;
    double t = upper ? t_upper : t_lower;
    t = ((num == 0) & (den == 0)) | both_infinite ? 0.0 : t;
    const double z = t * t;
    const double p = (((P0 * z + P1) * z + P2) * z + P3) * z + P4;
    const double q = ((((z + Q0) * z + Q1) * z + Q2) * z + Q3) * z + Q4;
    const double r = t * (z * p / q) + t;
    const double r_upper = kPio4 + (r + 0.5 * kMoreBits);
    return upper ? r_upper : r;
}

}  // namespace detail

inline double atan2_fast(double y, double x) {
    constexpr double kPio2 = 1.57079632679489661923, kPio2Lo = 6.123233995736765886130e-17;
    constexpr double kPiLo = 1.2246467991473531772e-16;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const bool steep = ay > ax;
    double r = detail::atan_of_ratio(steep ? ax : ay, steep ? ay : ax);
    const double r_steep = (kPio2 - r) + kPio2Lo;
    r = steep ? r_steep : r;
    const double r_left = (kPi - r) + kPiLo;
    r = std::copysign(1.0, x) < 0 ? r_left : r;  // x < 0, and x = -0.0
    return std::copysign(r, y);
}

inline SinCos sincos_fast(double a) {
    // a = q pi/2 + r with |r| <= pi/4, pi/2 split in three parts (the first two with short
    // mantissas, so q times them is exact for the q this range gives); then Cephes's polynomials.
    constexpr double kTwoOverPi = 0.63661977236758134308;
    constexpr double kP1 = 2 * 7.85398125648498535156e-1, kP2 = 2 * 3.77489470793079817668e-8,
                     kP3 = 2 * 2.69515142907905952645e-15;
    constexpr double kRound = 0x1.8p52;  // adding and taking it away rounds to an integer
    const double q = (a * kTwoOverPi + kRound) - kRound;
    const double r = ((a - q * kP1) - q * kP2) - q * kP3;
    const double z = r * r;
    const double ps = ((((1.58962301576546568060e-10 * z - 2.50507477628578072866e-8) * z +
                         2.75573136213857245213e-6) * z - 1.98412698295895385996e-4) * z +
                       8.33333333332211858878e-3) * z - 1.66666666666666307295e-1;
    const double pc = ((((-1.13585365213876817300e-11 * z + 2.08757008419747316778e-9) * z -
                         2.75573141792967388112e-7) * z + 2.48015872888517045348e-5) * z -
                       1.38888888888730564116e-3) * z + 4.16666666666665929218e-2;
    double s = r + r * (z * ps);
    s = r == 0 ? r : s;  // sin(-0.0) is -0.0
    const double c = (1.0 - 0.5 * z) + z * z * pc;
    // The quadrant q mod 4, as -2 .. 2.
    const double k = q - 4 * ((q * 0.25 + kRound) - kRound);
    const double sin_a = k == 0 ? s : (k == 1 ? c : (k == -1 ? -c : -s));
    const double cos_a = k == 0 ? c : (k == 1 ? -s : (k == -1 ? s : -c));
    return {sin_a, cos_a};
}

}  // namespace camcore
