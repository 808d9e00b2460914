#include "dsp/exp_lanes.h"

#include "dsp/cpu_features.h"

#include <bit>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KTR_EXP_LANES_X86 1
#endif

namespace ktr {

namespace {

template <bool TenPower>
double libraryPower(double x)
{
    return TenPower ? std::pow(10.0, x) : std::exp(x);
}

#if KTR_EXP_LANES_X86

// From tools/exp_table.py: ln 2 / 32 = kStep1 + kStep2 + kStep3 (kStep1 with
// 37 bits), its reciprocal, ln 10 = kLn10High + kLn10Low, and 2^(j/32) =
// kPowerHigh[j] + kPowerLow[j], each part rounded to nearest.
constexpr double kStep1 = 0x1.62e42fefa0000p-6;
constexpr double kStep2 = 0x1.cf79abc9e3b3ap-45;
constexpr double kStep3 = -0x1.ff0342542fc33p-99;
constexpr double kInverseStep = 0x1.71547652b82fep+5;
constexpr double kLn10High = 0x1.26bb1bbb55516p+1;
constexpr double kLn10Low = -0x1.f48ad494ea3e9p-53;
// clang-format off
alignas(64) constexpr double kPowerHigh[32] = {
    0x1.0000000000000p+0, 0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0,
    0x1.11301d0125b51p+0, 0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0,
    0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0, 0x1.306fe0a31b715p+0,
    0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
    0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0,
    0x1.6247eb03a5585p+0, 0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0,
    0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0, 0x1.8ace5422aa0dbp+0,
    0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f090p+0, 0x1.a5503b23e255dp+0,
    0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0,
    0x1.cb720dcef9069p+0, 0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0,
    0x1.ea4afa2a490dap+0, 0x1.f50765b6e4540p+0,
};
alignas(64) constexpr double kPowerLow[32] = {
    0x0.0p+0, 0x1.d73e2a475b465p-55, 0x1.8a62e4adc610bp-54,
    -0x1.6c51039449b3ap-54, -0x1.19041b9d78a76p-55, 0x1.e016e00a2643cp-54,
    0x1.9b07eb6c70573p-54, 0x1.612e8afad1255p-55, 0x1.6f46ad23182e4p-55,
    -0x1.63aeabf42eae2p-54, 0x1.ada0911f09ebcp-55, 0x1.89b7a04ef80d0p-59,
    0x1.d4397afec42e2p-56, -0x1.07abe1db13cadp-55, 0x1.6324c054647adp-54,
    -0x1.383c17e40b497p-54, -0x1.bdd3413b26456p-54, -0x1.16e4786887a99p-55,
    -0x1.41577ee04992fp-55, -0x1.d4c1dd41532d8p-54, 0x1.6e9f156864b27p-54,
    -0x1.75fc781b57ebcp-57, 0x1.c7c46b071f2bep-56, -0x1.d2f6edb8d41e1p-54,
    0x1.7a1cd345dcc81p-54, -0x1.5584f7e54ac3bp-56, 0x1.11065895048ddp-55,
    0x1.503cbd1e949dbp-56, 0x1.2ed02d75b3707p-55, -0x1.1a5cd4f184b5cp-54,
    -0x1.e9c23179c2893p-54, 0x1.9d3e12dd8a18bp-54,
};
// clang-format on

// Arguments up to this size in magnitude: the results stay normal, and the
// libraries' error bounds hold there (pow's grows with |x ln 10|).
constexpr double kLargest = 200.0;
// A remainder under this many ulps of y leaves the rounding decided: for
// libraries within 0.515 ulps (exp) and 0.53 ulps (pow) of the true value.
constexpr double kInsideExp = (0.5 - 1.0 / 64.0 - 1.0 / 512.0) * 0x1p-52;
constexpr double kInsidePow = (0.5 - 1.0 / 32.0 - 1.0 / 512.0) * 0x1p-52;

constexpr std::int64_t kExponentBits = 0x7FF0000000000000;
constexpr std::int64_t kMantissaBits = 0x000FFFFFFFFFFFFF;

// The kernel below, built twice: eight lanes with AVX-512 and four with
// AVX2 and FMA. Every helper is inlined into the one loop, so that no vector
// value goes through the stack (64-bit Windows aligns it to 16 bytes only).
#define KTR_LANE __attribute__((always_inline)) static inline

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma,avx512f,avx512dq,avx512bw,avx512vl"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f,avx512dq,avx512bw,avx512vl")
#endif
KTR_AVX512_INTRINSICS_BEGIN
namespace wide {

struct L {
    using V = __m512d;
    static constexpr int kLanes = 8;
    KTR_LANE V set(double v) { return _mm512_set1_pd(v); }
    KTR_LANE V load(const double* p) { return _mm512_loadu_pd(p); }
    KTR_LANE V load(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    KTR_LANE void store(double* p, V v) { _mm512_storeu_pd(p, v); }
    // The first n lanes (0 < n < 8) only; the rest load 0 and are not stored.
    KTR_LANE V loadPart(const double* p, int n) { return _mm512_maskz_loadu_pd(laneMask(n), p); }
    KTR_LANE V loadPart(const float* p, int n) { return _mm512_cvtps_pd(_mm256_maskz_loadu_ps(laneMask(n), p)); }
    KTR_LANE void storePart(double* p, V v, int n) { _mm512_mask_storeu_pd(p, laneMask(n), v); }
    KTR_LANE __mmask8 laneMask(int n) { return static_cast<__mmask8>((1u << n) - 1); }
    KTR_LANE V add(V a, V b) { return _mm512_add_pd(a, b); }
    KTR_LANE V sub(V a, V b) { return _mm512_sub_pd(a, b); }
    KTR_LANE V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    // a b + c, a b - c and c - a b, each rounded once.
    KTR_LANE V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    KTR_LANE V fms(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }
    KTR_LANE V fnma(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
    KTR_LANE V nearest(V v) { return _mm512_roundscale_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    KTR_LANE V down(V v) { return _mm512_roundscale_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    KTR_LANE V bitsAnd(V v, std::int64_t bits)
    {
        return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(bits)));
    }
    KTR_LANE V abs(V v) { return _mm512_abs_pd(v); }
    // table[j] for the j in the low five bits of each lane of index, from
    // the table's four registers by two two-register permutes.
    KTR_LANE V gather(const double* table, V index)
    {
        const __m512i j = _mm512_castpd_si512(index);
        const V low = _mm512_permutex2var_pd(_mm512_load_pd(table), j, _mm512_load_pd(table + 8));
        const V high = _mm512_permutex2var_pd(_mm512_load_pd(table + 16), j, _mm512_load_pd(table + 24));
        return _mm512_mask_blend_pd(_mm512_test_epi64_mask(j, _mm512_set1_epi64(16)), low, high);
    }
    // The lowest 12 bits of each lane moved to its sign and exponent.
    KTR_LANE V toExponent(V v) { return _mm512_castsi512_pd(_mm512_slli_epi64(_mm512_castpd_si512(v), 52)); }
    // A bit per lane: a < b (false where either is NaN), v == 0, v's
    // mantissa bits all 0.
    KTR_LANE unsigned less(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    KTR_LANE unsigned zero(V v) { return _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_EQ_OQ); }
    KTR_LANE unsigned mantissaZero(V v)
    {
        return _mm512_testn_epi64_mask(_mm512_castpd_si512(v), _mm512_set1_epi64(kMantissaBits));
    }
};

#include "dsp/exp_lanes_kernel.inc"

} // namespace wide
KTR_AVX512_INTRINSICS_END
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace narrow {

struct L {
    using V = __m256d;
    static constexpr int kLanes = 4;
    KTR_LANE V set(double v) { return _mm256_set1_pd(v); }
    KTR_LANE V load(const double* p) { return _mm256_loadu_pd(p); }
    KTR_LANE V load(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    KTR_LANE void store(double* p, V v) { _mm256_storeu_pd(p, v); }
    KTR_LANE V loadPart(const double* p, int n) { return _mm256_maskload_pd(p, laneMask(n)); }
    KTR_LANE V loadPart(const float* p, int n)
    {
        return _mm256_cvtps_pd(_mm_maskload_ps(p, _mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3))));
    }
    KTR_LANE void storePart(double* p, V v, int n) { _mm256_maskstore_pd(p, laneMask(n), v); }
    KTR_LANE __m256i laneMask(int n)
    {
        return _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), _mm256_setr_epi64x(0, 1, 2, 3));
    }
    KTR_LANE V add(V a, V b) { return _mm256_add_pd(a, b); }
    KTR_LANE V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    KTR_LANE V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    KTR_LANE V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    KTR_LANE V fms(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
    KTR_LANE V fnma(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
    KTR_LANE V nearest(V v) { return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    KTR_LANE V down(V v) { return _mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    KTR_LANE V bitsAnd(V v, std::int64_t bits)
    {
        return _mm256_castsi256_pd(_mm256_and_si256(_mm256_castpd_si256(v), _mm256_set1_epi64x(bits)));
    }
    KTR_LANE V abs(V v) { return bitsAnd(v, 0x7FFFFFFFFFFFFFFF); }
    KTR_LANE V gather(const double* table, V index)
    {
        return _mm256_i64gather_pd(table,
                                   _mm256_and_si256(_mm256_castpd_si256(index), _mm256_set1_epi64x(31)), 8);
    }
    KTR_LANE V toExponent(V v) { return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(v), 52)); }
    KTR_LANE unsigned less(V a, V b)
    {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LT_OQ)));
    }
    KTR_LANE unsigned zero(V v)
    {
        return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_EQ_OQ)));
    }
    KTR_LANE unsigned mantissaZero(V v)
    {
        const __m256i m = _mm256_and_si256(_mm256_castpd_si256(v), _mm256_set1_epi64x(kMantissaBits));
        return static_cast<unsigned>(
            _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(m, _mm256_setzero_si256()))));
    }
};

