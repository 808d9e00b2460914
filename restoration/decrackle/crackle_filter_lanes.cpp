#include "restoration/decrackle/crackle_filter_lanes.h"

#if defined(__x86_64__) || defined(_M_X64)
#include "dsp/cpu_features.h"

#include <immintrin.h>
#define KTR_LANES_X86 1
// Only AVX, not FMA: a fused multiply-add would round once where Biquad
// rounds twice. The coefficients are read from the table at each use and
// every 256-bit value stays in a register (nothing is called), as 64-bit
// Windows keeps the stack only 16-byte aligned.
#define KTR_LANES_AVX __attribute__((target("avx")))
#define KTR_LANES_AVX_INLINE __attribute__((target("avx"), always_inline)) inline
#define KTR_LANES_AVX512 __attribute__((KTR_TARGET_AVX512))
#define KTR_LANES_AVX512_INLINE __attribute__((KTR_TARGET_AVX512, always_inline)) inline
// The recursions' loops are bound by their chains, and their speed moved by
// about 4 % with where unrelated code ahead of them put them; starting the
// two passes on a cache line keeps them where they are fast.
#define KTR_LANES_LINE_ALIGNED __attribute__((aligned(64)))
#endif

namespace ktr {

namespace {

// Writes the sections' coefficients into the lanes of one register's table;
// a null section leaves its lane at 0 (a section whose output is never read).
void fillLanes(double* table, const Biquad* const lanes[4])
{
    for (int lane = 0; lane < 4; ++lane) {
        const Biquad* s = lanes[lane];
        table[lane] = s != nullptr ? s->b0 : 0.0;
        table[4 + lane] = s != nullptr ? s->b1 : 0.0;
        table[8 + lane] = s != nullptr ? s->b2 : 0.0;
        table[12 + lane] = s != nullptr ? s->a1 : 0.0;
        table[16 + lane] = s != nullptr ? s->a2 : 0.0;
    }
}

} // namespace

CrackleLaneTable makeCrackleLaneTable(const Biquad& high, const Biquad& midHigh, const Biquad& lowHigh,
                                      const Biquad& midLow, const Biquad& lowLow)
{
    CrackleLaneTable t{};
    const Biquad* const forwardFirst[4] = {&high, &midHigh, &lowHigh, nullptr};
    const Biquad* const forwardSecond[4] = {nullptr, &midLow, &lowLow, nullptr};
    const Biquad* const headFirst[4] = {&midHigh, &high, nullptr, &lowHigh};
    const Biquad* const lowpasses[4] = {&midLow, &midLow, &lowLow, &lowLow};
    fillLanes(t.forwardFirst, forwardFirst);
    fillLanes(t.forwardSecond, forwardSecond);
    fillLanes(t.backward, forwardFirst);
    fillLanes(t.headFirst, headFirst);
    fillLanes(t.lowpasses, lowpasses);
    return t;
}

#if KTR_LANES_X86

namespace {

// Biquad::process in four lanes: c holds b0, b1, b2, a1, a2 in fours.
KTR_LANES_AVX_INLINE __m256d sectionStep(const double* c, __m256d& z1, __m256d& z2, __m256d x)
{
    const __m256d y = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(c), x), z1);
    z1 = _mm256_add_pd(
        _mm256_sub_pd(_mm256_mul_pd(_mm256_loadu_pd(c + 4), x), _mm256_mul_pd(_mm256_loadu_pd(c + 12), y)),
        z2);
    z2 = _mm256_sub_pd(_mm256_mul_pd(_mm256_loadu_pd(c + 8), x), _mm256_mul_pd(_mm256_loadu_pd(c + 16), y));
    return y;
}

KTR_LANES_AVX_INLINE void storeLane0(double* p, __m256d v)
{
    _mm_store_sd(p, _mm256_castpd256_pd128(v));
}

KTR_LANES_AVX_INLINE void storeLane1(double* p, __m256d v)
{
    _mm_storeh_pd(p, _mm256_castpd256_pd128(v));
}

KTR_LANES_AVX_INLINE void storeLane2(double* p, __m256d v)
{
    _mm_store_sd(p, _mm256_extractf128_pd(v, 1));
}

