/*
 * Runs the 512-bit part of decisionEstimate: each pass takes eight bins, divides power and clean
 * by the scaled noise, chooses alpha by mask and stores xi and term. The returned index is where
 * the caller's SSE2 and scalar loops carry on. Builds for other processors get a stub that leaves
 * them every bin.
 */
#include "restoration/noise/decision_estimate.h"

#include "dsp/cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

namespace ktr {

KTR_AVX512_INTRINSICS_BEGIN

// Only AVX-512 F, not FMA (a fused multiply-add rounds once); the loop calls
// nothing, so no 512-bit value goes through the stack.
__attribute__((KTR_TARGET_AVX512)) std::int32_t
decisionEstimateAvx512(const float* power, const double* noise, const double* clean, std::int32_t count,
                       const DecisionConstants& k, double* xi, double* term)
{
    const __m512d factor = _mm512_set1_pd(k.noiseFactor);
    const __m512d tiny = _mm512_set1_pd(1e-30);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d jump = _mm512_set1_pd(k.jumpFactor);
    const __m512d half = _mm512_set1_pd(0.5);
    const __m512d smoothing = _mm512_set1_pd(k.smoothing);
    const __m512d weight = _mm512_set1_pd(k.weight);
    std::int32_t i = 0;
    // With count = 21 the passes start at 0 and 8 and 16 is returned, leaving bins 16 to 20.
    for (; i + 8 <= count; i += 8) {
        const __m512d pw = _mm512_cvtps_pd(_mm256_loadu_ps(power + i));
        const __m512d n = _mm512_add_pd(_mm512_mul_pd(_mm512_loadu_pd(noise + i), factor), tiny);
        const __m512d gamma = _mm512_div_pd(pw, n);
        const __m512d previous = _mm512_div_pd(_mm512_loadu_pd(clean + i), n);
        // The ordered compare is false for NaN, so such a bin takes smoothing, as in the scalar
        // form.
        const __mmask8 jumps =
            _mm512_cmp_pd_mask(gamma, _mm512_mul_pd(_mm512_add_pd(previous, one), jump), _CMP_GT_OQ);
        // A set bit picks half: gamma 10, previous 1 and jumpFactor 4 give 10 > 8, so xi = 9 x 0.5
        // + 0.5 x 1 = 5.
        const __m512d alpha = _mm512_mask_blend_pd(jumps, smoothing, half);
        // max(a, 0) is a unless 0 > a, as maxpd (0, a) chooses.
        const __m512d above = _mm512_max_pd(zero, _mm512_sub_pd(gamma, one));
        const __m512d x =
            _mm512_add_pd(_mm512_mul_pd(above, _mm512_sub_pd(one, alpha)), _mm512_mul_pd(alpha, previous));
        _mm512_storeu_pd(xi + i, x);
        _mm512_storeu_pd(term + i, _mm512_div_pd(weight, _mm512_add_pd(x, one)));
    }
    return i;
}

KTR_AVX512_INTRINSICS_END

} // namespace ktr

#else

namespace ktr {

std::int32_t decisionEstimateAvx512(const float*, const double*, const double*, std::int32_t,
                                    const DecisionConstants&, double*, double*)
{
    return 0;
}

} // namespace ktr

#endif
