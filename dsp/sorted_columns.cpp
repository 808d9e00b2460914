#include "dsp/sorted_columns.h"

#include "dsp/cpu_features.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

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

// Lists per call of the AVX pass, a multiple of 8.
constexpr std::int32_t kAvxChunk = 64;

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

// Entry k (all lanes of kv) after the replacement: between the places lo
// and hi it takes its next or previous neighbour, at `to` the entering value.
__attribute__((target("avx"), always_inline)) inline __m256 movedEntry(__m256 kv, __m256 lo, __m256 hi, __m256 to,
                                                                      __m256 rising, __m256 en, __m256 prev,
                                                                      __m256 cur, __m256 next)
{
    const __m256 between = _mm256_and_ps(_mm256_cmp_ps(kv, lo, _CMP_GE_OQ), _mm256_cmp_ps(kv, hi, _CMP_LE_OQ));
    const __m256 out = select(between, select(rising, next, prev), cur);
    return select(_mm256_cmp_ps(kv, to, _CMP_EQ_OQ), en, out);
}

// Eight lists per step, `count` (a multiple of 8) lists side by side at a
// stride of `stride`. Counts and places are small whole numbers held
// exactly in floats (AVX has no 256-bit integer arithmetic). Entry k of a
// list takes the entering value when k is its place `to`, its neighbour
// when k lies between the leaving place j and `to` (the next one when the
// entering value is not below the leaving one, else the previous one), and
// stays otherwise. 64-bit Windows keeps the stack only 16-byte aligned: the
// loops use few enough vectors that none is spilled, and call nothing.
__attribute__((target("avx"))) void replaceColumnsAvx(float* lists, std::int32_t size, std::ptrdiff_t stride,
                                                       std::int32_t count, const float* leaving,
                                                       const float* entering)
{
    // A list whose entering value is not below its leaving one places it
    // by the count of entries below it, the others by the count of entries
    // not above it. That is the count below the next float up when that
    // float is a normal number (denormals-are-zero cannot change the
    // comparison then) or infinity, so for every entering value from 2^-125
    // to the largest finite one in magnitude a single count below bounds[c]
    // serves the list. Bit g of threeCounts is set when one of the lists
    // 8g .. 8g + 7 has an entering value below its leaving one (or either is
    // NaN) outside that range, so the group takes both counts.
    float bounds[kAvxChunk];
    std::uint32_t threeCounts = 0;
    for (std::int32_t c = 0; c < count; c += 8) {
        const __m256 lv = _mm256_loadu_ps(leaving + c);
        const __m256 en = _mm256_loadu_ps(entering + c);
        const __m256 rising = _mm256_cmp_ps(en, lv, _CMP_GE_OQ);
        const __m256 magnitude = _mm256_and_ps(en, _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff)));
        const __m256 plain = _mm256_and_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(0x1p-125f), _CMP_GE_OQ),
                                           _mm256_cmp_ps(magnitude, _mm256_set1_ps(0x1.fffffep127f), _CMP_LE_OQ));
        if (_mm256_movemask_ps(_mm256_or_ps(rising, plain)) != 0xff)
            threeCounts |= 1u << (c / 8);
        // The next float up: one step of the bits away from zero when
        // positive, towards it when negative.
        const __m128i unit = _mm_set1_epi32(1);
        const __m128i low = _mm_castps_si128(_mm256_castps256_ps128(en));
        const __m128i high = _mm_castps_si128(_mm256_extractf128_ps(en, 1));
        const __m128i lowUp = _mm_add_epi32(low, _mm_or_si128(_mm_srai_epi32(low, 31), unit));
        const __m128i highUp = _mm_add_epi32(high, _mm_or_si128(_mm_srai_epi32(high, 31), unit));
        const __m256 up =
            _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_castsi128_ps(lowUp)), _mm_castsi128_ps(highUp), 1);
        _mm256_storeu_ps(bounds + c, select(rising, en, up));
    }
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 lastEntry = _mm256_set1_ps(static_cast<float>(size - 1));
    for (std::int32_t c = 0; c < count; c += 8) {
        float* base = lists + c;
        const __m256 lv = _mm256_loadu_ps(leaving + c);
        const __m256 en = _mm256_loadu_ps(entering + c);
        const __m256 rising = _mm256_cmp_ps(en, lv, _CMP_GE_OQ);
        __m256 belowLeaving = _mm256_setzero_ps();
        __m256 belowEntering = _mm256_setzero_ps();
        __m256 notAboveEntering = _mm256_setzero_ps();
        if ((threeCounts >> (c / 8) & 1u) == 0) {
            const __m256 bound = _mm256_loadu_ps(bounds + c);
            // Even and odd entries counted apart, so that the sums do not
            // wait on each other; whole numbers add exactly in any order.
            __m256 oddBelowLeaving = _mm256_setzero_ps();
            __m256 oddBelowEntering = _mm256_setzero_ps();
            std::int32_t k = 0;
            for (; k + 2 <= size; k += 2) {
                const __m256 v = _mm256_loadu_ps(base + k * stride);
                const __m256 w = _mm256_loadu_ps(base + (k + 1) * stride);
                belowLeaving = _mm256_add_ps(belowLeaving, _mm256_and_ps(_mm256_cmp_ps(v, lv, _CMP_LT_OQ), one));
                belowEntering =
                    _mm256_add_ps(belowEntering, _mm256_and_ps(_mm256_cmp_ps(v, bound, _CMP_LT_OQ), one));
                oddBelowLeaving =
                    _mm256_add_ps(oddBelowLeaving, _mm256_and_ps(_mm256_cmp_ps(w, lv, _CMP_LT_OQ), one));
                oddBelowEntering =
                    _mm256_add_ps(oddBelowEntering, _mm256_and_ps(_mm256_cmp_ps(w, bound, _CMP_LT_OQ), one));
            }
            if (k < size) {
                const __m256 v = _mm256_loadu_ps(base + k * stride);
                belowLeaving = _mm256_add_ps(belowLeaving, _mm256_and_ps(_mm256_cmp_ps(v, lv, _CMP_LT_OQ), one));
                belowEntering =
                    _mm256_add_ps(belowEntering, _mm256_and_ps(_mm256_cmp_ps(v, bound, _CMP_LT_OQ), one));
            }
            belowLeaving = _mm256_add_ps(belowLeaving, oddBelowLeaving);
            belowEntering = _mm256_add_ps(belowEntering, oddBelowEntering);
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
        // The last entry has no next one; where it lies in the range it takes
        // its previous one or the entering value, so cur stands in.
        const std::int32_t inner = std::min(last, size - 2);
        std::int32_t k = first;
        // Three entries per step, the three neighbours taking turns in the
        // same registers.
        for (; k + 2 <= inner; k += 3) {
            const __m256 next = _mm256_loadu_ps(base + (k + 1) * stride);
            _mm256_storeu_ps(base + k * stride, movedEntry(kv, lo, hi, to, rising, en, prev, cur, next));
            kv = _mm256_add_ps(kv, one);
            prev = _mm256_loadu_ps(base + (k + 2) * stride);
            _mm256_storeu_ps(base + (k + 1) * stride, movedEntry(kv, lo, hi, to, rising, en, cur, next, prev));
            kv = _mm256_add_ps(kv, one);
            cur = _mm256_loadu_ps(base + (k + 3) * stride);
            _mm256_storeu_ps(base + (k + 2) * stride, movedEntry(kv, lo, hi, to, rising, en, next, prev, cur));
            kv = _mm256_add_ps(kv, one);
            // prev now holds entry k + 2 and cur entry k + 3.
        }
        for (; k <= inner; ++k) {
            const __m256 next = _mm256_loadu_ps(base + (k + 1) * stride);
            _mm256_storeu_ps(base + k * stride, movedEntry(kv, lo, hi, to, rising, en, prev, cur, next));
            prev = cur;
            cur = next;
            kv = _mm256_add_ps(kv, one);
        }
        if (k <= last)
            _mm256_storeu_ps(base + k * stride, movedEntry(kv, lo, hi, to, rising, en, prev, cur, cur));
    }
}

