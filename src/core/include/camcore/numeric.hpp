// The arithmetic kernel shared by the core: sums, grids, remainders, closeness tests, index
// searches and angle conversions, each written in numpy's (or the host runtime's) order of
// operations, so results agree with what numpy gives for the same formula to the bit.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "camcore/geometry.hpp"

namespace camcore {

// ---------------------------------------------------------------- angles

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;  // numpy's 2 * np.pi: one turn in radians

// numpy's degrees and radians (and the runtime's math.degrees / math.radians).
inline double to_degrees(double rad) { return rad * (180.0 / kPi); }
inline double to_radians(double deg) { return deg * (kPi / 180.0); }

// Floored modulo with the sign of the divisor, as numpy's `mod` and the runtime's `%` compute
// it for floats.
double floored_mod(double a, double b);

// floored_mod(a, turn) for a positive `turn`: the same bits, without the division where the
// remainder is plain (|a| below two turns).
inline double reduce_turn(double a, double turn) {
    if (a >= 0 && a < turn) return a == 0 ? 0.0 : a;
    if (a < 0 && a > -turn) return a + turn;
    if (a >= turn && a < 2 * turn) return a - turn;  // exact (Sterbenz), as fmod is
    return floored_mod(a, turn);
}

// `angle` modulo 360 with the floored remainder (the sign of the divisor), as numpy and the
// host runtime take it; a tiny negative angle gives exactly 360.0.
double normalize_angle(double angle);

// Both angles reduced to [0, 360), then the end angle moved by 360 so that end - start, the
// sweep, lies in [-180, 180]: the short arc between the two directions.
std::pair<double, double> optimize_angles(double start_angle, double end_angle);

// ---------------------------------------------------------------- sums

// numpy's sum of a contiguous float64 array (pairwise, eight accumulators per block of 128).
double pairwise_sum(const double* values, std::size_t n);

// ---------------------------------------------------------------- grids

// The i-th value of numpy's linspace over `div` intervals from `start` across `delta`, with
// step = delta / div: i * step + start, or (i / div) * delta + start when the step underflows
// to 0 (which keeps a tiny but non-zero range).
inline double linspace_value(double start, double delta, double step, std::size_t i, double div) {
    const double fi = static_cast<double>(i);
    return step == 0.0 ? fi / div * delta + start : fi * step + start;
}

// The values of numpy's linspace(start, stop, num), one at a time: value(i) is its value i (the
// last one `stop` exactly), for i < num.
class LinspaceGrid {
public:
    LinspaceGrid(double start, double stop, std::size_t num)
        : start_(start),
          stop_(stop),
          delta_(stop - start),
          div_(num > 1 ? static_cast<double>(num - 1) : 0.0),
          step_(num > 1 ? delta_ / div_ : 0.0),
          last_(num - 1) {}
    double value(std::size_t i) const {
        if (last_ == 0) return 0.0 * delta_ + start_;
        return i == last_ ? stop_ : linspace_value(start_, delta_, step_, i, div_);
    }

private:
    double start_, stop_, delta_, div_, step_;
    std::size_t last_;
};

// `num` values from `start` to `stop`, both included, computed as numpy's linspace does
// (the last value set to `stop` exactly).
std::vector<double> linspace(double start, double stop, std::size_t num);

// numpy's linspace(start, stop, num, endpoint=False): `num` values from `start` in steps of
// (stop - start) / num; `stop` itself is left out.
std::vector<double> linspace_no_endpoint(double start, double stop, std::size_t num);

// numpy's arange(start, stop, step) for floats: ceil((stop - start) / step) values, none when
// that is not positive (a quotient that underflows to +0 from a non-zero range gives one value,
// to -0 none); value 0 is `start`, value 1 is start + step, value i is
// start + i * ((start + step) - start). A zero step raises a ZeroDivision error, a NaN count
// (a NaN argument) a Value error, and a count beyond kMaxCount what checked_count raises.
std::vector<double> arange(double start, double stop, double step);

// The same values one at a time, for a caller that keeps few of them.
struct ArangeGrid {
    double start = 0.0;
    double step = 0.0;
    double delta = 0.0;  // (start + step) - start
    std::size_t count = 0;

    double value(std::size_t i) const {
        if (i < 2) return i == 0 ? start : start + step;
        return start + static_cast<double>(i) * delta;
    }
};
ArangeGrid arange_grid(double start, double stop, double step);

// ---------------------------------------------------------------- searches

// Index of the first largest (smallest) of n >= 1 values, as numpy's argmax (argmin) gives it:
// a NaN wins over every number, and the first NaN over later ones. No values is a Value error.
std::size_t argmax(const double* values, std::size_t n);
std::size_t argmin(const double* values, std::size_t n);
inline std::size_t argmax(const std::vector<double>& v) { return argmax(v.data(), v.size()); }
inline std::size_t argmin(const std::vector<double>& v) { return argmin(v.data(), v.size()); }

// ---------------------------------------------------------------- closeness

// The runtime's math.isclose: symmetric, relative to the larger magnitude, or within abs_tol.
bool isclose(double a, double b, double rel_tol = 1e-9, double abs_tol = 0.0);

// numpy's isclose(a, b): |a - b| <= atol + rtol * |b| with a finite b, or a == b. Not symmetric:
// `b` is the reference. NaN is close to nothing.
bool np_isclose(double a, double b, double rtol = 1e-5, double atol = 1e-8);

// numpy's allclose over the two coordinates of `a` and `b`.
inline bool allclose(const Point& a, const Point& b, double rtol = 1e-5, double atol = 1e-8) {
    return np_isclose(a.x, b.x, rtol, atol) && np_isclose(a.y, b.y, rtol, atol);
}

// Closes a path: appends its row 0 unless numpy's allclose (rtol 1e-5, atol 1e-8) finds the
// first and the last rows equal. An empty path is an Index error, as taking its row 0 is.
void close_path(std::vector<Point>& path);

}  // namespace camcore
