#include "restoration/noise/band_ratios_avx.h"

#include "dsp/cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>

namespace ktr {

namespace {

// The masked form with every lane on: the plain one leaves its source
// register undefined, which g++ 12 warns about.
__attribute__((target("avx2"), always_inline)) inline __m256d gather(const double* base, __m128i at)
{
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), base, at, all, 8);
}

KTR_AVX512_INTRINSICS_BEGIN

__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512d gather8(const double* base, __m256i at)
{
    return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, at, base, 8);
}

// base[from + offset] per lane for offsets below 16: the sixteen sums from
// `from` in two loads (masked off past the row's `count` entries, which
// cannot fault) and one two-register permute, in place of a gather.
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512d
window16(const double* base, std::int32_t from, std::int32_t count, __m512i offset)
{
    const std::int32_t left = count - from;
    const auto lowLanes = static_cast<__mmask8>(0xFFu >> (8 - std::clamp(left, 0, 8)));
    const auto highLanes = static_cast<__mmask8>(0xFFu >> (8 - std::clamp(left - 8, 0, 8)));
    const __m512d low = _mm512_maskz_loadu_pd(lowLanes, base + from);
    const __m512d high = _mm512_maskz_loadu_pd(highLanes, base + from + 8);
    return _mm512_permutex2var_pd(low, offset, high);
}

} // namespace

// limitedBandRatiosAvx2 eight bins at a time; the blend takes 1 where the
// compare's mask is set, as blendv does.
__attribute__((KTR_TARGET_AVX512)) std::int32_t
limitedBandRatiosAvx512(const BandRatioInputs& b, std::int32_t first, std::int32_t past, double* limited)
{
    const __m512d content = _mm512_set1_pd(b.content);
    const __m512d target = _mm512_set1_pd(b.target);
    const __m512d cap = _mm512_set1_pd(b.cap);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d tiny = _mm512_set1_pd(1e-30);
    const __m512d zero = _mm512_setzero_pd();
    const __m256i next = _mm256_set1_epi32(1);
    const __m256i beyond16 = _mm256_set1_epi32(~15);
    std::int32_t i = first;
    for (; i + 8 <= past; i += 8) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.low + i));
        const __m256i hi =
            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.high + i)), next);
        // The edges of eight neighbouring bands lie within sixteen sums of
        // the first band's (each band edge moves by about a bin from bin to
        // bin): those are read by permutes; wider spreads by gathers.
        const std::int32_t loFrom = b.low[i];
        const std::int32_t hiFrom = b.high[i] + 1;
        const __m256i loOffset = _mm256_sub_epi32(lo, _mm256_set1_epi32(loFrom));
        const __m256i hiOffset = _mm256_sub_epi32(hi, _mm256_set1_epi32(hiFrom));
        __m512d sOut, sNoise, sIn;
        if (_mm256_testz_si256(_mm256_or_si256(loOffset, hiOffset), beyond16)) {
            const __m512i loAt = _mm512_cvtepi32_epi64(loOffset);
            const __m512i hiAt = _mm512_cvtepi32_epi64(hiOffset);
            const std::int32_t n = b.sumCount;
            sOut = _mm512_sub_pd(window16(b.outputSums, hiFrom, n, hiAt),
                                 window16(b.outputSums, loFrom, n, loAt));
            sNoise =
                _mm512_sub_pd(window16(b.noiseSums, hiFrom, n, hiAt), window16(b.noiseSums, loFrom, n, loAt));
            sIn =
                _mm512_sub_pd(window16(b.inputSums, hiFrom, n, hiAt), window16(b.inputSums, loFrom, n, loAt));
        } else {
            sOut = _mm512_sub_pd(gather8(b.outputSums, hi), gather8(b.outputSums, lo));
            sNoise = _mm512_sub_pd(gather8(b.noiseSums, hi), gather8(b.noiseSums, lo));
            sIn = _mm512_sub_pd(gather8(b.inputSums, hi), gather8(b.inputSums, lo));
        }
        const __m512d clean = _mm512_max_pd(zero, _mm512_sub_pd(sIn, sNoise));
        const __m512d share =
            _mm512_div_pd(_mm512_add_pd(_mm512_mul_pd(clean, content), _mm512_mul_pd(sNoise, target)), sOut);
        const __m512d ratio = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(sOut, tiny, _CMP_LE_OQ), share, one);
        _mm512_storeu_pd(limited + i, _mm512_min_pd(cap, _mm512_max_pd(one, ratio)));
    }
    return i;
}

KTR_AVX512_INTRINSICS_END

// Only AVX2, not FMA (a fused multiply-add rounds once).
__attribute__((target("avx2"))) std::int32_t limitedBandRatiosAvx2(const BandRatioInputs& b,
                                                                   std::int32_t first, std::int32_t past,
                                                                   double* limited)
{
    const __m256d content = _mm256_set1_pd(b.content);
    const __m256d target = _mm256_set1_pd(b.target);
    const __m256d cap = _mm256_set1_pd(b.cap);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d tiny = _mm256_set1_pd(1e-30);
    const __m256d zero = _mm256_setzero_pd();
    const __m128i next = _mm_set1_epi32(1);
    std::int32_t i = first;
    for (; i + 4 <= past; i += 4) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.low + i));
        const __m128i hi = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b.high + i)), next);
        const __m256d sOut = _mm256_sub_pd(gather(b.outputSums, hi), gather(b.outputSums, lo));
        const __m256d sNoise = _mm256_sub_pd(gather(b.noiseSums, hi), gather(b.noiseSums, lo));
        const __m256d sIn = _mm256_sub_pd(gather(b.inputSums, hi), gather(b.inputSums, lo));
        // max (0, d) takes d unless 0 > d, as std::max (d, 0) does (-0 and NaN included).
        const __m256d clean = _mm256_max_pd(zero, _mm256_sub_pd(sIn, sNoise));
        const __m256d share =
            _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(clean, content), _mm256_mul_pd(sNoise, target)), sOut);
        const __m256d ratio = _mm256_blendv_pd(share, one, _mm256_cmp_pd(sOut, tiny, _CMP_LE_OQ));
        // std::clamp is min (max (ratio, 1), cap): max takes 1 only where
        // ratio < 1, min takes cap only where cap < the first result.
        _mm256_storeu_pd(limited + i, _mm256_min_pd(cap, _mm256_max_pd(one, ratio)));
    }
    return i;
}

} // namespace ktr

#else

namespace ktr {

std::int32_t limitedBandRatiosAvx512(const BandRatioInputs&, std::int32_t first, std::int32_t, double*)
{
    return first;
}

std::int32_t limitedBandRatiosAvx2(const BandRatioInputs&, std::int32_t first, std::int32_t, double*)
{
    return first;
}

} // namespace ktr

#endif