// Entry k of eight held lists (see replaceHeldSortedColumns). The leaving
// value's place j is the first entry not below it, and the entering value's
// place the one replaceSorted gives it, so with o the entry, p the one
// before and x the one after:
//   en >= lv: below j (o < lv) o stays, from j on the entry takes
//             min(x, max(o, en)): x while x < en, then en, then o itself;
//   en < lv:  up to j (p < lv) the entry takes max(p, min(o, en)): o while
//             o <= en, then en, then p; above j o stays.
// Both rules read min(next, max(s, e)) with s = o and next = x where
// rising, s = p and next = o where falling, and e the entering value where
// the entry moves (rising: s not below lv; falling: s below lv), elsewhere
// `still` (-infinity where rising, +infinity where falling), which gives o.
// Where falling, min(o, max(p, en)) and max(p, min(o, en)) are both the
// middle one of p <= o and en. With neither NaN nor -0 about, min and max
// pick exact values and equal values have equal bits, so every entry ends as
// replaceSorted leaves it.
__attribute__((target("avx"), always_inline)) inline __m256 heldEntry(__m256 s, __m256 next, __m256 lv,
                                                                      __m256 en, __m256 still, __m256 rising)
{
    const __m256 moves = _mm256_xor_ps(_mm256_cmp_ps(s, lv, _CMP_LT_OQ), rising);
    return _mm256_min_ps(next, _mm256_max_ps(s, select(moves, en, still)));
}