KTR_LANES_AVX_INLINE void storeLane3(double* p, __m256d v)
{
    _mm_storeh_pd(p, _mm256_extractf128_pd(v, 1));
}

// One lane's value (lane a constant once inlined).
KTR_LANES_AVX_INLINE double laneValue(__m256d v, int lane)
{
    const __m128d half = lane < 2 ? _mm256_castpd256_pd128(v) : _mm256_extractf128_pd(v, 1);
    return _mm_cvtsd_f64(lane % 2 == 0 ? half : _mm_unpackhi_pd(half, half));
}

// The five sections' states from the lanes they run in: the high-passes
// from `first`, the band low-passes from `second`.
KTR_LANES_AVX_INLINE void saveStates(double* z, __m256d first, int high, int midHigh, int lowHigh, __m256d second,
                                     int midLow, int lowLow)
{
    z[0] = laneValue(first, high);
    z[1] = laneValue(first, midHigh);
    z[2] = laneValue(first, lowHigh);
    z[3] = laneValue(second, midLow);
    z[4] = laneValue(second, lowLow);
}

// The block's backward sections (lanes 0-3) and the head's forward ones
// (lanes 4-7) in one 512-bit register, their coefficients held in registers.
struct SectionLanes8 {
    __m512d b0, b1, b2, a1, a2;
};

KTR_LANES_AVX512_INLINE __m512d joined(const double* lower, const double* upper)
{
    return _mm512_maskz_insertf64x4(0xFF, _mm512_castpd256_pd512(_mm256_loadu_pd(lower)),
                                    _mm256_loadu_pd(upper), 1);
}

KTR_LANES_AVX512_INLINE __m512d sectionStep8(const SectionLanes8& c, __m512d& z1, __m512d& z2, __m512d x)
{
    const __m512d y = _mm512_add_pd(_mm512_mul_pd(c.b0, x), z1);
    z1 = _mm512_add_pd(_mm512_sub_pd(_mm512_mul_pd(c.b1, x), _mm512_mul_pd(c.a1, y)), z2);
    z2 = _mm512_sub_pd(_mm512_mul_pd(c.b2, x), _mm512_mul_pd(c.a2, y));
    return y;
}

// The block's backward input at k (hp, mf, lf in lanes 0-2) beside the
// head's input at i (in lanes 4-7).
KTR_LANES_AVX512_INLINE __m512d bothInputs(const double* hp, const double* mf, const double* lf,
                                           std::int64_t k, const double* headX, std::int64_t i)
{
    const __m128d lower = _mm_loadh_pd(_mm_load_sd(hp + k), mf + k);
    const __m256d in = _mm256_insertf128_pd(_mm256_castpd128_pd256(lower), _mm_load_sd(lf + k), 1);
    return _mm512_maskz_insertf64x4(0xFF, _mm512_castpd256_pd512(in), _mm256_broadcast_sd(headX + i), 1);
}

// The zero-masked forms with all lanes kept: the same instructions, without
// the plain forms' undefined pass-through values.
KTR_LANES_AVX512_INLINE __m256d lowerHalf(__m512d v)
{
    return _mm512_maskz_extractf64x4_pd(0xFF, v, 0);
}

KTR_LANES_AVX512_INLINE __m256d upperHalf(__m512d v)
{
    return _mm512_maskz_extractf64x4_pd(0xFF, v, 1);
}

// The backward pass over positions i..n-1 of the block alone, after the
// head: the head's low-pass lanes must already hold zero state.
KTR_LANES_AVX_INLINE void backwardRest(const CrackleLaneTable& t, double* hp, double* mf, double* lf,
                                       std::int64_t i, std::int64_t n, __m256d& z1Back, __m256d& z2Back,
                                       __m256d& z1Low, __m256d& z2Low)
{
    for (; i < n; ++i) {
        const std::int64_t k = n - 1 - i;
        const __m128d lower = _mm_loadh_pd(_mm_load_sd(hp + k), mf + k);
        const __m256d in = _mm256_insertf128_pd(_mm256_castpd128_pd256(lower), _mm_load_sd(lf + k), 1);
        const __m256d back = sectionStep(t.backward, z1Back, z2Back, in);
        const __m256d low =
            sectionStep(t.lowpasses, z1Low, z2Low, _mm256_blend_pd(_mm256_setzero_pd(), back, 0x6));
        storeLane0(hp + k, back);
        storeLane1(mf + k, low);
        storeLane2(lf + k, low);
    }
}

} // namespace

