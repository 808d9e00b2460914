#include "restoration/noise/changed_bins_avx512.h"

#include "dsp/cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

namespace ktr {

KTR_AVX512_INTRINSICS_BEGIN

namespace {

// The bin indices of mask's set lanes (indices holds the group's sixteen),
// in order, into the list from entry n on; returns the new list end. The packing is done in a
// register: a packing store straight to memory is slow on some processors.
__attribute__((KTR_TARGET_AVX512, always_inline)) inline std::int32_t
appendLanes16(std::int32_t* list, std::int32_t n, __m512i indices, __mmask16 mask)
{
    const auto changed = static_cast<std::int32_t>(__builtin_popcount(static_cast<unsigned>(mask)));
    const auto filled = static_cast<__mmask16>((1u << changed) - 1u);
    _mm512_mask_storeu_epi32(list + n, filled, _mm512_maskz_compress_epi32(mask, indices));
    return n + changed;
}

} // namespace

__attribute__((KTR_TARGET_AVX512)) std::int32_t changedBinsAvx512(const float* held, const float* now,
                                                                  std::int32_t count, std::int32_t* list)
{
    const __m512i step = _mm512_set1_epi32(16);
    __m512i indices = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    std::int32_t n = 0;
    for (std::int32_t i = 0; i + 16 <= count; i += 16) {
        const __mmask16 mask =
            _mm512_cmp_ps_mask(_mm512_loadu_ps(held + i), _mm512_loadu_ps(now + i), _CMP_NEQ_UQ);
        n = appendLanes16(list, n, indices, mask);
        indices = _mm512_add_epi32(indices, step);
    }
    return n;
}

__attribute__((KTR_TARGET_AVX512)) std::int32_t changedBinsAvx512(const double* held, const double* now,
                                                                  std::int32_t count, std::int32_t* list)
{
    const __m512i step = _mm512_set1_epi32(16);
    __m512i indices = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    std::int32_t n = 0;
    for (std::int32_t i = 0; i + 16 <= count; i += 16) {
        const __mmask8 low =
            _mm512_cmp_pd_mask(_mm512_loadu_pd(held + i), _mm512_loadu_pd(now + i), _CMP_NEQ_UQ);
        const __mmask8 high =
            _mm512_cmp_pd_mask(_mm512_loadu_pd(held + i + 8), _mm512_loadu_pd(now + i + 8), _CMP_NEQ_UQ);
        n = appendLanes16(list, n, indices, _mm512_kunpackb(high, low));
        indices = _mm512_add_epi32(indices, step);
    }
    return n;
}

KTR_AVX512_INTRINSICS_END

} // namespace ktr

#else

namespace ktr {

std::int32_t changedBinsAvx512(const float*, const float*, std::int32_t, std::int32_t*)
{
    return 0;
}

std::int32_t changedBinsAvx512(const double*, const double*, std::int32_t, std::int32_t*)
{
    return 0;
}

} // namespace ktr

#endif
