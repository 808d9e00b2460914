#pragma once
// expExceeds: whether e^y certainly exceeds x >= 0, decided from the bits of
// x without computing the exponential. It answers true only where e^y lies
// above x by a factor of at least 2^(1e-6), far beyond the error of any
// library's exp, so that std::exp(y) > x then holds on every platform. False
// answers carry no claim (x negative, infinite or NaN, y NaN, or too close).
//
// x = m 2^(E - 1023) with m < 2 (E the biased exponent field; x < 2^-1022
// for E = 0), so x < 2^(E - 1022): e^y = 2^(y log2 e) exceeds it where
// y log2 e > E - 1022 + margin. The product's rounding (below 1e-12 for
// |y| < 1000, and e^y overflows above 710) stays well inside the margin.
//
// expUndecidedBits (y, x, count): bit k set, for k < count <= 64, where
// expExceeds (y[k], x[k]) is false; eight pairs at a time in AVX-512 lanes
// or four in AVX2 lanes where the processor has them, by the same
// operations on the same values (E - 1022 is an integer, exact as a double
// however it is formed), so the same answers.

#include "dsp/cpu_features.h"

#include <bit>
#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KTR_EXP_EXCEEDS_LANES 1
#endif

namespace ktr {

namespace exp_exceeds_detail {
constexpr double kLog2E = 1.4426950408889634;
constexpr double kMargin = 1e-6;
// The bits of +infinity: a finite x >= +0 has bits below.
constexpr std::uint64_t kInfinityBits = 0x7ff0000000000000ull;
} // namespace exp_exceeds_detail

inline bool expExceeds(double y, double x)
{
    using namespace exp_exceeds_detail;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    // Sign clear and exponent field below all ones: a finite x >= +0.
    if (bits >= kInfinityBits)
        return false;
    const auto biased = static_cast<std::int32_t>(bits >> 52);
    return y * kLog2E > static_cast<double>(biased - 1022) + kMargin;
}

#if KTR_EXP_EXCEEDS_LANES
KTR_AVX512_INTRINSICS_BEGIN

__attribute__((KTR_TARGET_AVX512)) inline std::uint64_t
expUndecidedBitsAvx512(const double* y, const double* x, std::int32_t count)
{
    using namespace exp_exceeds_detail;
    const __m512d log2e = _mm512_set1_pd(kLog2E);
    const __m512d margin = _mm512_set1_pd(kMargin);
    const __m512i infinity = _mm512_set1_epi64(static_cast<long long>(kInfinityBits));
    const __m512i bias = _mm512_set1_epi64(1022);
    std::uint64_t undecided = 0;
    for (std::int32_t k = 0; k < count; k += 8) {
        const std::int32_t n = count - k < 8 ? count - k : 8;
        const auto lanes = static_cast<__mmask8>((1u << n) - 1u);
        const __m512i bits = _mm512_maskz_loadu_epi64(lanes, x + k);
        const __m512d product = _mm512_mul_pd(_mm512_maskz_loadu_pd(lanes, y + k), log2e);
        const __mmask8 finite = _mm512_mask_cmplt_epu64_mask(lanes, bits, infinity);
        const __m512d edge =
            _mm512_add_pd(_mm512_cvtepi64_pd(_mm512_sub_epi64(_mm512_srli_epi64(bits, 52), bias)), margin);
        const __mmask8 exceeds = _mm512_mask_cmp_pd_mask(finite, product, edge, _CMP_GT_OQ);
        undecided |= static_cast<std::uint64_t>(static_cast<__mmask8>(lanes & ~exceeds)) << k;
    }
    return undecided;
}

KTR_AVX512_INTRINSICS_END

__attribute__((target("avx2"))) inline std::uint64_t
expUndecidedBitsAvx2(const double* y, const double* x, std::int32_t count)
{
    using namespace exp_exceeds_detail;
    const __m256d log2e = _mm256_set1_pd(kLog2E);
    const __m256d margin = _mm256_set1_pd(kMargin);
    // The top twelve bits (sign and exponent field) below 0x7ff: a finite
    // x >= +0, whose exponent field they are.
    const __m256i allOnes = _mm256_set1_epi64x(0x7ff);
    // 2^52 + E, then less 2^52 and 1022: E - 1022 exactly.
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000ll);
    const __m256d offset = _mm256_set1_pd(4503599627370496.0 + 1022.0);
    std::uint64_t undecided = 0;
    std::int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256i top =
            _mm256_srli_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k)), 52);
        const __m256d finite = _mm256_castsi256_pd(_mm256_cmpgt_epi64(allOnes, top));
        const __m256d exponent = _mm256_castsi256_pd(_mm256_or_si256(top, magic));
        const __m256d edge = _mm256_add_pd(_mm256_sub_pd(exponent, offset), margin);
        const __m256d product = _mm256_mul_pd(_mm256_loadu_pd(y + k), log2e);
        const __m256d exceeds = _mm256_and_pd(finite, _mm256_cmp_pd(product, edge, _CMP_GT_OQ));
        undecided |= static_cast<std::uint64_t>(~_mm256_movemask_pd(exceeds) & 0xf) << k;
    }
    for (; k < count; ++k)
        undecided |= static_cast<std::uint64_t>(!expExceeds(y[k], x[k])) << k;
    return undecided;
}
#endif

inline std::uint64_t expUndecidedBits(const double* y, const double* x, std::int32_t count)
{
#if KTR_EXP_EXCEEDS_LANES
    static const bool useAvx512 = cpuHasAvx512();
    if (useAvx512)
        return expUndecidedBitsAvx512(y, x, count);
    static const bool useAvx2 = cpuHasAvx2();
    if (useAvx2)
        return expUndecidedBitsAvx2(y, x, count);
#endif
    std::uint64_t undecided = 0;
    for (std::int32_t k = 0; k < count; ++k)
        undecided |= static_cast<std::uint64_t>(!expExceeds(y[k], x[k])) << k;
    return undecided;
}

} // namespace ktr
