/*
 * Carries out the per-bin arithmetic that opens, closes, weights and blends rows of floats, in
 * vector lanes of four or eight bins. Each pass reads single-precision rows, computes in double
 * and rounds back to float once per bin when it stores. The small helpers exist in both widths, so
 * a pass reads the same in either and must be changed in both together. A pass stops at the last
 * whole block and returns that index, from which the caller goes on with narrower code. On other
 * processors the same functions return 0 and leave the whole row to the caller.
 */
#include "restoration/noise/mask_passes_avx.h"

#include "dsp/cpu_features.h"

#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
// Defined for 64-bit x86 only; elsewhere the name counts as 0 in the #if below, which selects the
// stubs.
#define KTR_MASK_X86 1
// Only AVX, not FMA (a fused multiply-add rounds once). The lanes are GCC
// vector types: every operator acts per lane as on a scalar, and a select
// (a < b ? b : a) takes what std::max (a, b) takes, NaN and -0 included.
#define KTR_MASK_AVX __attribute__((target("avx")))
// Inlining keeps 32-byte vectors from crossing a real call, whose passing convention depends on
// the enabled instruction set. A helper needs a target its caller also has, or GCC refuses to
// inline it.
#define KTR_MASK_AVX_INLINE __attribute__((target("avx"), always_inline)) inline
#define KTR_MASK_AVX512 __attribute__((KTR_TARGET_AVX512))
#define KTR_MASK_AVX512_INLINE __attribute__((KTR_TARGET_AVX512, always_inline)) inline
#endif

namespace ktr {

#if KTR_MASK_X86

namespace {

using Doubles = double __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(16)));

// Reads four floats from p, which needs no alignment because memcpy does the load. Float to double
// is exact, so nothing is rounded here.
KTR_MASK_AVX_INLINE Doubles widen(const float* p)
{
    Floats f;
    std::memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, Doubles);
}

KTR_MASK_AVX_INLINE Doubles load(const double* p)
{
    Doubles d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

// The one rounding to float per bin, matching the static_cast<float> at the end of a scalar step.
KTR_MASK_AVX_INLINE void narrow(float* p, Doubles d)
{
    const Floats f = __builtin_convertvector(d, Floats);
    std::memcpy(p, &f, sizeof f);
}

KTR_MASK_AVX_INLINE Doubles splat(double x)
{
    return Doubles{x, x, x, x};
}

// std::max (a, b) and std::min (a, b) lane by lane.
KTR_MASK_AVX_INLINE Doubles larger(Doubles a, Doubles b)
{
    // The order of arguments matters: a NaN in a is kept, a NaN in b is dropped, since the
    // comparison is then false.
    return a < b ? b : a;
}

KTR_MASK_AVX_INLINE Doubles lesser(Doubles a, Doubles b)
{
    return b < a ? b : a;
}

// clampBetween (x, lo, hi) = min (max (x, lo), hi).
KTR_MASK_AVX_INLINE Doubles clamp(Doubles x, Doubles lo, Doubles hi)
{
    // With x first in both steps a NaN x stays NaN. For 0 and 1 as bounds, 1.7 gives 1 and -0.3
    // gives 0; if lo exceeds hi, the result is hi.
    return lesser(larger(x, lo), hi);
}

// The same eight lanes wide, for the 512-bit forms.
using Doubles8 = double __attribute__((vector_size(64)));
using Floats8 = float __attribute__((vector_size(32)));

KTR_MASK_AVX512_INLINE Doubles8 widen8(const float* p)
{
    Floats8 f;
    std::memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, Doubles8);
}

KTR_MASK_AVX512_INLINE Doubles8 load8(const double* p)
{
    Doubles8 d;
    std::memcpy(&d, p, sizeof d);
    return d;
}

// Overloads the four-lane form; the vector type decides whether four or eight floats are written.
KTR_MASK_AVX512_INLINE void narrow(float* p, Doubles8 d)
{
    const Floats8 f = __builtin_convertvector(d, Floats8);
    std::memcpy(p, &f, sizeof f);
}

KTR_MASK_AVX512_INLINE Doubles8 splat8(double x)
{
    return Doubles8{x, x, x, x, x, x, x, x};
}

KTR_MASK_AVX512_INLINE Doubles8 larger(Doubles8 a, Doubles8 b)
{
    return a < b ? b : a;
}

KTR_MASK_AVX512_INLINE Doubles8 lesser(Doubles8 a, Doubles8 b)
{
    return b < a ? b : a;
}

KTR_MASK_AVX512_INLINE Doubles8 clamp(Doubles8 x, Doubles8 lo, Doubles8 hi)
{
    return lesser(larger(x, lo), hi);
}

} // namespace

