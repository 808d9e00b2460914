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
//   avx512::tapsBackInEights (at, first, last, sums, step);
//       calls step (j, before) for the taps j = first .. last (first >= 0)
//       in increasing order, before (s) giving at[8 s - j .. 8 s - j + 8)
//       for s = 0 .. 7, the step adding to the eight registers sums. The
//       taps go in blocks of eight from multiples of eight, each block's
//       values from nine loads and lane shifts instead of sixty-four loads
//       that mostly straddle cache lines. Nothing below at - last and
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
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void passFirst(const Pass& pass,
                                                                        const std::int32_t* starts)
{
    std::int32_t some[kSums];
    for (int s = 0; s < kSums; ++s) some[s] = starts[s];
    pass(some);
}

template <class SixtyFour, class Pass>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void
coverInEights(std::int32_t count, const SixtyFour& sixtyFour, const Pass& pass)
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
    if (tail == 0) return;
    std::int32_t starts[8];
    int n = 0;
    for (; i < whole; i += 8) starts[n++] = i;
    for (; i + 8 < count; i += 8) starts[n++] = i;
    starts[n++] = count - 8;
    switch (n) {
    case 1:
        passFirst<1>(pass, starts);
        break;
    case 2:
        passFirst<2>(pass, starts);
        break;
    case 3:
        passFirst<3>(pass, starts);
        break;
    case 4:
        passFirst<4>(pass, starts);
        break;
    case 5:
        passFirst<5>(pass, starts);
        break;
    case 6:
        passFirst<6>(pass, starts);
        break;
    case 7:
        passFirst<7>(pass, starts);
        break;
    default:
        pass(starts);
        break;
    }
}

template <class Pass>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void coverInEights(std::int32_t count,
                                                                            const Pass& pass)
{
    coverInEights(
        count,
        [&](std::int32_t i) __attribute__((KTR_TARGET_AVX512, always_inline)) {
            const std::int32_t starts[8] = {i, i + 8, i + 16, i + 24, i + 32, i + 40, i + 48, i + 56};
            pass(starts);
        },
        pass);
}

// The values of tap j0 + kTap of a block from the block's nine
// registers b (b[t] holding at[8 (t - 1) - j0 ..]).
template <int kTap>
struct ShiftedBack {
    const __m512d (&b)[9];

    __attribute__((KTR_TARGET_AVX512, always_inline)) __m512d operator()(int s) const
    {
        if constexpr (kTap == 0) {
            return b[s + 1];
        } else {
            // The zero-masked form with all lanes kept: the same instruction,
            // without the plain form's undefined pass-through value.
            return _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(b[s + 1]),
                                                                 _mm512_castpd_si512(b[s]), 8 - kTap));
        }
    }
};

// An empty statement that seems to change the block's registers from the
// sums: the compiler then forms each tap's lane shifts only after the
// previous tap's sums, instead of all fifty-six at once, which would not fit
// in the registers and be spilled.
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void heldUntilHere(const __m512d (&sums)[8],
                                                                            __m512d (&b)[9])
{
    asm(""
        : "+v"(b[0]), "+v"(b[1]), "+v"(b[2]), "+v"(b[3]), "+v"(b[4]), "+v"(b[5]), "+v"(b[6]), "+v"(b[7]),
          "+v"(b[8])
        : "v"(sums[0]), "v"(sums[1]), "v"(sums[2]), "v"(sums[3]), "v"(sums[4]), "v"(sums[5]), "v"(sums[6]),
          "v"(sums[7]));
}

// Tap j0 + kTap of a block when it lies in [first, last], then the hold.
template <int kTap, class Step>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void tapIfIn(const Step& step, std::int32_t j0,
                                                                      std::int32_t first, std::int32_t last,
                                                                      __m512d (&sums)[8], __m512d (&b)[9])
{
    if (j0 + kTap >= first && j0 + kTap <= last) step(j0 + kTap, ShiftedBack<kTap>{b});
    heldUntilHere(sums, b);
}

template <class Step>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void
tapsBackInEights(const double* at, std::int32_t first, std::int32_t last, __m512d (&sums)[8],
                 const Step& step)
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
        tapIfIn<0>(step, j0, first, last, sums, b);
        tapIfIn<1>(step, j0, first, last, sums, b);
        tapIfIn<2>(step, j0, first, last, sums, b);
        tapIfIn<3>(step, j0, first, last, sums, b);
        tapIfIn<4>(step, j0, first, last, sums, b);
        tapIfIn<5>(step, j0, first, last, sums, b);
        tapIfIn<6>(step, j0, first, last, sums, b);
        tapIfIn<7>(step, j0, first, last, sums, b);
    }
}

} // namespace ktr::avx512
