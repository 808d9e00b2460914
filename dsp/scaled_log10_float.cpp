#include "dsp/scaled_log10_float.h"

#include "dsp/cpu_features.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KTR_LOG10_X86 1
#endif

namespace ktr {

namespace {

float libraryLevel(double x, double scale)
{
    return static_cast<float>(scale * std::log10(x));
}

#if KTR_LOG10_X86

// Values per call of the lanes: one bit each marks those left to the library.
constexpr std::int32_t kBlock = 64;

constexpr std::int64_t kRootHalfBits = 0x3FE6A09E667F3BCD; // sqrt(1/2) rounded up
constexpr std::int64_t kOneBits = 0x3FF0000000000000;
constexpr std::int64_t kMantissa = (std::int64_t{1} << 52) - 1;
constexpr std::int64_t kTwoTo52Bits = 0x4330000000000000;

// A double rounds to float by its 29 lowest mantissa bits; a midpoint has
// only the highest of them set.
constexpr std::int64_t kRoundingBits = (std::int64_t{1} << 29) - 1;
constexpr std::int64_t kMidpoint = std::int64_t{1} << 28;
constexpr std::int64_t kMargin = std::int64_t{1} << 17;

// out[i] := the level of x[i] for i < count (a multiple of 4, at most
// kBlock); returns the values left to the library, value i at bit i.
// AVX2 without FMA: the error bound counts a rounding per product and per
// sum. The loop calls nothing, so no 256-bit value goes through the stack
// (64-bit Windows aligns it to 16 bytes only).
__attribute__((target("avx2"))) std::uint64_t levelLanes(const double* x, std::int32_t count, double scale,
                                                         float* out)
{
    const __m256d eScale = _mm256_set1_pd(scale * 0.30102999566398119521);         // log10(2)
    const __m256d sScale = _mm256_set1_pd(2.0 * (scale * 0.43429448190325182765)); // 1 / ln(10)
    const __m256d one = _mm256_set1_pd(1.0);
    std::uint64_t library = 0;
    for (std::int32_t i = 0; i < count; i += 4) {
        const __m256d v = _mm256_loadu_pd(x + i);
        // Moving m's range [sqrt(1/2), sqrt(2)) onto [1, 2) leaves e + 1023
        // in the exponent field; e is turned into a double through 2^52.
        const __m256i shifted =
            _mm256_add_epi64(_mm256_castpd_si256(v), _mm256_set1_epi64x(kOneBits - kRootHalfBits));
        const __m256i field =
            _mm256_or_si256(_mm256_srli_epi64(shifted, 52), _mm256_set1_epi64x(kTwoTo52Bits));
        const __m256d e = _mm256_sub_pd(_mm256_castsi256_pd(field), _mm256_set1_pd(0x1p52 + 1023.0));
        const __m256i mBits = _mm256_add_epi64(_mm256_and_si256(shifted, _mm256_set1_epi64x(kMantissa)),
                                               _mm256_set1_epi64x(kRootHalfBits));
        const __m256d f = _mm256_sub_pd(_mm256_castsi256_pd(mBits), one);
        const __m256d s = _mm256_div_pd(f, _mm256_add_pd(_mm256_set1_pd(2.0), f));
        const __m256d z = _mm256_mul_pd(s, s);
        __m256d q = _mm256_set1_pd(1.0 / 17.0);
        q = _mm256_add_pd(_mm256_mul_pd(q, z), _mm256_set1_pd(1.0 / 15.0));
        q = _mm256_add_pd(_mm256_mul_pd(q, z), _mm256_set1_pd(1.0 / 13.0));
        q = _mm256_add_pd(_mm256_mul_pd(q, z), _mm256_set1_pd(1.0 / 11.0));
        q = _mm256_add_pd(_mm256_mul_pd(q, z), _mm256_set1_pd(1.0 / 9.0));
        q = _mm256_add_pd(_mm256_mul_pd(q, z), _mm256_set1_pd(1.0 / 7.0));
        q = _mm256_add_pd(_mm256_mul_pd(q, z), _mm256_set1_pd(1.0 / 5.0));
        q = _mm256_add_pd(_mm256_mul_pd(q, z), _mm256_set1_pd(1.0 / 3.0));
        const __m256d w = _mm256_mul_pd(s, sScale);
        const __m256d y =
            _mm256_add_pd(_mm256_mul_pd(e, eScale), _mm256_add_pd(w, _mm256_mul_pd(w, _mm256_mul_pd(z, q))));

        __m256d plain = _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(0x1p-1022), _CMP_GE_OQ),
                                      _mm256_cmp_pd(v, _mm256_set1_pd(HUGE_VAL), _CMP_LT_OQ));
        plain =
            _mm256_and_pd(plain, _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(v, one)),
                                               _mm256_set1_pd(0x1p-6), _CMP_GE_OQ));
        // The distance from the midpoint fits the low half of each lane.
        const __m256i low = _mm256_and_si256(_mm256_castpd_si256(y), _mm256_set1_epi64x(kRoundingBits));
        const __m256i distance = _mm256_abs_epi32(_mm256_sub_epi32(low, _mm256_set1_epi64x(kMidpoint)));
        plain = _mm256_and_pd(plain,
                              _mm256_castsi256_pd(_mm256_cmpgt_epi64(distance, _mm256_set1_epi64x(kMargin))));
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(y));
        library |= static_cast<std::uint64_t>(~_mm256_movemask_pd(plain) & 0xF) << i;
    }
    return library;
}

