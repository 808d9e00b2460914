#pragma once
// The eight-lane counterpart of avx::reversedAt (avx_lanes.h), for the
// 512-bit kernels that walk an index range downwards.
//
//   __m512d v = avx512::reversedAt (p);    p[7], p[6], ..., p[0] in lanes 0 .. 7
//   __m512d v = avx512::reversedFirst (p, count);
//       p[count - 1], ..., p[0] in lanes 0 .. count - 1 (count 1 .. 8), zeros
//       above; nothing outside p[0 .. count) is read
//
// Always inlined into a KTR_TARGET_AVX512 function, so no 512-bit value is
// passed through memory (64-bit Windows aligns the stack to 16 bytes only).
// The zero-masked permute: the plain one starts from an undefined register,
// which g++ 12 reports as maybe-uninitialized.

#if defined(__x86_64__) || defined(_M_X64)
#include "dsp/cpu_features.h"

#include <immintrin.h>

namespace ktr::avx512 {

__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512d reversedAt(const double* p)
{
    return _mm512_maskz_permutexvar_pd(0xFF, _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), _mm512_loadu_pd(p));
}

__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512d reversedFirst(const double* p, int count)
{
    const __m512d v = _mm512_maskz_loadu_pd(static_cast<__mmask8>((1u << count) - 1), p);
    // Lane j takes p[count - 1 - j]; for j >= count the index wraps onto a
    // zero lane.
    const __m512i index =
        _mm512_sub_epi64(_mm512_set1_epi64(count - 1), _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0));
    return _mm512_maskz_permutexvar_pd(0xFF, index, v);
}

} // namespace ktr::avx512
#endif
