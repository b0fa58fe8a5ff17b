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

}  // namespace camtest
