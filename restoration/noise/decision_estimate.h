#pragma once
// decisionEstimate: the decision-directed estimate of the noise estimate
// per bin, eight bins at a time in AVX-512 lanes where the processor has
// them, then two at a time in SSE2 lanes (every x86-64 has them), else bin
// by bin. For i < count:
//
//   n        = noise[i] x noiseFactor + 1e-30
//   gamma    = power[i] / n,  previous = clean[i] / n
//   alpha    = 0.5 where gamma > (previous + 1) x jumpFactor, else smoothing
//   xi[i]    = max(gamma - 1, 0) x (1 - alpha) + alpha x previous
//   term[i]  = weight / (xi[i] + 1)
//
// The lanes carry out these IEEE operations in this order (the maximum and
// the choice of alpha as the scalar form makes them, NaN and -0 included),
// so the bits are those of the scalar form, which the compiler does not
// vectorise (it keeps the choice of alpha as a branch).

#include "dsp/cpu_features.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

struct DecisionConstants {
    double noiseFactor, jumpFactor, smoothing, weight;
};

// The bins below count rounded down to a multiple of 8 in 512-bit lanes;
// returns that many. Call only when cpuHasAvx512 () is true.
std::int32_t decisionEstimateAvx512(const float* power, const double* noise, const double* clean,
                                    std::int32_t count, const DecisionConstants& k, double* xi, double* term);

inline void decisionEstimate(const float* power, const double* noise, const double* clean, std::int32_t count,
                             const DecisionConstants& k, double* xi, double* term)
{
    static const bool useAvx512 = cpuHasAvx512();
    std::int32_t i = useAvx512 ? decisionEstimateAvx512(power, noise, clean, count, k, xi, term) : 0;
#if defined(__SSE2__)
    const __m128d factor = _mm_set1_pd(k.noiseFactor);
    const __m128d tiny = _mm_set1_pd(1e-30);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d zero = _mm_setzero_pd();
    const __m128d jump = _mm_set1_pd(k.jumpFactor);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d smoothing = _mm_set1_pd(k.smoothing);
    const __m128d weight = _mm_set1_pd(k.weight);
    for (; i + 2 <= count; i += 2) {
        const __m128d pw =
            _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(power + i))));
        const __m128d n = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(noise + i), factor), tiny);
        const __m128d gamma = _mm_div_pd(pw, n);
        const __m128d previous = _mm_div_pd(_mm_loadu_pd(clean + i), n);
        const __m128d jumps = _mm_cmpgt_pd(gamma, _mm_mul_pd(_mm_add_pd(previous, one), jump));
        const __m128d alpha = _mm_or_pd(_mm_and_pd(jumps, half), _mm_andnot_pd(jumps, smoothing));
        // max(a, 0) is a unless 0 > a, as maxpd (0, a) chooses.
        const __m128d above = _mm_max_pd(zero, _mm_sub_pd(gamma, one));
        const __m128d x = _mm_add_pd(_mm_mul_pd(above, _mm_sub_pd(one, alpha)), _mm_mul_pd(alpha, previous));
        _mm_storeu_pd(xi + i, x);
        _mm_storeu_pd(term + i, _mm_div_pd(weight, _mm_add_pd(x, one)));
    }
#endif
    for (; i < count; ++i) {
        const double pw = power[i];
        const double n = noise[i] * k.noiseFactor + 1e-30;
        const double gamma = pw / n;
        const double previous = clean[i] / n;
        const double alpha = gamma > (previous + 1.0) * k.jumpFactor ? 0.5 : k.smoothing;
        const double x = std::max(gamma - 1.0, 0.0) * (1.0 - alpha) + alpha * previous;
        xi[i] = x;
        term[i] = k.weight / (x + 1.0);
    }
}

} // namespace ktr
