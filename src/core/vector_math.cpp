#include "camcore/vector_math.hpp"

#include <cmath>

#if defined(CAMCORE_HAVE_SLEEF) && defined(__x86_64__)
#include <immintrin.h>
#include <sleef.h>

// sleef.h declares the 256-bit forms only to code built for AVX; these are SLEEF's own
// dispatchers, called below from a function built for AVX and only on processors that run it.
// Declared for AVX too: clang passes 256-bit arguments in AVX registers only to such functions.
extern "C" __attribute__((target("avx"))) __m256d Sleef_atan2d4_u10(__m256d, __m256d);
// SLEEF's own names for its pair of results, as sleef.h spells them.
// NOLINTBEGIN(bugprone-reserved-identifier)
#ifndef Sleef___m256d_2_DEFINED
typedef struct {
    __m256d x, y;
} Sleef___m256d_2;
#define Sleef___m256d_2_DEFINED
#endif
// NOLINTEND(bugprone-reserved-identifier)
extern "C" __attribute__((target("avx"))) Sleef___m256d_2 Sleef_sincosd4_u10(__m256d);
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

__attribute__((target("avx"))) void sincos_avx(const double* a, double* sin_out, double* cos_out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Sleef___m256d_2 sc = Sleef_sincosd4_u10(_mm256_loadu_pd(a + i));
        _mm256_storeu_pd(sin_out + i, sc.x);
        _mm256_storeu_pd(cos_out + i, sc.y);
    }
    if (i < n) {
        alignas(32) double ab[4] = {0.0, 0.0, 0.0, 0.0}, sb[4], cb[4];
        for (std::size_t k = 0; i + k < n; ++k) ab[k] = a[i + k];
        const Sleef___m256d_2 sc = Sleef_sincosd4_u10(_mm256_load_pd(ab));
        _mm256_store_pd(sb, sc.x);
        _mm256_store_pd(cb, sc.y);
        for (std::size_t k = 0; i + k < n; ++k) {
            sin_out[i + k] = sb[k];
            cos_out[i + k] = cb[k];
        }
    }
}

void sincos_sse2(const double* a, double* sin_out, double* cos_out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const Sleef___m128d_2 sc = Sleef_sincosd2_u10(_mm_loadu_pd(a + i));
        _mm_storeu_pd(sin_out + i, sc.x);
        _mm_storeu_pd(cos_out + i, sc.y);
    }
    if (i < n) {
        double sb[2], cb[2];
        const Sleef___m128d_2 sc = Sleef_sincosd2_u10(_mm_set_pd(0.0, a[i]));
        _mm_storeu_pd(sb, sc.x);
        _mm_storeu_pd(cb, sc.y);
        sin_out[i] = sb[0];
        cos_out[i] = cb[0];
    }
}

}  // namespace

void sincos_each(const double* a, double* sin_out, double* cos_out, std::size_t n) {
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        sincos_avx(a, sin_out, cos_out, n);
    else
        sincos_sse2(a, sin_out, cos_out, n);
}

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

void sincos_each(const double* a, double* sin_out, double* cos_out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        sin_out[i] = std::sin(a[i]);
        cos_out[i] = std::cos(a[i]);
    }
}

#endif

}  // namespace camcore
