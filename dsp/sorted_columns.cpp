#include "dsp/sorted_columns.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KTR_COLUMNS_X86 1
#endif

namespace ktr {

namespace {

// One list, the places found by one count pass (the same counts
// replaceSorted's short-list path takes).
void replaceColumn(float* list, std::int32_t size, std::ptrdiff_t stride, float leaving, float entering)
{
    std::int32_t belowLeaving = 0;
    std::int32_t belowEntering = 0;
    std::int32_t notAboveEntering = 0;
    for (std::int32_t k = 0; k < size; ++k) {
        const float v = list[k * stride];
        belowLeaving += v < leaving ? 1 : 0;
        belowEntering += v < entering ? 1 : 0;
        notAboveEntering += v <= entering ? 1 : 0;
    }
    const std::int32_t j = std::min(belowLeaving, size - 1);
    std::int32_t to = 0;
    if (entering >= leaving) {
        to = std::max(belowEntering, j + 1) - 1;
        for (std::int32_t k = j; k < to; ++k)
            list[k * stride] = list[(k + 1) * stride];
    } else {
        to = std::min(notAboveEntering, j);
        for (std::int32_t k = j; k > to; --k)
            list[k * stride] = list[(k - 1) * stride];
    }
    list[to * stride] = entering;
}

#if KTR_COLUMNS_X86

// Where mask is set a, else b. A blend written with the intrinsic is
// turned by gcc into a generic select that it then expands lane by lane
// inside a function with its own target, so the one instruction is spelled
// out; it only picks values and so keeps every bit.
__attribute__((target("avx"), always_inline)) inline __m256 select(__m256 mask, __m256 a, __m256 b)
{
    __m256 picked;
    asm("vblendvps %3, %2, %1, %0" : "=x"(picked) : "x"(b), "x"(a), "x"(mask));
    return picked;
}

// Eight lists per step. Counts and places are small whole numbers held
// exactly in floats (AVX has no 256-bit integer arithmetic). Entry k of a
// list takes the entering value when k is its place `to`, its neighbour
// when k lies between the leaving place j and `to` (the next one when the
// entering value is not below the leaving one, else the previous one), and
// stays otherwise. 64-bit Windows keeps the stack only 16-byte aligned: the
// loops use few enough vectors that none is spilled, and call nothing.
__attribute__((target("avx"))) std::int32_t replaceColumnsAvx(float* lists, std::int32_t size,
                                                               std::int32_t columns, const float* leaving,
                                                               const float* entering)
{
    const std::ptrdiff_t stride = columns;
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 lastEntry = _mm256_set1_ps(static_cast<float>(size - 1));
    std::int32_t c = 0;
    for (; c + 8 <= columns; c += 8) {
        float* base = lists + c;
        const __m256 lv = _mm256_loadu_ps(leaving + c);
        const __m256 en = _mm256_loadu_ps(entering + c);
        const __m256 rising = _mm256_cmp_ps(en, lv, _CMP_GE_OQ);
        __m256 belowLeaving = _mm256_setzero_ps();
        __m256 belowEntering = _mm256_setzero_ps();
        __m256 notAboveEntering = _mm256_setzero_ps();
        // A list whose entering value is not below its leaving one needs the
        // count of entries below the entering value, the others the count
        // of those not above it, which is the count below the next float up
        // when that float is a normal number (denormals-are-zero cannot
        // change the comparison then) or infinity. So when every entering
        // value is a finite normal one, one count serves each list.
        const __m256 magnitude = _mm256_and_ps(en, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
        const __m256 plain = _mm256_and_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(0x1p-125f), _CMP_GE_OQ),
                                           _mm256_cmp_ps(magnitude, _mm256_set1_ps(0x1.fffffep127f), _CMP_LE_OQ));
        if (_mm256_movemask_ps(plain) == 0xff) {
            const __m128i low = _mm_castps_si128(_mm256_castps256_ps128(en));
            const __m128i high = _mm_castps_si128(_mm256_extractf128_ps(en, 1));
            const __m128i unit = _mm_set1_epi32(1);
            // The next float up: one step of the bits away from zero when
            // positive, towards it when negative.
            const __m128i lowUp = _mm_add_epi32(low, _mm_or_si128(_mm_srai_epi32(low, 31), unit));
            const __m128i highUp = _mm_add_epi32(high, _mm_or_si128(_mm_srai_epi32(high, 31), unit));
            const __m256 up =
                _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_castsi128_ps(lowUp)), _mm_castsi128_ps(highUp), 1);
            const __m256 threshold = select(rising, en, up);
            for (std::int32_t k = 0; k < size; ++k) {
                const __m256 v = _mm256_loadu_ps(base + k * stride);
                belowLeaving = _mm256_add_ps(belowLeaving, _mm256_and_ps(_mm256_cmp_ps(v, lv, _CMP_LT_OQ), one));
                belowEntering =
                    _mm256_add_ps(belowEntering, _mm256_and_ps(_mm256_cmp_ps(v, threshold, _CMP_LT_OQ), one));
            }
            notAboveEntering = belowEntering;
        } else {
            for (std::int32_t k = 0; k < size; ++k) {
                const __m256 v = _mm256_loadu_ps(base + k * stride);
                belowLeaving = _mm256_add_ps(belowLeaving, _mm256_and_ps(_mm256_cmp_ps(v, lv, _CMP_LT_OQ), one));
                belowEntering =
                    _mm256_add_ps(belowEntering, _mm256_and_ps(_mm256_cmp_ps(v, en, _CMP_LT_OQ), one));
                notAboveEntering =
                    _mm256_add_ps(notAboveEntering, _mm256_and_ps(_mm256_cmp_ps(v, en, _CMP_LE_OQ), one));
            }
        }
        const __m256 j = _mm256_min_ps(belowLeaving, lastEntry);
        const __m256 toRising = _mm256_sub_ps(_mm256_max_ps(belowEntering, _mm256_add_ps(j, one)), one);
        const __m256 toFalling = _mm256_min_ps(notAboveEntering, j);
        const __m256 to = select(rising, toRising, toFalling);
        const __m256 lo = _mm256_min_ps(j, to);
        const __m256 hi = _mm256_max_ps(j, to);
        // Only the rows from the lowest to the highest place of the eight
        // lists can change.
        const __m128 lo4 = _mm_min_ps(_mm256_castps256_ps128(lo), _mm256_extractf128_ps(lo, 1));
        const __m128 hi4 = _mm_max_ps(_mm256_castps256_ps128(hi), _mm256_extractf128_ps(hi, 1));
        const __m128 lo2 = _mm_min_ps(lo4, _mm_movehl_ps(lo4, lo4));
        const __m128 hi2 = _mm_max_ps(hi4, _mm_movehl_ps(hi4, hi4));
        const auto first = static_cast<std::int32_t>(_mm_cvtss_f32(_mm_min_ss(lo2, _mm_shuffle_ps(lo2, lo2, 1))));
        const auto last = static_cast<std::int32_t>(_mm_cvtss_f32(_mm_max_ss(hi2, _mm_shuffle_ps(hi2, hi2, 1))));
        __m256 kv = _mm256_set1_ps(static_cast<float>(first));
        __m256 cur = _mm256_loadu_ps(base + first * stride);
        __m256 prev = first > 0 ? _mm256_loadu_ps(base + (first - 1) * stride) : cur;
        for (std::int32_t k = first; k <= last; ++k) {
            const __m256 next = k + 1 < size ? _mm256_loadu_ps(base + (k + 1) * stride) : cur;
            const __m256 between =
                _mm256_and_ps(_mm256_cmp_ps(kv, lo, _CMP_GE_OQ), _mm256_cmp_ps(kv, hi, _CMP_LE_OQ));
            __m256 out = select(between, select(rising, next, prev), cur);
            out = select(_mm256_cmp_ps(kv, to, _CMP_EQ_OQ), en, out);
            _mm256_storeu_ps(base + k * stride, out);
            prev = cur;
            cur = next;
            kv = _mm256_add_ps(kv, one);
        }
    }
    return c;
}

bool avxAvailable()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

#endif

} // namespace

void replaceSortedColumns(float* lists, std::int32_t size, std::int32_t columns, const float* leaving,
                          const float* entering)
{
    std::int32_t done = 0;
#if KTR_COLUMNS_X86
    static const bool useAvx = avxAvailable();
    if (useAvx)
        done = replaceColumnsAvx(lists, size, columns, leaving, entering);
#endif
    for (std::int32_t c = done; c < columns; ++c)
        replaceColumn(lists + c, size, columns, leaving[c], entering[c]);
}

} // namespace ktr
