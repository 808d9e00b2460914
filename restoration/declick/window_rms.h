#pragma once
// Root-mean-square values of a run of window sums, two at a time in SSE2
// registers where there are some (the same correctly rounded operations as
// one at a time, so the same bits).
//
//   rmsOfSums (s, count, length, offset, out)
//       out[i] = sqrt(max(s[i], 0) / length) + offset
//   rmsOfMeans (s, count, length, offset, out)
//       out[i] = sqrt(max(s[i] / length, 0)) + offset
//   normalizeBySums (e, s, count, length, offset, out)
//       out[i] = float(e[i] / (sqrt(max(s[i], 0) / length) + offset))
//
// max(v, 0) is std::max(v, 0.0): NaN and -0.0 pass through.

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

inline void rmsOfSums(const double* s, std::int32_t count, double length, double offset, double* out)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    const __m128d l = _mm_set1_pd(length);
    const __m128d o = _mm_set1_pd(offset);
    for (; i + 2 <= count; i += 2) {
        // max_pd(0, v) is (0 > v) ? 0 : v, which is std::max(v, 0.0).
        const __m128d v = _mm_max_pd(zero, _mm_loadu_pd(s + i));
        _mm_storeu_pd(out + i, _mm_add_pd(_mm_sqrt_pd(_mm_div_pd(v, l)), o));
    }
#endif
    for (; i < count; ++i) out[i] = std::sqrt(std::max(s[i], 0.0) / length) + offset;
}

inline void rmsOfMeans(const double* s, std::int32_t count, double length, double offset, double* out)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    const __m128d l = _mm_set1_pd(length);
    const __m128d o = _mm_set1_pd(offset);
    for (; i + 2 <= count; i += 2) {
        const __m128d v = _mm_max_pd(zero, _mm_div_pd(_mm_loadu_pd(s + i), l));
        _mm_storeu_pd(out + i, _mm_add_pd(_mm_sqrt_pd(v), o));
    }
#endif
    for (; i < count; ++i) out[i] = std::sqrt(std::max(s[i] / length, 0.0)) + offset;
}

inline void normalizeBySums(const double* e, const double* s, std::int32_t count, double length, double offset,
                            float* out)
{
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    const __m128d l = _mm_set1_pd(length);
    const __m128d o = _mm_set1_pd(offset);
    for (; i + 2 <= count; i += 2) {
        const __m128d v = _mm_max_pd(zero, _mm_loadu_pd(s + i));
        const __m128d reference = _mm_add_pd(_mm_sqrt_pd(_mm_div_pd(v, l)), o);
        const __m128 q = _mm_cvtpd_ps(_mm_div_pd(_mm_loadu_pd(e + i), reference));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_castps_si128(q));
    }
#endif
    for (; i < count; ++i)
        out[i] = static_cast<float>(e[i] / (std::sqrt(std::max(s[i], 0.0) / length) + offset));
}

} // namespace ktr
