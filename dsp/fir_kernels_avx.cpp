#include "dsp/fir_kernels_avx.h"

#if defined(__x86_64__) || defined(_M_X64)
#include "dsp/avx512_lanes.h"
#include "dsp/transposed_lanes_avx512.h"

#include <immintrin.h>
#define KTR_FIR_X86 1
// Only AVX, not FMA: a fused multiply-add would round once where the other
// forms round twice. Every 256-bit value stays in a register (the loops call
// nothing), as 64-bit Windows keeps the stack only 16-byte aligned.
#define KTR_FIR_AVX __attribute__((target("avx")))
#define KTR_FIR_AVX_INLINE __attribute__((target("avx"), always_inline)) inline
#define KTR_FIR_AVX512 __attribute__((KTR_TARGET_AVX512))
#define KTR_FIR_AVX512_INLINE __attribute__((KTR_TARGET_AVX512, always_inline)) inline
#endif

namespace ktr {

#if KTR_FIR_X86

// Tap k of a symmetric filter added to each of the kSums sums of four
// outputs: tap x (c[k] + c[-k]).
template <int kSums>
KTR_FIR_AVX_INLINE void addFoldedTap(__m256d (&sums)[kSums], const double* taps, std::int32_t k,
                                     const double* c)
{
    const __m256d tap = _mm256_broadcast_sd(taps + k);
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s)
        sums[s] = _mm256_add_pd(sums[s], _mm256_mul_pd(tap, _mm256_add_pd(_mm256_loadu_pd(c + k + 4 * s),
                                                                          _mm256_loadu_pd(c - k + 4 * s))));
}

// 4 kSums outputs from their centre values c on, two taps per step (each
// sum still takes the taps one by one in increasing k).
template <int kSums>
KTR_FIR_AVX_INLINE void foldedOutputs(const double* taps, std::int32_t half, const double* c, double* out)
{
    const __m256d centreTap = _mm256_broadcast_sd(taps);
    __m256d sums[kSums];
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) sums[s] = _mm256_mul_pd(centreTap, _mm256_loadu_pd(c + 4 * s));
    std::int32_t k = 1;
    for (; k < half; k += 2) {
        addFoldedTap(sums, taps, k, c);
        addFoldedTap(sums, taps, k + 1, c);
    }
    if (k == half)
        addFoldedTap(sums, taps, k, c);
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) _mm256_storeu_pd(out + 4 * s, sums[s]);
}

// Thirty-two outputs per pass where there are, then one pass of sixteen.
KTR_FIR_AVX std::int32_t symmetricFirAvx(const double* h, std::int32_t half, const double* x, double* out,
                                         std::int32_t count)
{
    const double* taps = h + half;
    std::int32_t i = 0;
    for (; i + 32 <= count; i += 32) foldedOutputs<8>(taps, half, x + i + half, out + i);
    for (; i + 16 <= count; i += 16) foldedOutputs<4>(taps, half, x + i + half, out + i);
    return i;
}

// Four outputs from each of the kSums starts in one loop over the taps, so
// that their sums, each added in increasing k, overlap.
template <int kSums>
KTR_FIR_AVX_INLINE void dotSums(const double* h, std::int32_t m, const double* x, const std::int32_t* starts,
                                double* out)
{
    const double* v[kSums];
    __m256d sums[kSums];
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) {
        v[s] = x + starts[s];
        sums[s] = _mm256_setzero_pd();
    }
    for (std::int32_t k = 0; k < m; ++k) {
        const __m256d coefficient = _mm256_broadcast_sd(h + k);
#pragma GCC unroll 8
        for (int s = 0; s < kSums; ++s)
            sums[s] = _mm256_add_pd(sums[s], _mm256_mul_pd(coefficient, _mm256_loadu_pd(v[s] + k)));
    }
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) _mm256_storeu_pd(out + starts[s], sums[s]);
}