#include "dsp/exp_lanes_kernel.inc"

} // namespace narrow
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#undef KTR_LANE

#endif

#if defined(__GLIBC__)
constexpr bool kPowWithinBound = true;
#else
// The Windows runtime's pow is off by several ulps at places (10^-7 by 6).
constexpr bool kPowWithinBound = false;
#endif

template <bool TenPower, class T>
void powers(const T* x, std::int32_t count, double* out)
{
    std::int32_t i = 0;
#if KTR_EXP_LANES_X86
    static const bool lanes = !TenPower || kPowWithinBound;
    static const bool useWide = lanes && cpuHasAvx512();
    static const bool useNarrow = lanes && !useWide && cpuHasAvx2() && cpuHasFma();
    if (useWide) {
        wide::powers<TenPower>(x, count, out);
        i = count;
    } else if (useNarrow) {
        narrow::powers<TenPower>(x, count, out);
        i = count;
    }
#endif
    for (; i < count; ++i) out[i] = libraryPower<TenPower>(static_cast<double>(x[i]));
}

} // namespace

void expLanes(const double* x, std::int32_t count, double* out)
{
    powers<false>(x, count, out);
}

void expLanes(const float* x, std::int32_t count, double* out)
{
    powers<false>(x, count, out);
}

void tenPowerLanes(const double* x, std::int32_t count, double* out)
{
    powers<true>(x, count, out);
}

} // namespace ktr
