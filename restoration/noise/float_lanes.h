#pragma once
// Two-lane SSE2 helpers of the noise reducer's per-bin passes over rows of
// single-precision values computed in double precision.
//
//   __m128 f = lanes::loadPair (p); p[0], p[1] (and zeros above)
//   __m128d v = lanes::load2 (p);   (double) p[0], (double) p[1]
//   lanes::store2 (p, v);           p[0] := (float) v0, p[1] := (float) v1,
//                                   rounded as the scalar conversion rounds
//   lanes::unitClamp (v)            min (max (v, 0), 1) per lane, with the
//                                   bits of clampToUnit (unit_clamp.h)

#if defined(__SSE2__)
#include <emmintrin.h>

namespace ktr::lanes {

inline __m128d load2(const double* p)
{
    return _mm_loadu_pd(p);
}

inline __m128 loadPair(const float* p)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

inline __m128d load2(const float* p)
{
    return _mm_cvtps_pd(loadPair(p));
}

inline void store2(float* p, __m128d v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
}

// max (x, lo) takes lo only where x < lo, as maxpd (lo, x) does; min (y, hi)
// takes hi only where hi < y, as minpd (hi, y) does (NaN and -0 pass).
inline __m128d clampBetween(__m128d x, __m128d lo, __m128d hi)
{
    return _mm_min_pd(hi, _mm_max_pd(lo, x));
}

inline __m128d unitClamp(__m128d x)
{
    return clampBetween(x, _mm_setzero_pd(), _mm_set1_pd(1.0));
}

} // namespace ktr::lanes
#endif