// Whether the first count (a multiple of 8) entering values hold no NaN
// and no -0.
__attribute__((target("avx"))) bool heldEnteringAvx(const float* entering, std::int32_t count)
{
    const __m256 zero = _mm256_setzero_ps();
    __m256 found = zero;
    for (std::int32_t c = 0; c < count; c += 8) {
        const __m256 en = _mm256_loadu_ps(entering + c);
        // NaN, or a zero whose sign bit is set.
        found = _mm256_or_ps(found, _mm256_cmp_ps(en, en, _CMP_UNORD_Q));
        found = _mm256_or_ps(found, _mm256_and_ps(_mm256_cmp_ps(en, zero, _CMP_EQ_OQ), en));
    }
    return _mm256_movemask_ps(found) == 0;
}

// Eight held lists per step, count (a multiple of 8) lists side by side at
// a stride of `stride`; missing neighbours count as -infinity before the
// first entry and +infinity after the last. Two entries per step, each entry
// loaded once.
__attribute__((target("avx"))) void replaceHeldColumnsAvx(float* lists, std::int32_t size,
                                                           std::ptrdiff_t stride, std::int32_t count,
                                                           const float* leaving, const float* entering)
{
    const __m256 before = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    const __m256 after = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    for (std::int32_t c = 0; c < count; c += 8) {
        float* base = lists + c;
        const __m256 lv = _mm256_loadu_ps(leaving + c);
        const __m256 en = _mm256_loadu_ps(entering + c);
        const __m256 rising = _mm256_cmp_ps(en, lv, _CMP_GE_OQ);
        const __m256 still = select(rising, before, after);
        __m256 o = _mm256_loadu_ps(base);
        __m256 s = select(rising, o, before);
        std::int32_t k = 0;
        for (; k + 2 < size; k += 2) {
            const __m256 x = _mm256_loadu_ps(base + (k + 1) * stride);
            const __m256 y = _mm256_loadu_ps(base + (k + 2) * stride);
            const __m256 sx = select(rising, x, o);
            const __m256 sy = select(rising, y, x);
            _mm256_storeu_ps(base + k * stride, heldEntry(s, sx, lv, en, still, rising));
            _mm256_storeu_ps(base + (k + 1) * stride, heldEntry(sx, sy, lv, en, still, rising));
            s = sy;
            o = y;
        }
        for (; k < size; ++k) {
            const __m256 x = k + 1 < size ? _mm256_loadu_ps(base + (k + 1) * stride) : after;
            const __m256 sx = select(rising, x, o);
            _mm256_storeu_ps(base + k * stride, heldEntry(s, sx, lv, en, still, rising));
            s = sx;
            o = x;
        }
    }
}

// The max of a and b (vmaxps, a first): the plain intrinsic's undefined
// source operand trips gcc 12's maybe-uninitialized warning, the masked form
// with every lane set is the same instruction.
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512 max512(__m512 a, __m512 b)
{
    return _mm512_mask_max_ps(a, __mmask16{0xffff}, a, b);
}

// Entry k of sixteen held lists, s and next as in heldEntry: where the
// entry moves it takes min(next, max(s, en)), elsewhere it stays (both rules
// keep o there), so one max and one merge-masked min serve every lane.
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512
heldEntry512(__m512 s, __m512 o, __m512 next, __m512 lv, __m512 en, __mmask16 rising)
{
    const __mmask16 moves = _mm512_cmp_ps_mask(s, lv, _CMP_LT_OQ) ^ rising;
    return _mm512_mask_min_ps(o, moves, next, max512(s, en));
}

// heldEnteringAvx sixteen values at a time, count a multiple of 16.
__attribute__((KTR_TARGET_AVX512)) bool heldEntering512(const float* entering, std::int32_t count)
{
    const __m512 zero = _mm512_setzero_ps();
    const __m512i sign = _mm512_set1_epi32(static_cast<std::int32_t>(0x80000000u));
    __mmask16 found = 0;
    for (std::int32_t c = 0; c < count; c += 16) {
        const __m512 en = _mm512_loadu_ps(entering + c);
        // NaN, or a zero whose sign bit is set.
        found |= _mm512_cmp_ps_mask(en, en, _CMP_UNORD_Q);
        found |=
            _mm512_cmp_ps_mask(en, zero, _CMP_EQ_OQ) & _mm512_test_epi32_mask(_mm512_castps_si512(en), sign);
    }
    return found == 0;
}