KTR_LANES_LINE_ALIGNED KTR_LANES_AVX void crackleForwardLanes(const CrackleLaneTable& t, CrackleFilterStates& state,
                                                              const double* x, std::int64_t from, std::int64_t n,
                                                              double* hp, double* mf, double* lf)
{
    __m256d z1First = _mm256_set_pd(0.0, state.z1[2], state.z1[1], state.z1[0]);
    __m256d z2First = _mm256_set_pd(0.0, state.z2[2], state.z2[1], state.z2[0]);
    __m256d z1Second = _mm256_set_pd(0.0, state.z1[4], state.z1[3], 0.0);
    __m256d z2Second = _mm256_set_pd(0.0, state.z2[4], state.z2[3], 0.0);
    for (std::int64_t k = from; k < n; ++k) {
        const __m256d first = sectionStep(t.forwardFirst, z1First, z2First, _mm256_broadcast_sd(x + k));
        const __m256d second = sectionStep(t.forwardSecond, z1Second, z2Second, first);
        storeLane0(hp + k, first);
        storeLane1(mf + k, second);
        storeLane2(lf + k, second);
    }
    saveStates(state.z1, z1First, 0, 1, 2, z1Second, 1, 2);
    saveStates(state.z2, z2First, 0, 1, 2, z2Second, 1, 2);
}

namespace {

// crackleBackwardLanes with the block's and the head's high-passes in one
// 512-bit register and the band low-passes one sample behind them, so that
// each step's low-pass input is ready when it starts: every section takes
// the same steps on the same values as in the four-lane form.
KTR_LANES_LINE_ALIGNED KTR_LANES_AVX512 void
crackleBackwardLanesAvx512(const CrackleLaneTable& t, double* hp, double* mf, double* lf, std::int64_t n,
                           const double* headX, std::int64_t headLength, double* headHp, double* headMf,
                           double* headLf, CrackleFilterStates& next)
{
    const SectionLanes8 c{joined(t.backward, t.headFirst), joined(t.backward + 4, t.headFirst + 4),
                          joined(t.backward + 8, t.headFirst + 8), joined(t.backward + 12, t.headFirst + 12),
                          joined(t.backward + 16, t.headFirst + 16)};
    __m512d z1 = _mm512_setzero_pd();
    __m512d z2 = _mm512_setzero_pd();
    __m256d z1Low = _mm256_setzero_pd();
    __m256d z2Low = _mm256_setzero_pd();
    const std::int64_t both = headLength < n ? headLength : n;
    std::int64_t i = 0;
    if (both > 0) {
        const std::int64_t k0 = n - 1;
        const __m512d y0 = sectionStep8(c, z1, z2, bothInputs(hp, mf, lf, k0, headX, 0));
        __m256d pending = _mm256_blend_pd(upperHalf(y0), lowerHalf(y0), 0x6);
        storeLane0(hp + k0, lowerHalf(y0));
        storeLane1(headHp, upperHalf(y0));
        for (i = 1; i < both; ++i) {
            const std::int64_t k = n - 1 - i;
            const __m512d x = bothInputs(hp, mf, lf, k, headX, i);
            const __m256d low = sectionStep(t.lowpasses, z1Low, z2Low, pending);
            const __m512d y = sectionStep8(c, z1, z2, x);
            const __m256d back = lowerHalf(y);
            const __m256d head = upperHalf(y);
            pending = _mm256_blend_pd(head, back, 0x6);
            storeLane0(hp + k, back);
            storeLane1(headHp + i, head);
            storeLane1(mf + k + 1, low);
            storeLane2(lf + k + 1, low);
            storeLane0(headMf + i - 1, low);
            storeLane3(headLf + i - 1, low);
        }
        const std::int64_t k = n - both;
        const __m256d low = sectionStep(t.lowpasses, z1Low, z2Low, pending);
        storeLane1(mf + k, low);
        storeLane2(lf + k, low);
        storeLane0(headMf + both - 1, low);
        storeLane3(headLf + both - 1, low);
    }
    const __m256d z1Head = upperHalf(z1);
    const __m256d z2Head = upperHalf(z2);
    saveStates(next.z1, z1Head, 1, 0, 3, z1Low, 0, 3);
    saveStates(next.z2, z2Head, 1, 0, 3, z2Low, 0, 3);
    // The rest of the block alone, as in the four-lane form.
    __m256d z1Back = lowerHalf(z1);
    __m256d z2Back = lowerHalf(z2);
    z1Low = _mm256_blend_pd(_mm256_setzero_pd(), z1Low, 0x6);
    z2Low = _mm256_blend_pd(_mm256_setzero_pd(), z2Low, 0x6);
    backwardRest(t, hp, mf, lf, i, n, z1Back, z2Back, z1Low, z2Low);
}

} // namespace

