#include "camcore/vector_math.hpp"

#include <cmath>

#if defined(CAMCORE_HAVE_SLEEF) && defined(__x86_64__)
#include <immintrin.h>
#include <sleef.h>

// sleef.h declares the 256-bit forms only to code built for AVX; these are SLEEF's own
// dispatchers, called below from a function built for AVX and only on processors that run it.
extern "C" __m256d Sleef_atan2d4_u10(__m256d, __m256d);
#endif

namespace camcore {

#if defined(CAMCORE_HAVE_SLEEF) && defined(__x86_64__)

namespace {

// Four at a time; a short tail goes through the same kernel in a padded block, so a value's
// result never depends on where it sits in the array.
__attribute__((target("avx"))) void atan2_avx(const double* y, const double* x, double* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(out + i, Sleef_atan2d4_u10(_mm256_loadu_pd(y + i), _mm256_loadu_pd(x + i)));
    if (i < n) {
        alignas(32) double yb[4] = {0.0, 0.0, 0.0, 0.0}, xb[4] = {1.0, 1.0, 1.0, 1.0}, ob[4];
        for (std::size_t k = 0; i + k < n; ++k) {
            yb[k] = y[i + k];
            xb[k] = x[i + k];
        }
        _mm256_store_pd(ob, Sleef_atan2d4_u10(_mm256_load_pd(yb), _mm256_load_pd(xb)));
        for (std::size_t k = 0; i + k < n; ++k) out[i + k] = ob[k];
    }
}

void atan2_sse2(const double* y, const double* x, double* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, Sleef_atan2d2_u10(_mm_loadu_pd(y + i), _mm_loadu_pd(x + i)));
    if (i < n) {
        double ob[2];
        _mm_storeu_pd(ob, Sleef_atan2d2_u10(_mm_set_pd(0.0, y[i]), _mm_set_pd(1.0, x[i])));
        out[i] = ob[0];
    }
}

}  // namespace

void atan2_each(const double* y, const double* x, double* out, std::size_t n) {
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        atan2_avx(y, x, out, n);
    else
        atan2_sse2(y, x, out, n);
}

#else

void atan2_each(const double* y, const double* x, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::atan2(y[i], x[i]);
}

#endif

}  // namespace camcore
