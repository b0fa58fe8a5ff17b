// Angle arithmetic shared by the core, written so results agree with numpy's and the host
// runtime's to the bit.
#pragma once

namespace camcore {

constexpr double kPi = 3.14159265358979323846;

// numpy's degrees and radians (and the runtime's math.degrees / math.radians).
inline double to_degrees(double rad) { return rad * (180.0 / kPi); }
inline double to_radians(double deg) { return deg * (kPi / 180.0); }

// Floored modulo with the sign of the divisor, as numpy's `mod` and the runtime's `%` compute
// it for floats.
double floored_mod(double a, double b);

}  // namespace camcore
