#pragma once
// Root-mean-square values of a run of window sums, eight at a time in 512-bit
// registers where the processor has AVX-512, else two at a time in SSE2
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

namespace window_rms_detail {

// The root of a sum, or (meanFirst) of the sum divided before the max.
template <bool meanFirst>
inline double root(double s, double length, double offset)
{
    return meanFirst ? std::sqrt(std::max(s / length, 0.0)) + offset : std::sqrt(std::max(s, 0.0) / length) + offset;
}

#if defined(__SSE2__)
template <bool meanFirst>
inline __m128d root2(__m128d s, __m128d length, __m128d offset)
{
    // max_pd(0, v) is (0 > v) ? 0 : v, which is std::max(v, 0.0).
    const __m128d zero = _mm_setzero_pd();
    const __m128d v = meanFirst ? _mm_max_pd(zero, _mm_div_pd(s, length)) : _mm_div_pd(_mm_max_pd(zero, s), length);
    return _mm_add_pd(_mm_sqrt_pd(v), offset);
}
#endif

// Whether the 512-bit forms below run (chosen once).
bool wideRoots();

void rootsOfSumsAvx512(const double* s, std::int32_t count, double length, double offset, double* out);

void rootsOfMeansAvx512(const double* s, std::int32_t count, double length, double offset, double* out);

// The length and offset by reference: on 64-bit Windows a fifth argument
// would be read from the stack.
struct RootScale {
    double length;
    double offset;
};

void normalizeBySumsAvx512(const double* e, const double* s, std::int32_t count, const RootScale& scale,
                           float* out);

template <bool meanFirst>
inline void roots(const double* s, std::int32_t count, double length, double offset, double* out)
{
    if (wideRoots()) {
        if constexpr (meanFirst)
            rootsOfMeansAvx512(s, count, length, offset, out);
        else
            rootsOfSumsAvx512(s, count, length, offset, out);
        return;
    }
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128d l = _mm_set1_pd(length);
    const __m128d o = _mm_set1_pd(offset);
    for (; i + 2 <= count; i += 2) _mm_storeu_pd(out + i, root2<meanFirst>(_mm_loadu_pd(s + i), l, o));
#endif
    for (; i < count; ++i) out[i] = root<meanFirst>(s[i], length, offset);
}

} // namespace window_rms_detail

inline void rmsOfSums(const double* s, std::int32_t count, double length, double offset, double* out)
{
    window_rms_detail::roots<false>(s, count, length, offset, out);
}

inline void rmsOfMeans(const double* s, std::int32_t count, double length, double offset, double* out)
{
    window_rms_detail::roots<true>(s, count, length, offset, out);
}

inline void normalizeBySums(const double* e, const double* s, std::int32_t count, double length, double offset,
                            float* out)
{
    using namespace window_rms_detail;
    if (wideRoots()) {
        normalizeBySumsAvx512(e, s, count, RootScale{length, offset}, out);
        return;
    }
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128d l = _mm_set1_pd(length);
    const __m128d o = _mm_set1_pd(offset);
    for (; i + 2 <= count; i += 2) {
        const __m128d reference = root2<false>(_mm_loadu_pd(s + i), l, o);
        const __m128 q = _mm_cvtpd_ps(_mm_div_pd(_mm_loadu_pd(e + i), reference));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_castps_si128(q));
    }
#endif
    for (; i < count; ++i) out[i] = static_cast<float>(e[i] / root<false>(s[i], length, offset));
}

} // namespace ktr
