#pragma once
// firstAbove: where a float ring first exceeds a threshold, for the
// detector's run scans, which meet a value above it only now and then.
//
//   firstAbove (ring, mask, from, to, threshold)
//       the least i in [from, to) with double(ring[i & mask]) > threshold,
//       else to (also when from >= to). Sixteen values per step in 512-bit
//       registers where the processor has AVX-512, else four in SSE2
//       registers where there are some, each compared as a float against
//       the largest float at or below the threshold: the same answer as the
//       double comparison, and NaN never exceeds.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

namespace first_above_detail {

// Whether the 512-bit form runs (chosen once).
bool wideScan();

// The largest float at or below t (NaN for NaN): a float exceeds t exactly
// when it exceeds this one, so the vector steps compare floats as they are.
inline float floatAtOrBelow(double t)
{
    const auto f = static_cast<float>(t);
    return static_cast<double>(f) > t ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

// The least j in [0, length) with run[j] > limit, else length.
std::int64_t firstAboveInRunAvx512(const float* run, std::int64_t length, float limit);

} // namespace first_above_detail

inline std::int64_t firstAbove(const float* ring, std::int64_t mask, std::int64_t from, std::int64_t to,
                               double threshold)
{
    const float limit = first_above_detail::floatAtOrBelow(threshold);
#if defined(__SSE2__)
    const __m128 f = _mm_set1_ps(limit);
#endif
    const bool wide = first_above_detail::wideScan();
    std::int64_t i = from;
    while (i < to) {
        const std::int64_t at = i & mask;
        const std::int64_t length = std::min(to - i, mask + 1 - at);
        const float* run = ring + at;
        if (wide) {
            if (const std::int64_t j = first_above_detail::firstAboveInRunAvx512(run, length, limit); j < length)
                return i + j;
            i += length;
            continue;
        }
        std::int64_t j = 0;
#if defined(__SSE2__)
        for (; j + 4 <= length; j += 4) {
            if (const int above = _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(run + j), f)); above != 0)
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