KTR_FIR_AVX std::int32_t slidingDotProductAvx(const double* h, std::int32_t m, const double* x, double* out,
                                              std::int32_t count)
{
    if (count < 4)
        return 0;
    // The outputs past the last whole sixteen ride along with that block's
    // loop in fours, the last four ending at count (recomputing a few with
    // the same bits), instead of one long chain of additions each.
    const std::int32_t tail = count % 16;
    const std::int32_t whole = count - tail;
    const std::int32_t alone = tail > 0 && whole >= 16 ? whole - 16 : whole;
    std::int32_t i = 0;
    // Thirty-two outputs per pass where there are: one broadcast of a tap
    // serves eight sums.
    for (; i + 32 <= alone; i += 32) {
        const std::int32_t starts[8] = {i, i + 4, i + 8, i + 12, i + 16, i + 20, i + 24, i + 28};
        dotSums<8>(h, m, x, starts, out);
    }
    for (; i < alone; i += 16) {
        const std::int32_t starts[4] = {i, i + 4, i + 8, i + 12};
        dotSums<4>(h, m, x, starts, out);
    }
    if (tail == 0)
        return count;
    std::int32_t starts[8];
    int n = 0;
    for (; i < whole; i += 4) starts[n++] = i;
    for (; i + 4 < count; i += 4) starts[n++] = i;
    starts[n++] = count - 4;
    switch (n) {
    case 1: dotSums<1>(h, m, x, starts, out); break;
    case 2: dotSums<2>(h, m, x, starts, out); break;
    case 3: dotSums<3>(h, m, x, starts, out); break;
    case 4: dotSums<4>(h, m, x, starts, out); break;
    case 5: dotSums<5>(h, m, x, starts, out); break;
    case 6: dotSums<6>(h, m, x, starts, out); break;
    case 7: dotSums<7>(h, m, x, starts, out); break;
    default: dotSums<8>(h, m, x, starts, out); break;
    }
    return count;
}

// Moves the two tap pointers one input on and one back across the phases.
KTR_FIR_AVX_INLINE void nextTap(const double*& up, const double*& down, std::int32_t& upPhase,
                                std::int32_t& downPhase, std::int32_t stride, std::int64_t phaseLength)
{
    const std::int64_t wrap = (stride - 1) * phaseLength;
    if (++upPhase == stride) {
        upPhase = 0;
        up -= wrap - 1;
    } else {
        up += phaseLength;
    }
    if (--downPhase < 0) {
        downPhase = stride - 1;
        down += wrap - 1;
    } else {
        down -= phaseLength;
    }
}

// 4 kSums outputs from their centre values c on (taps from the centre tap).
template <int kSums>
KTR_FIR_AVX_INLINE void phasedOutputs(const double* taps, std::int32_t half, const double* c, std::int32_t stride,
                                      std::int64_t phaseLength, double* out)
{
    const __m256d centreTap = _mm256_broadcast_sd(taps);
    __m256d sums[kSums];
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) sums[s] = _mm256_mul_pd(centreTap, _mm256_loadu_pd(c + 4 * s));
    std::int32_t upPhase = half % stride;
    std::int32_t downPhase = upPhase;
    const double* up = c;
    const double* down = c;
    for (std::int32_t k = 1; k <= half; ++k) {
        nextTap(up, down, upPhase, downPhase, stride, phaseLength);
        const __m256d tap = _mm256_broadcast_sd(taps + k);
#pragma GCC unroll 8
        for (int s = 0; s < kSums; ++s)
            sums[s] = _mm256_add_pd(
                sums[s], _mm256_mul_pd(tap, _mm256_add_pd(_mm256_loadu_pd(up + 4 * s), _mm256_loadu_pd(down + 4 * s))));
    }
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) _mm256_storeu_pd(out + 4 * s, sums[s]);
}

