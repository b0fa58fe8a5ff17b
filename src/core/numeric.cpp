/*
 * Numeric helpers that follow Python and numpy rules: floored modulo and angle normalization into
 * [0, 360), evenly spaced grids, pairwise summation, argmax and argmin where NaN wins, and two
 * closeness tests. Failures are reported through raise with an ErrorKind, and long sums call
 * poll_interrupt between their halves.
 */
#include "camcore/numeric.hpp"

#include <cmath>

#include "camcore/errors.hpp"
#include "camcore/numfmt.hpp"

namespace camcore {

// The result takes the sign of b, as Python's % does. For example, floored_mod(-30, 360) gives
// fmod -30, the signs differ, and adding 360 gives 330.
double floored_mod(double a, double b) {
    if (a > 0 && a < b) return a;  // already in range: what fmod would give, without its cost
    double mod = std::fmod(a, b);
    // A zero divisor returns fmod's result as it is.
    if (b == 0) return mod;
    if (mod != 0) {
        if ((b < 0) != (mod < 0)) mod += b;
    } else {
        // A zero remainder takes b's sign, so -720 mod 360 gives +0.0 and not -0.0.
        mod = std::copysign(0.0, b);
    }
    return mod;
}

double normalize_angle(double angle) { return floored_mod(angle, 360.0); }

// Keeps start normalized and moves end by 360 so the sweep is at most 180. For example, s 10 and e
// 350 give e -10, and s 350 and e 10 give e 370. A gap of exactly 180 is left as it is.
std::pair<double, double> optimize_angles(double start_angle, double end_angle) {
    double s = normalize_angle(start_angle);
    double e = normalize_angle(end_angle);
    if (s < e) {
        if (e - s > 180.0) e = e - 360.0;
    } else {
        if (s - e > 180.0) e = e + 360.0;
    }
    return {s, e};
}

// Below 8 values a plain loop sums them, starting from -0.0 so that an empty sum is -0.0. Up to
// 128 values eight partial sums are joined as a tree. Above 128 the array splits at half rounded
// down to a multiple of 8, so n 300 splits into 144 and 156.
double pairwise_sum(const double* a, std::size_t n) {
    if (n < 8) {
        double res = -0.0;
        for (std::size_t i = 0; i < n; ++i) res += a[i];
        return res;
    }
    if (n <= 128) {
        double r[8];
        for (int j = 0; j < 8; ++j) r[j] = a[j];
        std::size_t i = 8;
        // Only whole blocks of 8 go into the partials; with n 21 the loop covers 8 to 15, and rows
        // 16 to 20 are added to res afterwards.
        for (; i < n - (n % 8); i += 8)
            for (int j = 0; j < 8; ++j) r[j] += a[i + static_cast<std::size_t>(j)];
        double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) res += a[i];
        return res;
    }
    std::size_t n2 = n / 2;
    n2 -= n2 % 8;
    poll_interrupt();
    return pairwise_sum(a, n2) + pairwise_sum(a + n2, n - n2);
}

std::vector<double> linspace(double start, double stop, std::size_t num) {
    std::vector<double> y = make_vector<double>(num, "evenly spaced values");
    const LinspaceGrid grid(start, stop, num);
    for (std::size_t i = 0; i < num; ++i) y[i] = grid.value(i);
    return y;
}

std::vector<double> linspace_no_endpoint(double start, double stop, std::size_t num) {
    std::vector<double> y = make_vector<double>(num, "evenly spaced values");
    // Returning here when num is 0 avoids dividing by zero. The step is delta / num rather than
    // delta / (num - 1), so the values end one step short of stop.
    if (num == 0) return y;
    const double delta = stop - start;
    const double d = static_cast<double>(num);
    const double step = delta / d;
    for (std::size_t i = 0; i < num; ++i) y[i] = linspace_value(start, delta, step, i, d);
    return y;
}

ArangeGrid arange_grid(double start, double stop, double step) {
    if (step == 0.0) raise(ErrorKind::ZeroDivision, "arange: the step must not be 0");
    const double range = stop - start;
    const double q = range / step;
    // A quotient that underflowed to 0 (or a step of infinite size) still covers the start.
    const double len = (q == 0.0 && range != 0.0) ? (std::signbit(q) ? 0.0 : 1.0) : std::ceil(q);
    // For example, start 0, stop 1 and step 0.3 give q 3.33 and a length of 4. A length of 0 or
    // less leaves count as ArangeGrid sets it.
    if (std::isnan(len)) raise(ErrorKind::Value, "arange: cannot compute the length (a NaN argument)");
    ArangeGrid grid;
    grid.start = start;
    grid.step = step;
    // numpy writes the second value as start + step and fills the rest from the first two.
    grid.delta = (start + step) - start;
    if (len > 0) grid.count = checked_count(len, "arange: the length");
    return grid;
}

std::vector<double> arange(double start, double stop, double step) {
    const ArangeGrid grid = arange_grid(start, stop, step);
    std::vector<double> y = make_vector<double>(grid.count, "evenly spaced values");
    for (std::size_t i = 0; i < grid.count; ++i) y[i] = grid.value(i);
    return y;
}

namespace {

template <class Better>
std::size_t arg_best(const double* v, std::size_t n, const char* name, Better better) {
    if (n == 0) raise(ErrorKind::Value, std::string("attempt to get ") + name + " of an empty sequence");
    std::size_t best = 0;
    // The first NaN found is returned at once. Because better is strict, ties keep the earliest
    // index.
    if (std::isnan(v[0])) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (std::isnan(v[i])) return i;
        if (better(v[i], v[best])) best = i;
    }
    return best;
}

}  // namespace

std::size_t argmax(const double* values, std::size_t n) {
    return arg_best(values, n, "argmax", [](double a, double b) { return a > b; });
}

std::size_t argmin(const double* values, std::size_t n) {
    return arg_best(values, n, "argmin", [](double a, double b) { return a < b; });
}

bool isclose(double a, double b, double rel_tol, double abs_tol) {
    // Equal values, including the same infinity, count as close, and any other infinity does not.
    // Otherwise the difference is compared with rel_tol times either value or with abs_tol; for
    // example, 100 and 101 with rel_tol 0.01 give 1 <= 1.01, which is close. A NaN fails every
    // test and gives false.
    if (a == b) return true;
    if (std::isinf(a) || std::isinf(b)) return false;
    const double diff = std::fabs(b - a);
    return diff <= std::fabs(rel_tol * b) || diff <= std::fabs(rel_tol * a) || diff <= abs_tol;
}

bool np_isclose(double a, double b, double rtol, double atol) {
    // The tolerance scales with |b| only, so swapping a and b can change the answer. An infinite b
    // counts as close only when a equals it exactly.
    return (std::fabs(a - b) <= atol + rtol * std::fabs(b) && std::isfinite(b)) || a == b;
}

void close_path(std::vector<Point>& path) {
    if (path.empty()) raise(ErrorKind::Index, "index 0 is out of bounds for axis 0 with size 0");
    // The first point is appended only when the ends are not already allclose, so calling this on
    // a closed path leaves it unchanged.
    if (!allclose(path.front(), path.back())) path.push_back(path.front());
}

}  // namespace camcore
