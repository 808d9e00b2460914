/*
 * Finds the first value above a limit in one contiguous run, sixteen floats per step with the
 * remainder under a mask, and settles once whether the processor allows this; on other
 * architectures a stub reports no hit.
 */
#include "restoration/declick/first_above.h"

#include "dsp/cpu_features.h"

#include <bit>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace ktr::first_above_detail {

bool wideScan()
{
    static const bool useAvx512 = cpuHasAvx512();
    return useAvx512;
}

#if defined(__x86_64__) || defined(_M_X64)
__attribute__((KTR_TARGET_AVX512)) std::int64_t firstAboveInRunAvx512(const float* run, std::int64_t length,
                                                                      float limit)
{
    const __m512 f = _mm512_set1_ps(limit);
    std::int64_t j = 0;
    for (; j + 16 <= length; j += 16) {
        const unsigned above = _mm512_cmp_ps_mask(_mm512_loadu_ps(run + j), f, _CMP_GT_OQ);
        if (above != 0) return j + std::countr_zero(above);
    }
    if (j < length) {
        // With 5 values left the mask is (1 << 5) - 1 = 31. The masked load touches no memory past
        // the run.
        const auto m = static_cast<__mmask16>((1u << (length - j)) - 1);
        const unsigned above = _mm512_mask_cmp_ps_mask(m, _mm512_maskz_loadu_ps(m, run + j), f, _CMP_GT_OQ);
        if (above != 0) return j + std::countr_zero(above);
    }
    return length;
}
#else
std::int64_t firstAboveInRunAvx512(const float*, std::int64_t length, float)
{
    return length;
}
#endif

} // namespace ktr::first_above_detail
