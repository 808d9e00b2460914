#pragma once
// firstAbove: where a float ring first exceeds a threshold, for the
// detector's run scans, which meet a value above it only now and then.
//
//   firstAbove (ring, mask, from, to, threshold)
//       the least i in [from, to) with double(ring[i & mask]) > threshold,
//       else to (also when from >= to). Sixteen values per step in 512-bit
//       registers where the processor has AVX-512, else four in SSE2
//       registers where there are some: a float widens to a double exactly
//       and the comparison is the same one, so NaN never exceeds.

#include <algorithm>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

namespace first_above_detail {

// Whether the 512-bit form runs (chosen once).
bool wideScan();

// The least j in [0, length) with double(run[j]) > threshold, else length.
std::int64_t firstAboveInRunAvx512(const float* run, std::int64_t length, double threshold);

} // namespace first_above_detail

inline std::int64_t firstAbove(const float* ring, std::int64_t mask, std::int64_t from, std::int64_t to,
                               double threshold)
{
#if defined(__SSE2__)
    const __m128d t = _mm_set1_pd(threshold);
#endif
    const bool wide = first_above_detail::wideScan();
    std::int64_t i = from;
    while (i < to) {
        const std::int64_t at = i & mask;
        const std::int64_t length = std::min(to - i, mask + 1 - at);
        const float* run = ring + at;
        if (wide) {
            if (const std::int64_t j = first_above_detail::firstAboveInRunAvx512(run, length, threshold); j < length)
                return i + j;
            i += length;
            continue;
        }
        std::int64_t j = 0;
#if defined(__SSE2__)
        for (; j + 4 <= length; j += 4) {
            const __m128 v = _mm_loadu_ps(run + j);
            const int low = _mm_movemask_pd(_mm_cmpgt_pd(_mm_cvtps_pd(v), t));
            const int high = _mm_movemask_pd(_mm_cmpgt_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), t));
            if (const int above = low | high << 2; above != 0)
                return i + j + std::countr_zero(static_cast<unsigned>(above));
        }
#endif
        for (; j < length; ++j)
            if (static_cast<double>(run[j]) > threshold)
                return i + j;
        i += length;
    }
    return to;
}

} // namespace ktr
