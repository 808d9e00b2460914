#pragma once
// Lane helpers of the AVX kernels that keep a scalar loop's bits.
//
//   __m256d v = avx::reversedAt (p);        p[3], p[2], p[1], p[0] in lanes 0 .. 3
//   sum = avx::addLanesInOrder (sum, v);    ((sum + v0) + v1) + v2) + v3
//
// Both are always inlined into an AVX function, so no 256-bit value is
// passed through memory (64-bit Windows aligns the stack to 16 bytes only).
// A kernel forms its products four at a time and then adds them in the
// scalar order with addLanesInOrder, which keeps every sum's rounding.

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

namespace ktr::avx {

__attribute__((target("avx"), always_inline)) inline __m256d reversedAt(const double* p)
{
    const __m256d v = _mm256_loadu_pd(p);
    return _mm256_permute_pd(_mm256_permute2f128_pd(v, v, 1), 0x5);
}

__attribute__((target("avx"), always_inline)) inline double addLanesInOrder(double sum, __m256d v)
{
    const __m128d low = _mm256_castpd256_pd128(v);
    const __m128d high = _mm256_extractf128_pd(v, 1);
    sum += _mm_cvtsd_f64(low);
    sum += _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
    sum += _mm_cvtsd_f64(high);
    sum += _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
    return sum;
}

} // namespace ktr::avx
#endif
