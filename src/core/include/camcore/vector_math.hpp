// Element-wise elementary functions over whole arrays, for loops where the C library's scalar
// functions would dominate the time.
#pragma once

#include <cstddef>

namespace camcore {

// out[i] = atan2(y[i], x[i]) for i < n, within one unit in the last place of the exact value,
// with the C library's signed zeros, infinities and NaN. Uses SLEEF's vectorised atan2 when the
// build found it (the widest form the processor runs), else the C library's. `out` may be `y`
// or `x`.
void atan2_each(const double* y, const double* x, double* out, std::size_t n);

// sin_out[i] = sin(a[i]) and cos_out[i] = cos(a[i]) for i < n, each within one unit in the last
// place, over the whole range of doubles, with the C library's signed zeros and NaN. SLEEF's
// vectorised sincos when the build found it, else the C library's.
void sincos_each(const double* a, double* sin_out, double* cos_out, std::size_t n);

}  // namespace camcore