// The input sample j of output i (c = i stride + j) lies in phase j mod
// stride at i + j / stride; the taps walk j up from the centre and down from
// it, each pointer moving a phase on (or back) per tap.
KTR_FIR_AVX std::int32_t symmetricFirPhasesAvx(const double* h, std::int32_t half, const double* phases,
                                               std::int64_t phaseLength, std::int32_t stride, double* out,
                                               std::int32_t count)
{
    const double* taps = h + half;
    const double* centre = phases + (half % stride) * phaseLength + half / stride;
    std::int32_t i = 0;
    // Thirty-two outputs per pass share the walk of the tap pointers.
    for (; i + 32 <= count; i += 32) phasedOutputs<8>(taps, half, centre + i, stride, phaseLength, out + i);
    for (; i + 8 <= count; i += 8) phasedOutputs<2>(taps, half, centre + i, stride, phaseLength, out + i);
    for (; i + 4 <= count; i += 4) phasedOutputs<1>(taps, half, centre + i, stride, phaseLength, out + i);
    return i;
}

// The 512-bit forms: eight outputs per register, each lane with the
// operations of the four-lane forms in their order.

// Tap k of a symmetric filter added to the sums of eight outputs from the
// centres v[s]: tap x (c[k] + c[-k]).
template <int kSums>
KTR_FIR_AVX512_INLINE void addFoldedTap512(__m512d (&sums)[kSums], const double* taps, std::int32_t k,
                                           const double* const (&v)[kSums])
{
    const __m512d tap = _mm512_set1_pd(taps[k]);
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s)
        sums[s] = _mm512_add_pd(
            sums[s], _mm512_mul_pd(tap, _mm512_add_pd(_mm512_loadu_pd(v[s] + k), _mm512_loadu_pd(v[s] - k))));
}

// 8 kSums outputs from the centres c + starts[s] on, two taps per step
// (each sum still takes the taps one by one in increasing k).
template <int kSums>
KTR_FIR_AVX512_INLINE void foldedOutputs512(const double* taps, std::int32_t half, const double* c,
                                            const std::int32_t (&starts)[kSums], double* out)
{
    const __m512d centreTap = _mm512_set1_pd(taps[0]);
    const double* v[kSums];
    __m512d sums[kSums];
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) {
        v[s] = c + starts[s];
        sums[s] = _mm512_mul_pd(centreTap, _mm512_loadu_pd(v[s]));
    }
    std::int32_t k = 1;
    for (; k < half; k += 2) {
        addFoldedTap512(sums, taps, k, v);
        addFoldedTap512(sums, taps, k + 1, v);
    }
    if (k == half) addFoldedTap512(sums, taps, k, v);
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) _mm512_storeu_pd(out + starts[s], sums[s]);
}

// Sixty-four outputs from their centre values c on in eight registers, the
// values before the centres shifted out of nine loads per eight taps.
KTR_FIR_AVX512_INLINE void foldedSixtyFour512(const double* taps, std::int32_t half, const double* c,
                                              double* out)
{
    const __m512d centreTap = _mm512_set1_pd(taps[0]);
    __m512d sums[8];
#pragma GCC unroll 8
    for (int s = 0; s < 8; ++s) sums[s] = _mm512_mul_pd(centreTap, _mm512_loadu_pd(c + 8 * s));
    avx512::tapsBackInEights(
        c, 1, half,
        sums, [&](std::int32_t k, const auto& before) __attribute__((KTR_TARGET_AVX512, always_inline)) {
            const __m512d t = _mm512_set1_pd(taps[k]);
#pragma GCC unroll 8
            for (int s = 0; s < 8; ++s)
                sums[s] = _mm512_add_pd(
                    sums[s], _mm512_mul_pd(t, _mm512_add_pd(_mm512_loadu_pd(c + 8 * s + k), before(s))));
        });
#pragma GCC unroll 8
    for (int s = 0; s < 8; ++s) _mm512_storeu_pd(out + 8 * s, sums[s]);
}

KTR_FIR_AVX512 std::int32_t symmetricFirAvx512(const double* h, std::int32_t half, const double* x,
                                               double* out, std::int32_t count)
{
    if (count < 8) return 0;
    const double* taps = h + half;
    avx512::coverInEights(
        count,
        [&](std::int32_t i) __attribute__((KTR_TARGET_AVX512, always_inline)) {
            foldedSixtyFour512(taps, half, x + half + i, out + i);
        },
        [&]<int kSums>(const std::int32_t(&starts)[kSums]) __attribute__((KTR_TARGET_AVX512, always_inline)) {
            foldedOutputs512(taps, half, x + half, starts, out);
        });
    return count;
}

