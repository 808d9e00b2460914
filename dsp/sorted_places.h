#pragma once
// countPlaces: where two values belong in an ascending float list, by one
// branch-free counting pass (on the short lists of running order statistics
// a binary search's dependent loads and mispredicted branches cost more).
//
//   countPlaces<NotAbove> (list, size, a, b, below, second)
//       below  := the number of entries < a
//       second := the number of entries < b, or <= b when NotAbove
//
// On a sorted list these are the lower bound of a and the lower (upper)
// bound of b. Only plain comparisons: the caller keeps NaN out. The x86-64
// form counts four entries per instruction and takes the last partial
// block as an overlapping load with the counted lanes masked off, so the
// counts are the scalar ones exactly.

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KTR_SORTED_PLACES_SSE2 1
#endif

namespace ktr {

template <bool NotAbove>
inline void countPlaces(const float* list, std::int32_t size, float a, float b, std::int32_t& below,
                        std::int32_t& second)
{
    std::int32_t k = 0;
    std::int32_t c1 = 0;
    std::int32_t c2 = 0;
#if KTR_SORTED_PLACES_SSE2
    if (size >= 4) {
        const __m128 va = _mm_set1_ps(a);
        const __m128 vb = _mm_set1_ps(b);
        // Lane masks are -1 where true: subtracting them counts.
        __m128i n1 = _mm_setzero_si128();
        __m128i n2 = _mm_setzero_si128();
        for (; k + 4 <= size; k += 4) {
            const __m128 v = _mm_loadu_ps(list + k);
            n1 = _mm_sub_epi32(n1, _mm_castps_si128(_mm_cmplt_ps(v, va)));
            n2 = _mm_sub_epi32(n2, _mm_castps_si128(NotAbove ? _mm_cmple_ps(v, vb) : _mm_cmplt_ps(v, vb)));
        }
        if (k < size) {
            // The last four entries; the first 4 - (size - k) were counted.
            alignas(16) static constexpr std::int32_t kFresh[4][4] = {
                {0, 0, 0, 0}, {0, 0, 0, -1}, {0, 0, -1, -1}, {0, -1, -1, -1}};
            const __m128i fresh = _mm_load_si128(reinterpret_cast<const __m128i*>(kFresh[size - k]));
            const __m128 v = _mm_loadu_ps(list + size - 4);
            n1 = _mm_sub_epi32(n1, _mm_and_si128(fresh, _mm_castps_si128(_mm_cmplt_ps(v, va))));
            n2 = _mm_sub_epi32(
                n2, _mm_and_si128(fresh, _mm_castps_si128(NotAbove ? _mm_cmple_ps(v, vb) : _mm_cmplt_ps(v, vb))));
            k = size;
        }
        // Horizontal sums of both counters at once.
        __m128i s = _mm_add_epi32(_mm_unpacklo_epi64(n1, n2), _mm_unpackhi_epi64(n1, n2));
        s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(2, 3, 0, 1)));
        c1 = _mm_cvtsi128_si32(s);
        c2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(s, _MM_SHUFFLE(3, 2, 3, 2)));
    }
#endif
    for (; k < size; ++k) {
        const float v = list[k];
        c1 += v < a ? 1 : 0;
        if constexpr (NotAbove)
            c2 += v <= b ? 1 : 0;
        else
            c2 += v < b ? 1 : 0;
    }
    below = c1;
    second = c2;
}

} // namespace ktr
