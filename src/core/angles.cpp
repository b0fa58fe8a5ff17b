/*
 * Computes a floored modulus whose result takes the divisor's sign, so -1 mod 360 gives 359.
 */
#include "camcore/angles.hpp"

#include <cmath>

namespace camcore {

double floored_mod(double a, double b) {
    double mod = std::fmod(a, b);
    if (b == 0) return mod;
    if (mod != 0) {
        if ((b < 0) != (mod < 0)) mod += b;
    } else {
        mod = std::copysign(0.0, b);
    }
    return mod;
}

}  // namespace camcore