// Eight outputs from each of the kSums starts in one loop over the taps.
template <int kSums>
KTR_FIR_AVX512_INLINE void dotSums512(const double* h, std::int32_t m, const double* x,
                                      const std::int32_t (&starts)[kSums], double* out)
{
    const double* v[kSums];
    __m512d sums[kSums];
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) {
        v[s] = x + starts[s];
        sums[s] = _mm512_setzero_pd();
    }
    for (std::int32_t k = 0; k < m; ++k) {
        const __m512d coefficient = _mm512_set1_pd(h[k]);
#pragma GCC unroll 8
        for (int s = 0; s < kSums; ++s)
            sums[s] = _mm512_add_pd(sums[s], _mm512_mul_pd(coefficient, _mm512_loadu_pd(v[s] + k)));
    }
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) _mm512_storeu_pd(out + starts[s], sums[s]);
}

KTR_FIR_AVX512 std::int32_t slidingDotProductAvx512(const double* h, std::int32_t m, const double* x,
                                                    double* out, std::int32_t count)
{
    if (count < 8) return 0;
    avx512::coverInEights(
        count, [&]<int kSums>(const std::int32_t(&starts)[kSums])
                   __attribute__((KTR_TARGET_AVX512, always_inline)) { dotSums512(h, m, x, starts, out); });
    return count;
}

// 8 kSums outputs from the centres c + starts[s] on (taps from the centre
// tap), the tap pointers walked as in phasedOutputs.
template <int kSums>
KTR_FIR_AVX512_INLINE void phasedOutputs512(const double* taps, std::int32_t half, const double* c,
                                            std::int32_t stride, std::int64_t phaseLength,
                                            const std::int32_t (&starts)[kSums], double* out)
{
    const __m512d centreTap = _mm512_set1_pd(taps[0]);
    __m512d sums[kSums];
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) sums[s] = _mm512_mul_pd(centreTap, _mm512_loadu_pd(c + starts[s]));
    std::int32_t upPhase = half % stride;
    std::int32_t downPhase = upPhase;
    const double* up = c;
    const double* down = c;
    for (std::int32_t k = 1; k <= half; ++k) {
        nextTap(up, down, upPhase, downPhase, stride, phaseLength);
        const __m512d tap = _mm512_set1_pd(taps[k]);
#pragma GCC unroll 8
        for (int s = 0; s < kSums; ++s)
            sums[s] =
                _mm512_add_pd(sums[s], _mm512_mul_pd(tap, _mm512_add_pd(_mm512_loadu_pd(up + starts[s]),
                                                                        _mm512_loadu_pd(down + starts[s]))));
    }
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) _mm512_storeu_pd(out + starts[s], sums[s]);
}

KTR_FIR_AVX512 std::int32_t symmetricFirPhasesAvx512(const double* h, std::int32_t half, const double* phases,
                                                     std::int64_t phaseLength, std::int32_t stride,
                                                     double* out, std::int32_t count)
{
    if (count < 8) return 0;
    const double* taps = h + half;
    const double* centre = phases + (half % stride) * phaseLength + half / stride;
    // At most four registers per walk of the tap pointers: with eight, the
    // walk's counters and the starts no longer fit in the registers.
    avx512::coverInEights(
        count, [&]<int kSums>(const std::int32_t(&starts)[kSums])
                   __attribute__((KTR_TARGET_AVX512, always_inline)) {
                       if constexpr (kSums > 4) {
                           const std::int32_t low[4] = {starts[0], starts[1], starts[2], starts[3]};
                           std::int32_t high[kSums - 4];
                           for (int s = 0; s < kSums - 4; ++s) high[s] = starts[4 + s];
                           phasedOutputs512(taps, half, centre, stride, phaseLength, low, out);
                           phasedOutputs512(taps, half, centre, stride, phaseLength, high, out);
                       } else {
                           phasedOutputs512(taps, half, centre, stride, phaseLength, starts, out);
                       }
                   });
    return count;
}

