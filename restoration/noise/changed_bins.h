#pragma once
// changedBins: the indices i < count where !(held[i] == now[i]) (NaN never
// equal, +0 and -0 alike), in order, written to list; returns how many.
// Per-bin caches test every bin but recompute few: the test runs four bins
// at a time without a branch (the changed lanes' indices are stored from a
// table by the lanes' mask and the list end advances by their number), so
// a row where repeats and changes mix costs no mispredictions; sixteen at a
// time in AVX-512 lanes where the processor has them (changed_bins_avx512.h).
// list must hold count + 3 entries (a store of four may pass the list's end).

#include "dsp/cpu_features.h"
#include "restoration/noise/changed_bins_avx512.h"

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

namespace changed_bins_detail {

#if defined(__SSE2__)
// The set lanes of a 4-bit mask, in order, and their number.
alignas(16) inline constexpr std::int32_t kLanes[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0},
    {1, 2, 0, 0}, {0, 1, 2, 0}, {3, 0, 0, 0}, {0, 3, 0, 0}, {1, 3, 0, 0}, {0, 1, 3, 0},
    {2, 3, 0, 0}, {0, 2, 3, 0}, {1, 2, 3, 0}, {0, 1, 2, 3},
};
inline constexpr std::int32_t kLaneCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

inline std::int32_t appendLanes(std::int32_t* list, std::int32_t n, std::int32_t i, int mask)
{
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(kLanes[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(list + n), _mm_add_epi32(lanes, _mm_set1_epi32(i)));
    return n + kLaneCount[mask];
}
#endif

template <typename T>
inline std::int32_t appendTail(const T* held, const T* now, std::int32_t i, std::int32_t count,
                               std::int32_t* list, std::int32_t n)
{
    for (; i < count; ++i) {
        list[n] = i;
        n += !(held[i] == now[i]) ? 1 : 0;
    }
    return n;
}

} // namespace changed_bins_detail

inline std::int32_t changedBins(const float* held, const float* now, std::int32_t count, std::int32_t* list)
{
    static const bool useAvx512 = cpuHasAvx512();
    std::int32_t n = useAvx512 ? changedBinsAvx512(held, now, count, list) : 0;
    std::int32_t i = useAvx512 ? count / 16 * 16 : 0;
#if defined(__SSE2__)
    // cmpneq is the unordered not-equal: true for NaN, false for +0 vs -0.
    for (; i + 4 <= count; i += 4) {
        const int mask = _mm_movemask_ps(_mm_cmpneq_ps(_mm_loadu_ps(held + i), _mm_loadu_ps(now + i)));
        n = changed_bins_detail::appendLanes(list, n, i, mask);
    }
#endif
    return changed_bins_detail::appendTail(held, now, i, count, list, n);
}

inline std::int32_t changedBins(const double* held, const double* now, std::int32_t count, std::int32_t* list)
{
    static const bool useAvx512 = cpuHasAvx512();
    std::int32_t n = useAvx512 ? changedBinsAvx512(held, now, count, list) : 0;
    std::int32_t i = useAvx512 ? count / 16 * 16 : 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const int low = _mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(held + i), _mm_loadu_pd(now + i)));
        const int high = _mm_movemask_pd(_mm_cmpneq_pd(_mm_loadu_pd(held + i + 2), _mm_loadu_pd(now + i + 2)));
        n = changed_bins_detail::appendLanes(list, n, i, low | (high << 2));
    }
#endif
    return changed_bins_detail::appendTail(held, now, i, count, list, n);
}

} // namespace ktr