// replaceHeldColumnsAvx sixteen lists per step, count a multiple of 16:
// each entry takes the same value as there.
__attribute__((KTR_TARGET_AVX512)) void replaceHeldColumns512(float* lists, std::int32_t size,
                                                              std::ptrdiff_t stride, std::int32_t count,
                                                              const float* leaving, const float* entering)
{
    const __m512 before = _mm512_set1_ps(-std::numeric_limits<float>::infinity());
    const __m512 after = _mm512_set1_ps(std::numeric_limits<float>::infinity());
    for (std::int32_t c = 0; c < count; c += 16) {
        float* base = lists + c;
        const __m512 lv = _mm512_loadu_ps(leaving + c);
        const __m512 en = _mm512_loadu_ps(entering + c);
        const __mmask16 rising = _mm512_cmp_ps_mask(en, lv, _CMP_GE_OQ);
        __m512 o = _mm512_loadu_ps(base);
        // s of entry 0: o where rising, the missing entry before it elsewhere.
        __m512 s = _mm512_mask_blend_ps(rising, before, o);
        std::int32_t k = 0;
        for (; k + 3 < size; k += 3) {
            const __m512 x = _mm512_loadu_ps(base + (k + 1) * stride);
            const __m512 y = _mm512_loadu_ps(base + (k + 2) * stride);
            const __m512 z = _mm512_loadu_ps(base + (k + 3) * stride);
            const __m512 sx = _mm512_mask_blend_ps(rising, o, x);
            const __m512 sy = _mm512_mask_blend_ps(rising, x, y);
            const __m512 sz = _mm512_mask_blend_ps(rising, y, z);
            _mm512_storeu_ps(base + k * stride, heldEntry512(s, o, sx, lv, en, rising));
            _mm512_storeu_ps(base + (k + 1) * stride, heldEntry512(sx, x, sy, lv, en, rising));
            _mm512_storeu_ps(base + (k + 2) * stride, heldEntry512(sy, y, sz, lv, en, rising));
            s = sz;
            o = z;
        }
        for (; k < size; ++k) {
            const __m512 x = k + 1 < size ? _mm512_loadu_ps(base + (k + 1) * stride) : after;
            const __m512 sx = _mm512_mask_blend_ps(rising, o, x);
            _mm512_storeu_ps(base + k * stride, heldEntry512(s, o, sx, lv, en, rising));
            s = sx;
            o = x;
        }
    }
}

bool avxAvailable()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

#endif

} // namespace

void replaceSortedColumns(float* lists, std::int32_t size, std::int32_t columns, std::ptrdiff_t stride,
                          const float* leaving, const float* entering)
{
    std::int32_t done = 0;
#if KTR_COLUMNS_X86
    static const bool useAvx = avxAvailable();
    if (useAvx) {
        while (done + 8 <= columns) {
            const std::int32_t count = std::min(kAvxChunk, (columns - done) / 8 * 8);
            replaceColumnsAvx(lists + done, size, stride, count, leaving + done, entering + done);
            done += count;
        }
    }
#endif
    for (std::int32_t c = done; c < columns; ++c)
        replaceColumn(lists + c, size, stride, leaving[c], entering[c]);
}

bool replaceHeldSortedColumns(float* lists, std::int32_t size, std::int32_t columns, std::ptrdiff_t stride,
                              const float* leaving, const float* entering)
{
    std::int32_t done = 0;
    bool held = true;
#if KTR_COLUMNS_X86
    std::int32_t wide = 0;
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = avxAvailable();
    if (useAvx512 || useAvx) {
        done = columns / 8 * 8;
        // With AVX-512 sixteen lists at a time, and a last eight with AVX.
        wide = useAvx512 ? done / 16 * 16 : 0;
        held =
            (wide == 0 || heldEntering512(entering, wide)) && heldEnteringAvx(entering + wide, done - wide);
    }
#endif
    for (std::int32_t c = done; c < columns; ++c)
        held = held && entering[c] == entering[c] && !(entering[c] == 0.0f && std::signbit(entering[c]));
    if (!held) {
        replaceSortedColumns(lists, size, columns, stride, leaving, entering);
        return false;
    }
#if KTR_COLUMNS_X86
    if (wide > 0)
        replaceHeldColumns512(lists, size, stride, wide, leaving, entering);
    if (done > wide)
        replaceHeldColumnsAvx(lists + wide, size, stride, done - wide, leaving + wide, entering + wide);
#endif
    for (std::int32_t c = done; c < columns; ++c)
        replaceColumn(lists + c, size, stride, leaving[c], entering[c]);
    return true;
}

} // namespace ktr
