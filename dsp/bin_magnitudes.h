#pragma once
// binMagnitudes: out[i] := sqrt(re^2 + im^2) x scale for each of
// `count` complex values, eight bins at a time in AVX-512 lanes where the
// processor has them, then two at a time in SSE2 lanes (every x86-64 has
// them). The lanes carry out the scalar form's operations in its order and
// IEEE square roots are correctly rounded, so the bits are those of the
// scalar form (which the standard library's sqrt, with its error handling,
// keeps from vectorising).

#include "dsp/cpu_features.h"

#include <cmath>
#include <complex>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KTR_BIN_MAGNITUDES_AVX512 1
#endif

namespace ktr {

#if KTR_BIN_MAGNITUDES_AVX512
KTR_AVX512_INTRINSICS_BEGIN

// The bins below count rounded down to a multiple of 8; returns that many.
__attribute__((KTR_TARGET_AVX512)) inline std::int32_t
binMagnitudesAvx512(const std::complex<double>* x, std::int32_t count, double scale, double* out)
{
    const auto* d = reinterpret_cast<const double*>(x);
    const __m512d s = _mm512_set1_pd(scale);
    // The real and the imaginary parts of eight values in two registers.
    const __m512i real = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i imag = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512d a = _mm512_loadu_pd(d + 2 * i);
        const __m512d b = _mm512_loadu_pd(d + 2 * i + 8);
        const __m512d re = _mm512_permutex2var_pd(a, real, b);
        const __m512d im = _mm512_permutex2var_pd(a, imag, b);
        const __m512d squares = _mm512_add_pd(_mm512_mul_pd(re, re), _mm512_mul_pd(im, im));
        _mm512_storeu_pd(out + i, _mm512_mul_pd(_mm512_sqrt_pd(squares), s));
    }
    return i;
}

KTR_AVX512_INTRINSICS_END
#endif

inline void binMagnitudes(const std::complex<double>* x, std::int32_t count, double scale, double* out)
{
    std::int32_t i = 0;
#if KTR_BIN_MAGNITUDES_AVX512
    static const bool useAvx512 = cpuHasAvx512();
    if (useAvx512)
        i = binMagnitudesAvx512(x, count, scale, out);
#endif
#if defined(__SSE2__)
    const auto* d = reinterpret_cast<const double*>(x);
    const __m128d s = _mm_set1_pd(scale);
    for (; i + 2 <= count; i += 2) {
        const __m128d a = _mm_loadu_pd(d + 2 * i);
        const __m128d b = _mm_loadu_pd(d + 2 * i + 2);
        const __m128d re = _mm_unpacklo_pd(a, b);
        const __m128d im = _mm_unpackhi_pd(a, b);
        const __m128d squares = _mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im));
        _mm_storeu_pd(out + i, _mm_mul_pd(_mm_sqrt_pd(squares), s));
    }
#endif
    for (; i < count; ++i) {
        const double re = x[i].real();
        const double im = x[i].imag();
        out[i] = std::sqrt(re * re + im * im) * scale;
    }
}

} // namespace ktr
