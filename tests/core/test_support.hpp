// Shared support of the core's tests: bit-exact comparison, error kinds of a call, and sampled shapes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "camcore/errors.hpp"
#include "camcore/geometry.hpp"
#include "camcore/numeric.hpp"

namespace camtest {

inline const double kNan = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

// Whether two doubles are the same bits: tells -0 from +0, and every NaN from a number.
inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The kind of the core error `f` raises; a test failure (and Runtime) when it raises none.
inline camcore::ErrorKind kind_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const camcore::Error& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no error raised";
    return camcore::ErrorKind::Runtime;
}

// n points on the circle about (cx, cy) of radius r, from angle t0 to t1 (radians), both ends
// included, at equal angle steps.
inline std::vector<camcore::Point> arc_points(double cx, double cy, double r, double t0, double t1, int n) {
    std::vector<camcore::Point> v;
    for (int i = 0; i < n; ++i) {
        double t = t0 + (t1 - t0) * i / (n - 1);
        v.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
    return v;
}

// A circle of radius `base` about the origin with a round concave notch of radius `r` whose
// centre lies on it at the polar angle pi / 2, counter-clockwise, points about `step` apart: the
// circle from the notch's left corner round to its right one, then the notch through its bottom.
inline std::vector<camcore::Point> notched_circle(double base, double r, double step) {
    const double pi = 3.14159265358979323846, half = 2 * std::asin(r / (2 * base));
    const double turn = 2 * pi - 2 * half;
    std::vector<camcore::Point> v = arc_points(0, 0, base, pi / 2 + half, pi / 2 + half + turn,
                                               static_cast<int>(turn * base / step) + 1);
    v.pop_back();  // the right corner again, as the notch's first point
    // The right corner seen from the notch's centre, a little below it: the notch runs clockwise
    // about its centre from there to the left corner.
    const camcore::Point right{base * std::cos(pi / 2 - half), base * std::sin(pi / 2 - half) - base};
    const double from = std::atan2(right.y, right.x), sweep = pi + 2 * from;
    const std::vector<camcore::Point> notch = arc_points(0, base, r, from, from - sweep,
                                                         static_cast<int>(sweep * r / step) + 1);
    v.insert(v.end(), notch.begin(), notch.end() - 1);  // its last point is the circle's first
    return v;
}

}  // namespace camtest