KTR_AVX512_INTRINSICS_BEGIN

// Rows of the stride's values, eight rows (m0 .. m0 + 7) at a time: each
// 8 x 8 square of them transposed in registers, so that a phase's eight
// entries leave in one store.
KTR_FIR_AVX512 std::int64_t stridePhasesAvx512(const double* x, std::int64_t span, std::int32_t stride,
                                               std::int64_t phaseLength, double* phases)
{
    if (stride != 2 && stride != 4 && stride % 8 != 0) return 0;
    const std::int64_t done = span / stride / 8 * 8;
    if (stride == 2) {
        const __m512i even = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
        const __m512i odd = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
        for (std::int64_t m = 0; m < done; m += 8) {
            const __m512d a = _mm512_loadu_pd(x + 2 * m);
            const __m512d b = _mm512_loadu_pd(x + 2 * m + 8);
            _mm512_storeu_pd(phases + m, _mm512_permutex2var_pd(a, even, b));
            _mm512_storeu_pd(phases + phaseLength + m, _mm512_permutex2var_pd(a, odd, b));
        }
        return done;
    }
    if (stride == 4) {
        // Phase r from lanes r and r + 4 of the four registers of 32 values.
        for (std::int64_t m = 0; m < done; m += 8) {
            const __m512d v0 = _mm512_loadu_pd(x + 4 * m);
            const __m512d v1 = _mm512_loadu_pd(x + 4 * m + 8);
            const __m512d v2 = _mm512_loadu_pd(x + 4 * m + 16);
            const __m512d v3 = _mm512_loadu_pd(x + 4 * m + 24);
#pragma GCC unroll 4
            for (int r = 0; r < 4; ++r) {
                const __m512i index = _mm512_set_epi64(12 + r, 8 + r, 4 + r, r, 12 + r, 8 + r, 4 + r, r);
                const __m512d low = _mm512_permutex2var_pd(v0, index, v1);
                const __m512d high = _mm512_permutex2var_pd(v2, index, v3);
                _mm512_storeu_pd(phases + r * phaseLength + m, _mm512_mask_blend_pd(0xF0, low, high));
            }
        }
        return done;
    }
    for (std::int64_t m = 0; m < done; m += 8) {
        const double* rows = x + m * stride;
        for (std::int32_t r = 0; r < stride; r += 8) {
            __m512d v[8];
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j) v[j] = _mm512_loadu_pd(rows + j * stride + r);
            avx512::transposeEights(v);
#pragma GCC unroll 8
            for (int c = 0; c < 8; ++c) _mm512_storeu_pd(phases + (r + c) * phaseLength + m, v[c]);
        }
    }
    return done;
}

KTR_AVX512_INTRINSICS_END

#else

std::int32_t symmetricFirAvx(const double*, std::int32_t, const double*, double*, std::int32_t)
{
    return 0;
}

std::int32_t slidingDotProductAvx(const double*, std::int32_t, const double*, double*, std::int32_t)
{
    return 0;
}

std::int32_t symmetricFirPhasesAvx(const double*, std::int32_t, const double*, std::int64_t, std::int32_t, double*,
                                   std::int32_t)
{
    return 0;
}

std::int32_t symmetricFirAvx512(const double*, std::int32_t, const double*, double*, std::int32_t)
{
    return 0;
}

std::int32_t slidingDotProductAvx512(const double*, std::int32_t, const double*, double*, std::int32_t)
{
    return 0;
}

std::int32_t symmetricFirPhasesAvx512(const double*, std::int32_t, const double*, std::int64_t, std::int32_t,
                                      double*, std::int32_t)
{
    return 0;
}

std::int64_t stridePhasesAvx512(const double*, std::int64_t, std::int32_t, std::int64_t, double*)
{
    return 0;
}

#endif

} // namespace ktr
