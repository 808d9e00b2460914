#include "restoration/declick/first_above.h"

#include "dsp/cpu_features.h"

#include <bit>
#include <cmath>
#include <limits>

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
namespace {

// Which of the (up to eight) floats under `m` exceed t once widened. (The
// zero-masked widening: the plain one starts from an undefined register,
// which g++ 12 reports as maybe-uninitialized.)
__attribute__((KTR_TARGET_AVX512, always_inline)) inline unsigned above8(const float* x, __mmask8 m,
                                                                         __m512d t)
{
    const __m512d v = _mm512_maskz_cvtps_pd(0xFF, _mm256_maskz_loadu_ps(m, x));
    return _mm512_mask_cmp_pd_mask(m, v, t, _CMP_GT_OQ);
}

} // namespace

__attribute__((KTR_TARGET_AVX512)) std::int64_t firstAboveInRunAvx512(const float* run, std::int64_t length,
                                                                      double threshold)
{
    const __m512d t = _mm512_set1_pd(threshold);
    // A float exceeds the threshold exactly when it exceeds the largest
    // float at or below it (NaN stays NaN and exceeds nothing), so the whole
    // steps compare sixteen floats as they are.
    float floor = static_cast<float>(threshold);
    if (static_cast<double>(floor) > threshold) floor = std::nextafter(floor, -std::numeric_limits<float>::infinity());
    const __m512 f = _mm512_set1_ps(floor);
    std::int64_t j = 0;
    for (; j + 16 <= length; j += 16) {
        const unsigned above = _mm512_cmp_ps_mask(_mm512_loadu_ps(run + j), f, _CMP_GT_OQ);
        if (above != 0) return j + std::countr_zero(above);
    }
    for (; j < length; j += 8) {
        const std::int64_t left = length - j;
        const auto m = left >= 8 ? __mmask8(0xFF) : static_cast<__mmask8>((1u << left) - 1);
        if (const unsigned above = above8(run + j, m, t); above != 0) return j + std::countr_zero(above);
    }
    return length;
}
#else
std::int64_t firstAboveInRunAvx512(const float*, std::int64_t length, double)
{
    return length;
}
#endif

} // namespace ktr::first_above_detail
