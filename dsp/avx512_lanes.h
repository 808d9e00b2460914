#pragma once
// Pass planning and lane helpers of the 512-bit kernels that compute eight
// outputs per register, each output from its position alone.
//
//   avx512::coverInEights (count, sixtyFour, pass);   count >= 8
//       covers the outputs [0, count): sixtyFour (i) for the outputs i ..
//       i + 63 where there are, then pass (starts) with starts an array of
//       1 to 8 first outputs, one register of eight outputs each: thirty-two
//       at a time, the outputs past the last whole thirty-two riding along
//       with that block in eights, the last eight ending at count
//       (recomputing a few with the same bits) instead of a long chain of
//       additions each.
//   avx512::coverInEights (count, pass);
//       the same with the sixty-four outputs also given to pass.
//   avx512::tapsBackInEights (at, first, last, step);
//       calls step (tap, j, b) for the taps j = first .. last (first >= 0)
//       in increasing order, with b nine registers from which
//       avx512::backFrom<tap> (b, s) gives at[8 s - j .. 8 s - j + 8) for
//       s = 0 .. 7 (tap is j mod 8 as a std::integral_constant). Eight taps'
//       values come from nine loads and lane shifts instead of sixty-four
//       loads that mostly straddle cache lines; nothing below at - last and
//       nothing from at + 64 - first on is read.
//
// The planners, the passes and the steps are always inlined into one kernel
// built for cpuHasAvx512() (dsp/cpu_features.h), so no 512-bit value is
// passed through memory (64-bit Windows aligns the stack to 16 bytes only).

#include "dsp/cpu_features.h"

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

namespace ktr::avx512 {

// The pass over the first kSums of the starts.
template <int kSums, class Pass>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void passFirst(const Pass& pass, const std::int32_t* starts)
{
    std::int32_t some[kSums];
    for (int s = 0; s < kSums; ++s) some[s] = starts[s];
    pass(some);
}

template <class SixtyFour, class Pass>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void coverInEights(std::int32_t count,
                                                                           const SixtyFour& sixtyFour,
                                                                           const Pass& pass)
{
    const std::int32_t tail = count % 32;
    const std::int32_t whole = count - tail;
    const std::int32_t alone = tail > 0 && whole >= 32 ? whole - 32 : whole;
    std::int32_t i = 0;
    for (; i + 64 <= alone; i += 64) sixtyFour(i);
    for (; i < alone; i += 32) {
        const std::int32_t starts[4] = {i, i + 8, i + 16, i + 24};
        pass(starts);
    }
    if (tail == 0)
        return;
    std::int32_t starts[8];
    int n = 0;
    for (; i < whole; i += 8) starts[n++] = i;
    for (; i + 8 < count; i += 8) starts[n++] = i;
    starts[n++] = count - 8;
    switch (n) {
    case 1: passFirst<1>(pass, starts); break;
    case 2: passFirst<2>(pass, starts); break;
    case 3: passFirst<3>(pass, starts); break;
    case 4: passFirst<4>(pass, starts); break;
    case 5: passFirst<5>(pass, starts); break;
    case 6: passFirst<6>(pass, starts); break;
    case 7: passFirst<7>(pass, starts); break;
    default: pass(starts); break;
    }
}

template <class Pass>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void coverInEights(std::int32_t count, const Pass& pass)
{
    coverInEights(
        count,
        [&](std::int32_t i) __attribute__((KTR_TARGET_AVX512, always_inline)) {
            const std::int32_t starts[8] = {i, i + 8, i + 16, i + 24, i + 32, i + 40, i + 48, i + 56};
            pass(starts);
        },
        pass);
}

template <int kTap>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512d backFrom(const __m512d (&b)[9], int s)
{
    if constexpr (kTap == 0) {
        return b[s + 1];
    } else {
        // The zero-masked form with all lanes kept: the same instruction,
        // without the plain form's undefined pass-through value.
        return _mm512_castsi512_pd(
            _mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(b[s + 1]), _mm512_castpd_si512(b[s]), 8 - kTap));
    }
}

// Tap j0 + kTap when it lies in [first, last].
template <int kTap, class Step>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void tapIfIn(const Step& step, std::int32_t j0,
                                                                     std::int32_t first, std::int32_t last,
                                                                     const __m512d (&b)[9])
{
    if (j0 + kTap >= first && j0 + kTap <= last)
        step(std::integral_constant<int, kTap>{}, j0 + kTap, b);
}

// The eight taps from j0 on that lie in [first, last], in increasing order.
template <class Step>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void tapsOfBlock(const Step& step, std::int32_t j0,
                                                                         std::int32_t first, std::int32_t last,
                                                                         const __m512d (&b)[9])
{
    if (j0 >= first && j0 + 7 <= last) {
        step(std::integral_constant<int, 0>{}, j0, b);
        step(std::integral_constant<int, 1>{}, j0 + 1, b);
        step(std::integral_constant<int, 2>{}, j0 + 2, b);
        step(std::integral_constant<int, 3>{}, j0 + 3, b);
        step(std::integral_constant<int, 4>{}, j0 + 4, b);
        step(std::integral_constant<int, 5>{}, j0 + 5, b);
        step(std::integral_constant<int, 6>{}, j0 + 6, b);
        step(std::integral_constant<int, 7>{}, j0 + 7, b);
    } else {
        tapIfIn<0>(step, j0, first, last, b);
        tapIfIn<1>(step, j0, first, last, b);
        tapIfIn<2>(step, j0, first, last, b);
        tapIfIn<3>(step, j0, first, last, b);
        tapIfIn<4>(step, j0, first, last, b);
        tapIfIn<5>(step, j0, first, last, b);
        tapIfIn<6>(step, j0, first, last, b);
        tapIfIn<7>(step, j0, first, last, b);
    }
}

template <class Step>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void tapsBackInEights(const double* at, std::int32_t first,
                                                                              std::int32_t last, const Step& step)
{
    for (std::int32_t j0 = first / 8 * 8; j0 <= last; j0 += 8) {
        // b[t] holds at[8 (t - 1) - j0 ..]; of b[0] only the lanes that
        // the block's taps reach are read, of b[8] only those below
        // at + 64 - first.
        const std::int32_t reach = last - j0 < 7 ? last - j0 : 7;
        const std::int32_t from = first > j0 ? first - j0 : 0;
        __m512d b[9];
        b[0] = _mm512_maskz_loadu_pd(static_cast<__mmask8>(0xFF00u >> reach), at - 8 - j0);
#pragma GCC unroll 8
        for (int t = 1; t < 8; ++t) b[t] = _mm512_loadu_pd(at + 8 * (t - 1) - j0);
        b[8] = _mm512_maskz_loadu_pd(static_cast<__mmask8>(0xFFu >> from), at + 56 - j0);
        tapsOfBlock(step, j0, first, last, b);
    }
}

} // namespace ktr::avx512