// On entry out must hold the maximum over time of the eroded rows, which is replaced in place by
// the opened presence.
KTR_MASK_AVX512 std::int32_t openPassAvx512(const float* level, const float* floorRow, const float* p,
                                            float* out, std::int32_t end, double openHigh, double span,
                                            double s)
{
    const Doubles8 high = splat8(openHigh), width = splat8(span), strength = splat8(s);
    const Doubles8 zero = splat8(0.0), one = splat8(1.0);
    const Floats8 unit = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t i = 0;
    // Whole blocks only: with end = 19 the blocks start at 0 and 8, the return is 16, and bins 16
    // to 18 remain. An end below 8 returns 0 with nothing touched.
    for (; i + 8 <= end; i += 8) {
        // The weight falls as the level rises above the floor. With high 12 and span 6, a
        // difference of 9 gives 0.5, 6 or less gives 1, and 12 or more gives 0.
        const Doubles8 w = clamp((high - (widen8(level + i) - widen8(floorRow + i))) / width, zero, one);
        Floats8 probability;
        std::memcpy(&probability, p + i, sizeof probability);
        // The subtraction is done in single precision and widened afterwards, as in the scalar
        // 1.0f - p[i]; widening first would keep bits that the scalar step rounds away.
        const Doubles8 g = __builtin_convertvector(unit - probability, Doubles8);
        const Doubles8 h = widen8(out + i);
        // Only a presence above the opened value h is lowered. For g = 0.9, h = 0.4, w = 0.5 and s
        // = 1 the result is 0.65. Keep the order of the products, since regrouping them can change
        // the last bit.
        narrow(out + i, g - strength * w * larger(g - h, zero));
    }
    return i;
}

// On entry out must hold the minimum over time of the dilated rows; g is the opened presence. Each
// bin rises from g towards that minimum by the share s: 0.3 and 0.8 with s = 0.5 give 0.55, and a
// minimum below g leaves g.
KTR_MASK_AVX512 std::int32_t closePassAvx512(const float* g, float* out, std::int32_t end, double s)
{
    const Doubles8 strength = splat8(s), zero = splat8(0.0);
    std::int32_t i = 0;
    for (; i + 8 <= end; i += 8) {
        const Doubles8 c = widen8(out + i);
        const Doubles8 x = widen8(g + i);
        narrow(out + i, x + larger(c - x, zero) * strength);
    }
    return i;
}

KTR_MASK_AVX512 std::int32_t gainWeightPassAvx512(const float* level, const float* floorRow, float* weight,
                                                  std::int32_t end, double high, double span)
{
    const Doubles8 top = splat8(high), width = splat8(span), zero = splat8(0.0), one = splat8(1.0);
    std::int32_t i = 0;
    for (; i + 8 <= end; i += 8) {
        // The same falling ramp as the opening's weight, here stored as the result: high 10, span
        // 4 and a difference of 7 give 0.75.
        const Doubles8 above = widen8(level + i) - widen8(floorRow + i);
        narrow(weight + i, clamp((top - above) / width, zero, one));
    }
    return i;
}

KTR_MASK_AVX512 std::int32_t smoothBlendPassAvx512(const SmoothBlend& k, std::int32_t end)
{
    const double* sums = k.sums;
    const double* changes = k.changes;
    const float* rowU = k.rowU;
    const float* weight = k.weight;
    float* out = k.out;
    const bool logDomain = k.logDomain, adaptive = k.adaptive;
    const std::int32_t pairs = k.pairs;
    const Doubles8 r = splat8(k.r), complement = splat8(k.complement), scale = splat8(k.scale);
    const Doubles8 floor = splat8(k.floor), pairCount = splat8(pairs), zero = splat8(0.0), one = splat8(1.0);
    std::int32_t i = 0;
    for (; i + 8 <= end; i += 8) {
        Doubles8 v = load8(sums + i);
        // Only in this case is the sum rescaled and held to 0 .. 1: 0.6 with r = 0.2 and
        // complement = 0.8 becomes 0.5. Otherwise it enters the blend as it stands.
        if (logDomain)
            v = clamp((v - r) / complement, zero, one);
        Doubles8 d = one;
        if (adaptive) {
            // With no pairs the changes are not read and nothing is divided by zero; the mean is
            // 0, so d falls to the floor for a positive scale. With changes 6, pairs 4 and scale
            // 3, d is 0.5.
            const Doubles8 mean = pairs > 0 ? load8(changes + i) / pairCount : zero;
            d = clamp(mean / scale, floor, one);
        }
        const Doubles8 x = widen8(rowU + i);
        // Moves x towards v by weight times d: x = 0.2, v = 1, weight 0.5 and d = 0.5 give 0.4.
        narrow(out + i, x + widen8(weight + i) * d * (v - x));
    }
    return i;
}

