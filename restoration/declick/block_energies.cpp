#include "restoration/declick/block_energies.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KTR_ENERGIES_X86 1
// Only AVX, not FMA (a fused multiply-add rounds once); nothing is called in
// the loops, so every 256-bit value stays in a register (64-bit Windows keeps
// the stack only 16-byte aligned).
#define KTR_ENERGIES_AVX __attribute__((target("avx")))
#define KTR_ENERGIES_AVX_INLINE __attribute__((target("avx"), always_inline)) inline
#endif

namespace ktr {

#if KTR_ENERGIES_X86

namespace {

// acc[b] += p[b * block + y + j]^2 for j = 0 .. 3 in turn, the four blocks
// from p in the four lanes.
KTR_ENERGIES_AVX_INLINE __m256d addFourSquares(__m256d acc, const double* p, std::int64_t block)
{
    const __m256d r0 = _mm256_loadu_pd(p);
    const __m256d r1 = _mm256_loadu_pd(p + block);
    const __m256d r2 = _mm256_loadu_pd(p + 2 * block);
    const __m256d r3 = _mm256_loadu_pd(p + 3 * block);
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1);
    const __m256d t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3);
    const __m256d t3 = _mm256_unpackhi_pd(r2, r3);
    const __m256d c0 = _mm256_permute2f128_pd(t0, t2, 0x20);
    const __m256d c1 = _mm256_permute2f128_pd(t1, t3, 0x20);
    const __m256d c2 = _mm256_permute2f128_pd(t0, t2, 0x31);
    const __m256d c3 = _mm256_permute2f128_pd(t1, t3, 0x31);
    acc = _mm256_add_pd(acc, _mm256_mul_pd(c0, c0));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(c1, c1));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(c2, c2));
    return _mm256_add_pd(acc, _mm256_mul_pd(c3, c3));
}

} // namespace

KTR_ENERGIES_AVX std::int64_t blockEnergiesAvx(const double* x, std::int64_t block, std::int64_t count,
                                               double* sums)
{
    const std::int64_t whole = block & ~std::int64_t{3};
    std::int64_t b = 0;
    for (; b + 8 <= count; b += 8) {
        const double* p = x + b * block;
        const double* q = p + 4 * block;
        __m256d low = _mm256_setzero_pd();
        __m256d high = _mm256_setzero_pd();
        for (std::int64_t y = 0; y < whole; y += 4) {
            low = addFourSquares(low, p + y, block);
            high = addFourSquares(high, q + y, block);
        }
        _mm256_storeu_pd(sums + b, low);
        _mm256_storeu_pd(sums + b + 4, high);
        for (int k = 0; k < 8; ++k) {
            const double* v = p + k * block;
            for (std::int64_t y = whole; y < block; ++y) sums[b + k] += v[y] * v[y];
        }
    }
    return b;
}

#else

std::int64_t blockEnergiesAvx(const double*, std::int64_t, std::int64_t, double*)
{
    return 0;
}

#endif

} // namespace ktr