KTR_LANES_AVX void crackleBackwardLanes(const CrackleLaneTable& t, double* hp, double* mf, double* lf,
                                        std::int64_t n, const double* headX, std::int64_t headLength,
                                        double* headHp, double* headMf, double* headLf,
                                        CrackleFilterStates& next)
{
    static const bool avx512 = cpuHasAvx512();
    if (avx512) {
        crackleBackwardLanesAvx512(t, hp, mf, lf, n, headX, headLength, headHp, headMf, headLf, next);
        return;
    }
    // The block's backward high-pass and band high-passes share a register,
    // the head's forward ones another; the four band low-passes take their
    // inputs from both, picked by one blend.
    __m256d z1Back = _mm256_setzero_pd();
    __m256d z2Back = _mm256_setzero_pd();
    __m256d z1Head = _mm256_setzero_pd();
    __m256d z2Head = _mm256_setzero_pd();
    __m256d z1Low = _mm256_setzero_pd();
    __m256d z2Low = _mm256_setzero_pd();
    const std::int64_t both = headLength < n ? headLength : n;
    std::int64_t i = 0;
    for (; i < both; ++i) {
        const std::int64_t k = n - 1 - i;
        const __m128d lower = _mm_loadh_pd(_mm_load_sd(hp + k), mf + k);
        const __m256d in = _mm256_insertf128_pd(_mm256_castpd128_pd256(lower), _mm_load_sd(lf + k), 1);
        const __m256d back = sectionStep(t.backward, z1Back, z2Back, in);
        const __m256d head = sectionStep(t.headFirst, z1Head, z2Head, _mm256_broadcast_sd(headX + i));
        const __m256d low = sectionStep(t.lowpasses, z1Low, z2Low, _mm256_blend_pd(head, back, 0x6));
        storeLane0(hp + k, back);
        storeLane1(mf + k, low);
        storeLane2(lf + k, low);
        storeLane1(headHp + i, head);
        storeLane0(headMf + i, low);
        storeLane3(headLf + i, low);
    }
    saveStates(next.z1, z1Head, 1, 0, 3, z1Low, 0, 3);
    saveStates(next.z2, z2Head, 1, 0, 3, z2Low, 0, 3);
    // The rest of the block alone; the head's low-pass lanes run on zeros
    // from zero state (so they never reach subnormal values).
    z1Low = _mm256_blend_pd(_mm256_setzero_pd(), z1Low, 0x6);
    z2Low = _mm256_blend_pd(_mm256_setzero_pd(), z2Low, 0x6);
    backwardRest(t, hp, mf, lf, i, n, z1Back, z2Back, z1Low, z2Low);
}

#else

void crackleForwardLanes(const CrackleLaneTable&, CrackleFilterStates&, const double*, std::int64_t,
                         std::int64_t, double*, double*, double*)
{
}

void crackleBackwardLanes(const CrackleLaneTable&, double*, double*, double*, std::int64_t, const double*,
                          std::int64_t, double*, double*, double*, CrackleFilterStates&)
{
}

#endif

} // namespace ktr