KTR_MASK_AVX std::int32_t openPassAvx(const float* level, const float* floorRow, const float* p, float* out,
                                      std::int32_t end, double openHigh, double span, double s)
{
    const Doubles high = splat(openHigh), width = splat(span), strength = splat(s);
    const Doubles zero = splat(0.0), one = splat(1.0);
    const Floats unit = {1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t i = 0;
    // Here end = 19 returns 16 and end = 7 returns 4.
    for (; i + 4 <= end; i += 4) {
        const Doubles w = clamp((high - (widen(level + i) - widen(floorRow + i))) / width, zero, one);
        Floats probability;
        std::memcpy(&probability, p + i, sizeof probability);
        // Single-precision subtraction before widening, for the same bits as the scalar step.
        const Doubles g = __builtin_convertvector(unit - probability, Doubles);
        const Doubles h = widen(out + i);
        narrow(out + i, g - strength * w * larger(g - h, zero));
    }
    return i;
}

KTR_MASK_AVX std::int32_t closePassAvx(const float* g, float* out, std::int32_t end, double s)
{
    const Doubles strength = splat(s), zero = splat(0.0);
    std::int32_t i = 0;
    for (; i + 4 <= end; i += 4) {
        const Doubles c = widen(out + i);
        const Doubles x = widen(g + i);
        // The sum starts from x, so a gap of 0 gives back g unchanged.
        narrow(out + i, x + larger(c - x, zero) * strength);
    }
    return i;
}

KTR_MASK_AVX std::int32_t gainWeightPassAvx(const float* level, const float* floorRow, float* weight,
                                            std::int32_t end, double high, double span)
{
    const Doubles top = splat(high), width = splat(span), zero = splat(0.0), one = splat(1.0);
    std::int32_t i = 0;
    for (; i + 4 <= end; i += 4) {
        const Doubles above = widen(level + i) - widen(floorRow + i);
        narrow(weight + i, clamp((top - above) / width, zero, one));
    }
    return i;
}

KTR_MASK_AVX std::int32_t smoothBlendPassAvx(const SmoothBlend& k, std::int32_t end)
{
    const double* sums = k.sums;
    const double* changes = k.changes;
    const float* rowU = k.rowU;
    const float* weight = k.weight;
    float* out = k.out;
    const bool logDomain = k.logDomain, adaptive = k.adaptive;
    const std::int32_t pairs = k.pairs;
    const Doubles r = splat(k.r), complement = splat(k.complement), scale = splat(k.scale);
    const Doubles floor = splat(k.floor), pairCount = splat(pairs), zero = splat(0.0), one = splat(1.0);
    std::int32_t i = 0;
    for (; i + 4 <= end; i += 4) {
        Doubles v = load(sums + i);
        if (logDomain)
            v = clamp((v - r) / complement, zero, one);
        Doubles d = one;
        if (adaptive) {
            // The selection depends on pairs alone, so one row never mixes the two cases.
            const Doubles mean = pairs > 0 ? load(changes + i) / pairCount : zero;
            d = clamp(mean / scale, floor, one);
        }
        const Doubles x = widen(rowU + i);
        narrow(out + i, x + widen(weight + i) * d * (v - x));
    }
    return i;
}

#else

// These stubs keep the callers free of platform conditions: a return of 0 means no bin was
// written, so a caller's own loops start at bin 0 and cover the row.
std::int32_t openPassAvx512(const float*, const float*, const float*, float*, std::int32_t, double, double,
                            double)
{
    return 0;
}

std::int32_t closePassAvx512(const float*, float*, std::int32_t, double)
{
    return 0;
}

std::int32_t gainWeightPassAvx512(const float*, const float*, float*, std::int32_t, double, double)
{
    return 0;
}

std::int32_t smoothBlendPassAvx512(const SmoothBlend&, std::int32_t)
{
    return 0;
}

std::int32_t openPassAvx(const float*, const float*, const float*, float*, std::int32_t, double, double, double)
{
    return 0;
}

std::int32_t closePassAvx(const float*, float*, std::int32_t, double)
{
    return 0;
}

std::int32_t gainWeightPassAvx(const float*, const float*, float*, std::int32_t, double, double)
{
    return 0;
}

std::int32_t smoothBlendPassAvx(const SmoothBlend&, std::int32_t)
{
    return 0;
}

#endif

} // namespace ktr
