#pragma once
// binMagnitudes: out[i] := sqrt(re^2 + im^2) x scale for each of
// `count` complex values, two bins at a time in SSE2 lanes where the
// processor has them (every x86-64 does). The lanes carry out the scalar
// form's operations in its order and IEEE square roots are correctly
// rounded, so the bits are those of the scalar form (which the standard
// library's sqrt, with its error handling, keeps from vectorising).

#include <cmath>
#include <complex>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

inline void binMagnitudes(const std::complex<double>* x, std::int32_t count, double scale, double* out)
{
    std::int32_t i = 0;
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
