#pragma once
// An 8 x 8 square of doubles transposed in 512-bit registers, for the
// kernels that turn eight rows into eight columns (or back).
//
//   avx512::transposeEights (v);   lane j of v[i] := lane i of v[j]
//
// Pairs of rows interleaved, then pairs of pairs, then halves: 24 lane
// moves. Always inlined into a KTR_TARGET_AVX512 function, so no 512-bit
// value is passed through memory (64-bit Windows aligns the stack to 16
// bytes only). The zero-masked forms: the plain ones start from an undefined
// register, which g++ 12 reports as maybe-uninitialized.

#if defined(__x86_64__) || defined(_M_X64)
#include "dsp/cpu_features.h"

#include <immintrin.h>

namespace ktr::avx512 {

__attribute__((KTR_TARGET_AVX512, always_inline)) inline void transposeEights(__m512d (&v)[8])
{
    __m512d t[8];
#pragma GCC unroll 4
    for (int j = 0; j < 8; j += 2) {
        t[j] = _mm512_maskz_unpacklo_pd(0xFF, v[j], v[j + 1]);
        t[j + 1] = _mm512_maskz_unpackhi_pd(0xFF, v[j], v[j + 1]);
    }
    // u[j .. j + 3] hold rows j .. j + 3 of the columns (0, 4), (1, 5),
    // (2, 6) and (3, 7).
    const __m512i pairLow = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i pairHigh = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    __m512d u[8];
#pragma GCC unroll 2
    for (int j = 0; j < 8; j += 4) {
        u[j] = _mm512_maskz_permutex2var_pd(0xFF, t[j], pairLow, t[j + 2]);
        u[j + 1] = _mm512_maskz_permutex2var_pd(0xFF, t[j + 1], pairLow, t[j + 3]);
        u[j + 2] = _mm512_maskz_permutex2var_pd(0xFF, t[j], pairHigh, t[j + 2]);
        u[j + 3] = _mm512_maskz_permutex2var_pd(0xFF, t[j + 1], pairHigh, t[j + 3]);
    }
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        v[c] = _mm512_maskz_shuffle_f64x2(0xFF, u[c], u[c + 4], 0x44);
        v[c + 4] = _mm512_maskz_shuffle_f64x2(0xFF, u[c], u[c + 4], 0xEE);
    }
}

} // namespace ktr::avx512
#endif