KTR_AVX512_INTRINSICS_BEGIN

// levelLanes eight values at a time, by the same operations lane for lane,
// with a last four where count is not a multiple of 8 (the lanes above them
// masked off, neither read nor written). As there, nothing is called in the
// loop, so no 512-bit value goes through the stack.
__attribute__((KTR_TARGET_AVX512)) std::uint64_t levelLanes512(const double* x, std::int32_t count,
                                                               double scale, float* out)
{
    const __m512d eScale = _mm512_set1_pd(scale * 0.30102999566398119521);         // log10(2)
    const __m512d sScale = _mm512_set1_pd(2.0 * (scale * 0.43429448190325182765)); // 1 / ln(10)
    const __m512d one = _mm512_set1_pd(1.0);
    std::uint64_t library = 0;
    for (std::int32_t i = 0; i < count; i += 8) {
        const __mmask8 lanes = count - i >= 8 ? 0xFF : 0x0F;
        const __m512d v = _mm512_maskz_loadu_pd(lanes, x + i);
        const __m512i shifted =
            _mm512_add_epi64(_mm512_castpd_si512(v), _mm512_set1_epi64(kOneBits - kRootHalfBits));
        const __m512i field =
            _mm512_or_si512(_mm512_srli_epi64(shifted, 52), _mm512_set1_epi64(kTwoTo52Bits));
        const __m512d e = _mm512_sub_pd(_mm512_castsi512_pd(field), _mm512_set1_pd(0x1p52 + 1023.0));
        const __m512i mBits = _mm512_add_epi64(_mm512_and_si512(shifted, _mm512_set1_epi64(kMantissa)),
                                               _mm512_set1_epi64(kRootHalfBits));
        const __m512d f = _mm512_sub_pd(_mm512_castsi512_pd(mBits), one);
        const __m512d s = _mm512_div_pd(f, _mm512_add_pd(_mm512_set1_pd(2.0), f));
        const __m512d z = _mm512_mul_pd(s, s);
        __m512d q = _mm512_set1_pd(1.0 / 17.0);
        q = _mm512_add_pd(_mm512_mul_pd(q, z), _mm512_set1_pd(1.0 / 15.0));
        q = _mm512_add_pd(_mm512_mul_pd(q, z), _mm512_set1_pd(1.0 / 13.0));
        q = _mm512_add_pd(_mm512_mul_pd(q, z), _mm512_set1_pd(1.0 / 11.0));
        q = _mm512_add_pd(_mm512_mul_pd(q, z), _mm512_set1_pd(1.0 / 9.0));
        q = _mm512_add_pd(_mm512_mul_pd(q, z), _mm512_set1_pd(1.0 / 7.0));
        q = _mm512_add_pd(_mm512_mul_pd(q, z), _mm512_set1_pd(1.0 / 5.0));
        q = _mm512_add_pd(_mm512_mul_pd(q, z), _mm512_set1_pd(1.0 / 3.0));
        const __m512d w = _mm512_mul_pd(s, sScale);
        const __m512d y =
            _mm512_add_pd(_mm512_mul_pd(e, eScale), _mm512_add_pd(w, _mm512_mul_pd(w, _mm512_mul_pd(z, q))));

        __mmask8 plain = _mm512_cmp_pd_mask(v, _mm512_set1_pd(0x1p-1022), _CMP_GE_OQ) &
                         _mm512_cmp_pd_mask(v, _mm512_set1_pd(HUGE_VAL), _CMP_LT_OQ);
        plain &= _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(v, one)), _mm512_set1_pd(0x1p-6), _CMP_GE_OQ);
        const __m512i low = _mm512_and_si512(_mm512_castpd_si512(y), _mm512_set1_epi64(kRoundingBits));
        const __m512i distance = _mm512_abs_epi32(_mm512_sub_epi32(low, _mm512_set1_epi64(kMidpoint)));
        plain &= _mm512_cmpgt_epi64_mask(distance, _mm512_set1_epi64(kMargin));
        _mm256_mask_storeu_ps(out + i, lanes, _mm512_cvtpd_ps(y));
        library |= static_cast<std::uint64_t>(~plain & lanes) << i;
    }
    return library;
}

KTR_AVX512_INTRINSICS_END

#endif

} // namespace

void scaledLog10ToFloat(const double* x, std::int32_t count, double scale, float* out)
{
    std::int32_t i = 0;
#if KTR_LOG10_X86
    // With scales of these sizes every level the lanes keep lies within
    // [2^-125, 2^127), where a float's rounding is decided by the lowest 29
    // bits of the double (|log10 x| >= 2^-8 far from 1 and < 2^9).
    static const bool useLanes512 = cpuHasAvx512();
    static const bool useLanes = useLanes512 || cpuHasAvx2();
    if (useLanes && std::fabs(scale) >= 0x1p-100 && std::fabs(scale) <= 0x1p100) {
        const std::int32_t whole = count - count % 4;
        for (; i < whole; i += kBlock) {
            const std::int32_t n = std::min(kBlock, whole - i);
            std::uint64_t library =
                useLanes512 ? levelLanes512(x + i, n, scale, out + i) : levelLanes(x + i, n, scale, out + i);
            for (; library != 0; library &= library - 1) {
                const std::int32_t j = i + std::countr_zero(library);
                out[j] = libraryLevel(x[j], scale);
            }
        }
        i = std::max(whole, 0);
    }
#endif
    for (; i < count; ++i) out[i] = libraryLevel(x[i], scale);
}

} // namespace ktr
