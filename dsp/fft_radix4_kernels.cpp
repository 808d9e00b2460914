#include "dsp/fft_radix4_kernels.h"

#include "dsp/cpu_features.h"
#include "dsp/fft_radix4.h"

#include <cstddef>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KTR_FFT_X86 1
#define KTR_AVX __attribute__((target("avx")))
// 64-bit Windows compilers keep the stack only 16-byte aligned, so a 32-byte
// vector must never be spilled or passed through memory: the AVX helpers are
// always inlined into the one AVX pass, where everything stays in registers.
#define KTR_AVX_INLINE __attribute__((target("avx"), always_inline)) inline
#define KTR_AVX512 __attribute__((KTR_TARGET_AVX512))
#define KTR_AVX512_INLINE __attribute__((KTR_TARGET_AVX512, always_inline)) inline
#endif

namespace ktr {

namespace {

// Below this transform length q, the groups outnumber the butterflies of a
// group: each twiddle then runs over all groups so it is split only once.
constexpr std::ptrdiff_t kTwiddleOuterBelow = 16;
// The 512-bit passes take four butterflies a step: splitting each twiddle
// once still pays at q = 16 there (measured).
constexpr std::ptrdiff_t kTwiddleOuterBelow512 = 32;

// The table pointers of the pass that combines transforms of length q:
// u = W_2q^i, v = W_4q^i, w = W_4q^(q+i) start at these complex indices.
struct PassTwiddles {
    const double* u;
    const double* v;
    const double* w;
};

PassTwiddles passTwiddles(const double* table, std::ptrdiff_t q)
{
    return {table + 2 * (q - 1), table + 2 * (2 * q - 1), table + 2 * (3 * q - 1)};
}

// The butterflies i of a pass that combines transforms of length q whose
// outputs are wanted: the transform's wanted outputs first .. first + needed
// - 1 (cyclic) lie at i = first mod q onwards in every group. At most two
// runs [from, to); both bounds are multiples of `step` (the butterflies a
// kernel takes at once), and runs that would then meet are one whole run.
struct ButterflyRuns {
    std::ptrdiff_t from[2];
    std::ptrdiff_t to[2];
    int count;
};

ButterflyRuns butterflyRuns(std::ptrdiff_t q, std::int32_t first, std::int32_t needed, std::ptrdiff_t step)
{
    const ButterflyRuns all{{0, 0}, {q, 0}, 1};
    if (needed >= q)
        return all;
    const std::ptrdiff_t start = (first & (q - 1)) / step * step;
    const std::ptrdiff_t end = ((first & (q - 1)) + needed + step - 1) / step * step;
    if (end <= q)
        return {{start, 0}, {end, 0}, 1};
    if (end - q >= start)
        return all;
    return {{start, 0}, {q, end - q}, 2};
}

#if KTR_FFT_X86

// One complex twiddle split for the vector product: re = {r, r}, im = {-i, i}.
struct Twiddle128 {
    __m128d re;
    __m128d im;
};

inline Twiddle128 loadTwiddle128(const double* w)
{
    const __m128d t = _mm_loadu_pd(w);
    return {_mm_unpacklo_pd(t, t), _mm_xor_pd(_mm_unpackhi_pd(t, t), _mm_set_pd(0.0, -0.0))};
}

// {xr r + xi (-i), xi r + xr i}: a + (-b) is a - b and products commute
// exactly, so this is the scalar butterfly's product to the bit.
inline __m128d multiply128(__m128d x, const Twiddle128& w)
{
    const __m128d swapped = _mm_shuffle_pd(x, x, 1);
    return _mm_add_pd(_mm_mul_pd(x, w.re), _mm_mul_pd(swapped, w.im));
}

inline void butterfly128(double* x, std::ptrdiff_t q, const Twiddle128& u, const Twiddle128& v,
                         const Twiddle128& w)
{
    double* p1 = x + 2 * q;
    double* p2 = x + 4 * q;
    double* p3 = x + 6 * q;
    const __m128d x0 = _mm_loadu_pd(x);
    const __m128d x2 = _mm_loadu_pd(p2);
    const __m128d ux1 = multiply128(_mm_loadu_pd(p1), u);
    const __m128d ux3 = multiply128(_mm_loadu_pd(p3), u);
    const __m128d a0 = _mm_add_pd(x0, ux1);
    const __m128d a1 = _mm_sub_pd(x0, ux1);
    const __m128d vb0 = multiply128(_mm_add_pd(x2, ux3), v);
    const __m128d wb1 = multiply128(_mm_sub_pd(x2, ux3), w);
    _mm_storeu_pd(x, _mm_add_pd(a0, vb0));
    _mm_storeu_pd(p2, _mm_sub_pd(a0, vb0));
    _mm_storeu_pd(p1, _mm_add_pd(a1, wb1));
    _mm_storeu_pd(p3, _mm_sub_pd(a1, wb1));
}

// The butterflies from .. to - 1 of every group; the whole pass is 0 .. q.
__attribute__((always_inline)) inline void pass128Run(double* data, std::ptrdiff_t count, std::ptrdiff_t q,
                                                      const PassTwiddles& t, std::ptrdiff_t from, std::ptrdiff_t to)
{
    const std::ptrdiff_t group = 4 * q;
    if (q < kTwiddleOuterBelow) {
        for (std::ptrdiff_t i = from; i < to; ++i) {
            const Twiddle128 u = loadTwiddle128(t.u + 2 * i);
            const Twiddle128 v = loadTwiddle128(t.v + 2 * i);
            const Twiddle128 w = loadTwiddle128(t.w + 2 * i);
            for (std::ptrdiff_t c = 0; c < count; c += group)
                butterfly128(data + 2 * (c + i), q, u, v, w);
        }
        return;
    }
    // Local pointers: the stores to data could otherwise alias t.
    const double *u = t.u, *v = t.v, *w = t.w;
    for (std::ptrdiff_t c = 0; c < count; c += group) {
        double* base = data + 2 * c;
        for (std::ptrdiff_t i = from; i < to; ++i)
            butterfly128(base + 2 * i, q, loadTwiddle128(u + 2 * i), loadTwiddle128(v + 2 * i),
                         loadTwiddle128(w + 2 * i));
    }
}

// Two consecutive twiddles (i, i + 1) split as re = {r, r, r', r'} and
// im = {i, i, i', i'}.
struct Twiddle256 {
    __m256d re;
    __m256d im;
};

KTR_AVX_INLINE Twiddle256 loadTwiddle256(const double* w)
{
    const __m256d t = _mm256_loadu_pd(w);
    return {_mm256_movedup_pd(t), _mm256_permute_pd(t, 0xF)};
}

// addsub gives {xr r - xi i, xi r + xr i} per complex value: the scalar
// butterfly's product to the bit.
KTR_AVX_INLINE __m256d multiply256(__m256d x, const Twiddle256& w)
{
    const __m256d swapped = _mm256_permute_pd(x, 0x5);
    return _mm256_addsub_pd(_mm256_mul_pd(x, w.re), _mm256_mul_pd(swapped, w.im));
}

// The butterflies i and i + 1 of one group at once.
KTR_AVX_INLINE void butterfly256(double* x, std::ptrdiff_t q, const Twiddle256& u, const Twiddle256& v,
                                 const Twiddle256& w)
{
    double* p1 = x + 2 * q;
    double* p2 = x + 4 * q;
    double* p3 = x + 6 * q;
    const __m256d x0 = _mm256_loadu_pd(x);
    const __m256d x2 = _mm256_loadu_pd(p2);
    const __m256d ux1 = multiply256(_mm256_loadu_pd(p1), u);
    const __m256d ux3 = multiply256(_mm256_loadu_pd(p3), u);
    const __m256d a0 = _mm256_add_pd(x0, ux1);
    const __m256d a1 = _mm256_sub_pd(x0, ux1);
    const __m256d vb0 = multiply256(_mm256_add_pd(x2, ux3), v);
    const __m256d wb1 = multiply256(_mm256_sub_pd(x2, ux3), w);
    _mm256_storeu_pd(x, _mm256_add_pd(a0, vb0));
    _mm256_storeu_pd(p2, _mm256_sub_pd(a0, vb0));
    _mm256_storeu_pd(p1, _mm256_add_pd(a1, wb1));
    _mm256_storeu_pd(p3, _mm256_sub_pd(a1, wb1));
}

// q is a power of two >= 2 here, so the butterflies pair up.
// The butterflies from .. to - 1 (both even) of every group.
KTR_AVX_INLINE void pass256Run(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t,
                               std::ptrdiff_t from, std::ptrdiff_t to)
{
    const std::ptrdiff_t group = 4 * q;
    if (q < kTwiddleOuterBelow) {
        for (std::ptrdiff_t i = from; i < to; i += 2) {
            const Twiddle256 u = loadTwiddle256(t.u + 2 * i);
            const Twiddle256 v = loadTwiddle256(t.v + 2 * i);
            const Twiddle256 w = loadTwiddle256(t.w + 2 * i);
            for (std::ptrdiff_t c = 0; c < count; c += group)
                butterfly256(data + 2 * (c + i), q, u, v, w);
        }
        return;
    }
    const double *u = t.u, *v = t.v, *w = t.w;
    for (std::ptrdiff_t c = 0; c < count; c += group) {
        double* base = data + 2 * c;
        for (std::ptrdiff_t i = from; i < to; i += 2)
            butterfly256(base + 2 * i, q, loadTwiddle256(u + 2 * i), loadTwiddle256(v + 2 * i),
                         loadTwiddle256(w + 2 * i));
    }
}

// The whole pass and a cut one apart, so the whole one keeps its constant
// bounds.
KTR_AVX void pass256(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t)
{
    pass256Run(data, count, q, t, 0, q);
}

KTR_AVX void pass256Cut(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t,
                        std::ptrdiff_t from, std::ptrdiff_t to)
{
    pass256Run(data, count, q, t, from, to);
}

// One twiddle in both halves, re = {r, r, r, r} and im = {i, i, i, i}, for
// two groups of the first pass at once.
KTR_AVX_INLINE Twiddle256 broadcastTwiddle256(const double* w)
{
    return {_mm256_broadcast_sd(w), _mm256_broadcast_sd(w + 1)};
}

// The two values at lo and hi (complex values, 16 bytes each) in one register.
KTR_AVX_INLINE __m256d loadPair(const double* lo, const double* hi)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(lo)), _mm_loadu_pd(hi), 1);
}

KTR_AVX_INLINE void storePair(double* lo, double* hi, __m256d v)
{
    _mm_storeu_pd(lo, _mm256_castpd256_pd128(v));
    _mm_storeu_pd(hi, _mm256_extractf128_pd(v, 1));
}

// The first pass (q = 1): every group of four values is one butterfly with
// the same three twiddles, so the groups c and c + 4 share each register.
// count is a multiple of 8.
KTR_AVX void firstPass256(double* data, std::ptrdiff_t count, const PassTwiddles& t)
{
    const Twiddle256 u = broadcastTwiddle256(t.u);
    const Twiddle256 v = broadcastTwiddle256(t.v);
    const Twiddle256 w = broadcastTwiddle256(t.w);
    for (std::ptrdiff_t c = 0; c < count; c += 8) {
        double* x = data + 2 * c;
        double* y = x + 8;
        const __m256d x0 = loadPair(x, y);
        const __m256d x2 = loadPair(x + 4, y + 4);
        const __m256d ux1 = multiply256(loadPair(x + 2, y + 2), u);
        const __m256d ux3 = multiply256(loadPair(x + 6, y + 6), u);
        const __m256d a0 = _mm256_add_pd(x0, ux1);
        const __m256d a1 = _mm256_sub_pd(x0, ux1);
        const __m256d vb0 = multiply256(_mm256_add_pd(x2, ux3), v);
        const __m256d wb1 = multiply256(_mm256_sub_pd(x2, ux3), w);
        storePair(x, y, _mm256_add_pd(a0, vb0));
        storePair(x + 4, y + 4, _mm256_sub_pd(a0, vb0));
        storePair(x + 2, y + 2, _mm256_add_pd(a1, wb1));
        storePair(x + 6, y + 6, _mm256_sub_pd(a1, wb1));
    }
}

// The last pass (q a multiple of 4) for a caller that reads only the real
// parts of its outputs: four butterflies a step, with their real and
// imaginary parts in registers of their own, as lastPassRealOutput512
// does; the real lanes take multiply256's xr r - xi i. unpacklo/hi of the
// values i, i + 1 and i + 2, i + 3 hold the butterflies i, i + 2, i + 1,
// i + 3: the output register holds the reals of i, i + 1 at its even lanes
// (a plain store) and, once its odd lanes are doubled, those of i + 2,
// i + 3 (a plain store two values on). The imaginary parts are left as
// they fall.
KTR_AVX void lastPassRealOutput256(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t)
{
    const double *u = t.u, *v = t.v, *w = t.w;
    for (std::ptrdiff_t c = 0; c < count; c += 4 * q) {
        double* base = data + 2 * c;
        for (std::ptrdiff_t i = 0; i < q; i += 4) {
            double* x0 = base + 2 * i;
            double* x1 = x0 + 2 * q;
            double* x2 = x0 + 4 * q;
            double* x3 = x0 + 6 * q;
            const __m256d uLo = _mm256_loadu_pd(u + 2 * i), uHi = _mm256_loadu_pd(u + 2 * i + 4);
            const __m256d vLo = _mm256_loadu_pd(v + 2 * i), vHi = _mm256_loadu_pd(v + 2 * i + 4);
            const __m256d wLo = _mm256_loadu_pd(w + 2 * i), wHi = _mm256_loadu_pd(w + 2 * i + 4);
            const __m256d ur = _mm256_unpacklo_pd(uLo, uHi);
            const __m256d ui = _mm256_unpackhi_pd(uLo, uHi);
            const __m256d vr = _mm256_unpacklo_pd(vLo, vHi);
            const __m256d vi = _mm256_unpackhi_pd(vLo, vHi);
            const __m256d wr = _mm256_unpacklo_pd(wLo, wHi);
            const __m256d wi = _mm256_unpackhi_pd(wLo, wHi);

            const __m256d x0Lo = _mm256_loadu_pd(x0), x0Hi = _mm256_loadu_pd(x0 + 4);
            const __m256d x1Lo = _mm256_loadu_pd(x1), x1Hi = _mm256_loadu_pd(x1 + 4);
            const __m256d x2Lo = _mm256_loadu_pd(x2), x2Hi = _mm256_loadu_pd(x2 + 4);
            const __m256d x3Lo = _mm256_loadu_pd(x3), x3Hi = _mm256_loadu_pd(x3 + 4);
            const __m256d x0r = _mm256_unpacklo_pd(x0Lo, x0Hi);
            const __m256d x1r = _mm256_unpacklo_pd(x1Lo, x1Hi);
            const __m256d x1i = _mm256_unpackhi_pd(x1Lo, x1Hi);
            const __m256d x2r = _mm256_unpacklo_pd(x2Lo, x2Hi);
            const __m256d x2i = _mm256_unpackhi_pd(x2Lo, x2Hi);
            const __m256d x3r = _mm256_unpacklo_pd(x3Lo, x3Hi);
            const __m256d x3i = _mm256_unpackhi_pd(x3Lo, x3Hi);

            const __m256d ux1r = _mm256_sub_pd(_mm256_mul_pd(x1r, ur), _mm256_mul_pd(x1i, ui));
            const __m256d ux3r = _mm256_sub_pd(_mm256_mul_pd(x3r, ur), _mm256_mul_pd(x3i, ui));
            const __m256d ux3i = _mm256_add_pd(_mm256_mul_pd(x3i, ur), _mm256_mul_pd(x3r, ui));
            const __m256d a0r = _mm256_add_pd(x0r, ux1r);
            const __m256d a1r = _mm256_sub_pd(x0r, ux1r);
            const __m256d b0r = _mm256_add_pd(x2r, ux3r), b0i = _mm256_add_pd(x2i, ux3i);
            const __m256d b1r = _mm256_sub_pd(x2r, ux3r), b1i = _mm256_sub_pd(x2i, ux3i);
            const __m256d vb0r = _mm256_sub_pd(_mm256_mul_pd(b0r, vr), _mm256_mul_pd(b0i, vi));
            const __m256d wb1r = _mm256_sub_pd(_mm256_mul_pd(b1r, wr), _mm256_mul_pd(b1i, wi));

            const __m256d y0 = _mm256_add_pd(a0r, vb0r);
            const __m256d y1 = _mm256_add_pd(a1r, wb1r);
            const __m256d y2 = _mm256_sub_pd(a0r, vb0r);
            const __m256d y3 = _mm256_sub_pd(a1r, wb1r);
            _mm256_storeu_pd(x0, y0);
            _mm256_storeu_pd(x0 + 4, _mm256_permute_pd(y0, 0xF));
            _mm256_storeu_pd(x1, y1);
            _mm256_storeu_pd(x1 + 4, _mm256_permute_pd(y1, 0xF));
            _mm256_storeu_pd(x2, y2);
            _mm256_storeu_pd(x2 + 4, _mm256_permute_pd(y2, 0xF));
            _mm256_storeu_pd(x3, y3);
            _mm256_storeu_pd(x3 + 4, _mm256_permute_pd(y3, 0xF));
        }
    }
}

// The 512-bit shuffles below are the zero-masking forms with every lane
// kept: g++ 12 takes the undefined source of the unmasked forms for an
// uninitialised read.
constexpr __mmask8 kAllLanes = 0xFF;

// Four consecutive twiddles (i .. i + 3) split as re = {r, r, r', r', ...}
// and im = {-i, i, -i', i', ...}: with no addsub in 512 bits the real lanes
// add a negated product, which is the same subtraction to the bit.
struct Twiddle512 {
    __m512d re;
    __m512d im;
};

KTR_AVX512_INLINE Twiddle512 splitTwiddle512(__m512d t)
{
    const __m512d realLanes = _mm512_set_pd(0.0, -0.0, 0.0, -0.0, 0.0, -0.0, 0.0, -0.0);
    return {_mm512_maskz_movedup_pd(kAllLanes, t),
            _mm512_xor_pd(_mm512_maskz_permute_pd(kAllLanes, t, 0xFF), realLanes)};
}

KTR_AVX512_INLINE Twiddle512 loadTwiddle512(const double* w)
{
    return splitTwiddle512(_mm512_loadu_pd(w));
}

// {xr r + xi (-i), xi r + xr i} per complex value, as multiply128.
KTR_AVX512_INLINE __m512d multiply512(__m512d x, const Twiddle512& w)
{
    const __m512d swapped = _mm512_maskz_permute_pd(kAllLanes, x, 0x55);
    return _mm512_add_pd(_mm512_mul_pd(x, w.re), _mm512_mul_pd(swapped, w.im));
}

// The four quarters x0 .. x3 of a butterfly register set, in and out.
struct Quarters512 {
    __m512d x0, x1, x2, x3;
};

KTR_AVX512_INLINE Quarters512 butterfly512(const Quarters512& x, const Twiddle512& u, const Twiddle512& v,
                                           const Twiddle512& w)
{
    const __m512d ux1 = multiply512(x.x1, u);
    const __m512d ux3 = multiply512(x.x3, u);
    const __m512d a0 = _mm512_add_pd(x.x0, ux1);
    const __m512d a1 = _mm512_sub_pd(x.x0, ux1);
    const __m512d vb0 = multiply512(_mm512_add_pd(x.x2, ux3), v);
    const __m512d wb1 = multiply512(_mm512_sub_pd(x.x2, ux3), w);
    return {_mm512_add_pd(a0, vb0), _mm512_add_pd(a1, wb1), _mm512_sub_pd(a0, vb0), _mm512_sub_pd(a1, wb1)};
}

// The butterflies i .. i + 3 of one group at once.
KTR_AVX512_INLINE void butterflyAt512(double* x, std::ptrdiff_t q, const Twiddle512& u, const Twiddle512& v,
                                      const Twiddle512& w)
{
    double* p1 = x + 2 * q;
    double* p2 = x + 4 * q;
    double* p3 = x + 6 * q;
    const Quarters512 y = butterfly512(
        {_mm512_loadu_pd(x), _mm512_loadu_pd(p1), _mm512_loadu_pd(p2), _mm512_loadu_pd(p3)}, u, v, w);
    _mm512_storeu_pd(x, y.x0);
    _mm512_storeu_pd(p1, y.x1);
    _mm512_storeu_pd(p2, y.x2);
    _mm512_storeu_pd(p3, y.x3);
}

// q is a power of two >= 4 here; from and to are multiples of 4.
KTR_AVX512_INLINE void pass512Run(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t,
                                  std::ptrdiff_t from, std::ptrdiff_t to)
{
    const std::ptrdiff_t group = 4 * q;
    if (q < kTwiddleOuterBelow512) {
        for (std::ptrdiff_t i = from; i < to; i += 4) {
            const Twiddle512 u = loadTwiddle512(t.u + 2 * i);
            const Twiddle512 v = loadTwiddle512(t.v + 2 * i);
            const Twiddle512 w = loadTwiddle512(t.w + 2 * i);
            for (std::ptrdiff_t c = 0; c < count; c += group) butterflyAt512(data + 2 * (c + i), q, u, v, w);
        }
        return;
    }
    const double *u = t.u, *v = t.v, *w = t.w;
    for (std::ptrdiff_t c = 0; c < count; c += group) {
        double* base = data + 2 * c;
        for (std::ptrdiff_t i = from; i < to; i += 4)
            butterflyAt512(base + 2 * i, q, loadTwiddle512(u + 2 * i), loadTwiddle512(v + 2 * i),
                           loadTwiddle512(w + 2 * i));
    }
}

KTR_AVX512 void pass512(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t)
{
    pass512Run(data, count, q, t, 0, q);
}

KTR_AVX512 void pass512Cut(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t,
                           std::ptrdiff_t from, std::ptrdiff_t to)
{
    pass512Run(data, count, q, t, from, to);
}

// The pass with q = 2: a quarter is two values (256 bits), so the groups c
// and c + 8 share each register, with the same two twiddles in both halves.
// count is a multiple of 16.
KTR_AVX512 void twoGroupPass512(double* data, std::ptrdiff_t count, const PassTwiddles& t)
{
    const Twiddle512 u = splitTwiddle512(_mm512_maskz_broadcast_f64x4(kAllLanes, _mm256_loadu_pd(t.u)));
    const Twiddle512 v = splitTwiddle512(_mm512_maskz_broadcast_f64x4(kAllLanes, _mm256_loadu_pd(t.v)));
    const Twiddle512 w = splitTwiddle512(_mm512_maskz_broadcast_f64x4(kAllLanes, _mm256_loadu_pd(t.w)));
    for (std::ptrdiff_t c = 0; c < count; c += 16) {
        double* x = data + 2 * c;
        // Group c is x0 x1 | x2 x3 in two registers, group c + 8 the next two.
        const __m512d g0 = _mm512_loadu_pd(x);
        const __m512d g1 = _mm512_loadu_pd(x + 8);
        const __m512d h0 = _mm512_loadu_pd(x + 16);
        const __m512d h1 = _mm512_loadu_pd(x + 24);
        const Quarters512 y = butterfly512({_mm512_maskz_shuffle_f64x2(kAllLanes, g0, h0, 0x44),
                                            _mm512_maskz_shuffle_f64x2(kAllLanes, g0, h0, 0xEE),
                                            _mm512_maskz_shuffle_f64x2(kAllLanes, g1, h1, 0x44),
                                            _mm512_maskz_shuffle_f64x2(kAllLanes, g1, h1, 0xEE)},
                                           u, v, w);
        _mm512_storeu_pd(x, _mm512_maskz_shuffle_f64x2(kAllLanes, y.x0, y.x1, 0x44));
        _mm512_storeu_pd(x + 8, _mm512_maskz_shuffle_f64x2(kAllLanes, y.x2, y.x3, 0x44));
        _mm512_storeu_pd(x + 16, _mm512_maskz_shuffle_f64x2(kAllLanes, y.x0, y.x1, 0xEE));
        _mm512_storeu_pd(x + 24, _mm512_maskz_shuffle_f64x2(kAllLanes, y.x2, y.x3, 0xEE));
    }
}

// The first pass (q = 1) two groups (eight values) a step, each step with
// three pairs of lane moves: (x0, x2) and (x1, x3) of both groups, whose sum
// and difference with u x1, u x3 give (a0, b0) and (a1, b1); then (a0, a1)
// and (b0, b1), whose product with (v, v, w, w) gives v b0 and w b1; then
// the outputs back in their groups' order. The same products and sums as
// butterfly512, with fewer lane moves than transposing four groups in and
// out. count is a multiple of 16.
KTR_AVX512 void firstPass512(double* data, std::ptrdiff_t count, const PassTwiddles& t)
{
    // Lanes (0, 2) of the first source and (0, 2) of the second, and (1, 3)
    // of each.
    constexpr int kEvenLanes = 0x88;
    constexpr int kOddLanes = 0xDD;
    const Twiddle512 u = splitTwiddle512(_mm512_maskz_broadcast_f64x2(kAllLanes, _mm_loadu_pd(t.u)));
    const Twiddle512 vw = splitTwiddle512(_mm512_maskz_shuffle_f64x2(
        kAllLanes, _mm512_maskz_broadcast_f64x2(kAllLanes, _mm_loadu_pd(t.v)),
        _mm512_maskz_broadcast_f64x2(kAllLanes, _mm_loadu_pd(t.w)), 0x00));
    for (std::ptrdiff_t c = 0; c < count; c += 8) {
        double* x = data + 2 * c;
        const __m512d g0 = _mm512_loadu_pd(x);
        const __m512d g1 = _mm512_loadu_pd(x + 8);
        const __m512d even = _mm512_maskz_shuffle_f64x2(kAllLanes, g0, g1, kEvenLanes);
        const __m512d ux = multiply512(_mm512_maskz_shuffle_f64x2(kAllLanes, g0, g1, kOddLanes), u);
        const __m512d sums = _mm512_add_pd(even, ux);
        const __m512d differences = _mm512_sub_pd(even, ux);
        const __m512d a = _mm512_maskz_shuffle_f64x2(kAllLanes, sums, differences, kEvenLanes);
        const __m512d b = multiply512(_mm512_maskz_shuffle_f64x2(kAllLanes, sums, differences, kOddLanes), vw);
        const __m512d high = _mm512_add_pd(a, b);
        const __m512d low = _mm512_sub_pd(a, b);
        _mm512_storeu_pd(x, _mm512_maskz_shuffle_f64x2(kAllLanes, high, low, kEvenLanes));
        _mm512_storeu_pd(x + 8, _mm512_maskz_shuffle_f64x2(kAllLanes, high, low, kOddLanes));
    }
}

// The last pass (q a multiple of 8) for a caller that reads only the real
// parts of its outputs: eight butterflies a step, with their real and
// imaginary parts in registers of their own, so the imaginary parts of u x1
// and of the outputs are never formed. Every real part is the whole pass's
// to the bit: the same products (x first, the twiddle's imaginary part
// negated for a real lane) and sums in the same order. unpacklo/hi of the
// values i .. i + 3 and i + 4 .. i + 7 hold the butterflies i, i + 4, i + 1,
// i + 5, ...: the output register then holds the reals of i .. i + 3 at its
// even lanes (a plain store, the odd lanes landing in imaginary parts) and
// those of i + 4 .. i + 7 at its odd lanes (a store one double lower that
// writes only them). The imaginary parts are left as they fall.
KTR_AVX512 void lastPassRealOutput512(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t)
{
    const __m512d sign = _mm512_set1_pd(-0.0);
    constexpr __mmask8 kOddLanes = 0xAA;
    const double *u = t.u, *v = t.v, *w = t.w;
    for (std::ptrdiff_t c = 0; c < count; c += 4 * q) {
        double* base = data + 2 * c;
        for (std::ptrdiff_t i = 0; i < q; i += 8) {
            double* x0 = base + 2 * i;
            double* x1 = x0 + 2 * q;
            double* x2 = x0 + 4 * q;
            double* x3 = x0 + 6 * q;
            const __m512d uLo = _mm512_loadu_pd(u + 2 * i), uHi = _mm512_loadu_pd(u + 2 * i + 8);
            const __m512d vLo = _mm512_loadu_pd(v + 2 * i), vHi = _mm512_loadu_pd(v + 2 * i + 8);
            const __m512d wLo = _mm512_loadu_pd(w + 2 * i), wHi = _mm512_loadu_pd(w + 2 * i + 8);
            const __m512d ur = _mm512_maskz_unpacklo_pd(kAllLanes, uLo, uHi);
            const __m512d ui = _mm512_maskz_unpackhi_pd(kAllLanes, uLo, uHi);
            const __m512d vr = _mm512_maskz_unpacklo_pd(kAllLanes, vLo, vHi);
            const __m512d vi = _mm512_xor_pd(_mm512_maskz_unpackhi_pd(kAllLanes, vLo, vHi), sign);
            const __m512d wr = _mm512_maskz_unpacklo_pd(kAllLanes, wLo, wHi);
            const __m512d wi = _mm512_xor_pd(_mm512_maskz_unpackhi_pd(kAllLanes, wLo, wHi), sign);
            const __m512d uiNegated = _mm512_xor_pd(ui, sign);

            const __m512d x0Lo = _mm512_loadu_pd(x0), x0Hi = _mm512_loadu_pd(x0 + 8);
            const __m512d x1Lo = _mm512_loadu_pd(x1), x1Hi = _mm512_loadu_pd(x1 + 8);
            const __m512d x2Lo = _mm512_loadu_pd(x2), x2Hi = _mm512_loadu_pd(x2 + 8);
            const __m512d x3Lo = _mm512_loadu_pd(x3), x3Hi = _mm512_loadu_pd(x3 + 8);
            const __m512d x0r = _mm512_maskz_unpacklo_pd(kAllLanes, x0Lo, x0Hi);
            const __m512d x1r = _mm512_maskz_unpacklo_pd(kAllLanes, x1Lo, x1Hi);
            const __m512d x1i = _mm512_maskz_unpackhi_pd(kAllLanes, x1Lo, x1Hi);
            const __m512d x2r = _mm512_maskz_unpacklo_pd(kAllLanes, x2Lo, x2Hi);
            const __m512d x2i = _mm512_maskz_unpackhi_pd(kAllLanes, x2Lo, x2Hi);
            const __m512d x3r = _mm512_maskz_unpacklo_pd(kAllLanes, x3Lo, x3Hi);
            const __m512d x3i = _mm512_maskz_unpackhi_pd(kAllLanes, x3Lo, x3Hi);

            const __m512d ux1r = _mm512_add_pd(_mm512_mul_pd(x1r, ur), _mm512_mul_pd(x1i, uiNegated));
            const __m512d ux3r = _mm512_add_pd(_mm512_mul_pd(x3r, ur), _mm512_mul_pd(x3i, uiNegated));
            const __m512d ux3i = _mm512_add_pd(_mm512_mul_pd(x3i, ur), _mm512_mul_pd(x3r, ui));
            const __m512d a0r = _mm512_add_pd(x0r, ux1r);
            const __m512d a1r = _mm512_sub_pd(x0r, ux1r);
            const __m512d b0r = _mm512_add_pd(x2r, ux3r), b0i = _mm512_add_pd(x2i, ux3i);
            const __m512d b1r = _mm512_sub_pd(x2r, ux3r), b1i = _mm512_sub_pd(x2i, ux3i);
            const __m512d vb0r = _mm512_add_pd(_mm512_mul_pd(b0r, vr), _mm512_mul_pd(b0i, vi));
            const __m512d wb1r = _mm512_add_pd(_mm512_mul_pd(b1r, wr), _mm512_mul_pd(b1i, wi));

            const __m512d y0 = _mm512_add_pd(a0r, vb0r);
            const __m512d y1 = _mm512_add_pd(a1r, wb1r);
            const __m512d y2 = _mm512_sub_pd(a0r, vb0r);
            const __m512d y3 = _mm512_sub_pd(a1r, wb1r);
            _mm512_storeu_pd(x0, y0);
            _mm512_mask_storeu_pd(x0 + 7, kOddLanes, y0);
            _mm512_storeu_pd(x1, y1);
            _mm512_mask_storeu_pd(x1 + 7, kOddLanes, y1);
            _mm512_storeu_pd(x2, y2);
            _mm512_mask_storeu_pd(x2 + 7, kOddLanes, y2);
            _mm512_storeu_pd(x3, y3);
            _mm512_mask_storeu_pd(x3 + 7, kOddLanes, y3);
        }
    }
}

#else

inline void pass128Run(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t,
                       std::ptrdiff_t from, std::ptrdiff_t to)
{
    for (std::ptrdiff_t c = 0; c < count; c += 4 * q) {
        double* base = data + 2 * c;
        for (std::ptrdiff_t i = from; i < to; ++i)
            fftRadix4Butterfly(base + 2 * i, q, t.u + 2 * i, t.v + 2 * i, t.w + 2 * i);
    }
}

#endif

void pass128(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t)
{
    pass128Run(data, count, q, t, 0, q);
}

void pass128Cut(double* data, std::ptrdiff_t count, std::ptrdiff_t q, const PassTwiddles& t, std::ptrdiff_t from,
                std::ptrdiff_t to)
{
    pass128Run(data, count, q, t, from, to);
}

// The span of the last radix-4 pass of the passes fromSpan .. toSpan.
std::int32_t lastPassSpan(std::int32_t fromSpan, std::int32_t toSpan)
{
    std::int32_t last = fromSpan;
    while (4 * last < toSpan)
        last *= 4;
    return last;
}

} // namespace

void fftRadix4PassesSse2(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                         std::int32_t toSpan, const double* table, std::int32_t first, std::int32_t needed)
{
    // std::complex<double> is two doubles (re, im): the data are an
    // interleaved double array.
    double* data = reinterpret_cast<double*>(x);
    for (std::int32_t a = fromSpan; a < toSpan; a *= 4) {
        const std::ptrdiff_t q = a / 2;
        if (needed >= q) {
            pass128(data, count, q, passTwiddles(table, q));
            continue;
        }
        const ButterflyRuns runs = butterflyRuns(q, first, needed, 1);
        for (int r = 0; r < runs.count; ++r)
            pass128Cut(data, count, q, passTwiddles(table, q), runs.from[r], runs.to[r]);
    }
}

bool fftRadix4AvxAvailable()
{
#if KTR_FFT_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

void fftRadix4PassesAvx(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                        std::int32_t toSpan, const double* table, std::int32_t first, std::int32_t needed)
{
#if KTR_FFT_X86
    double* data = reinterpret_cast<double*>(x);
    for (std::int32_t a = fromSpan; a < toSpan; a *= 4) {
        const std::ptrdiff_t q = a / 2;
        // The first pass of an even-sized transform has single butterflies
        // per group: two groups share a register when there are two.
        // (A pass of single butterflies always has its one wanted.)
        if (q == 1 && count % 8 == 0) {
            firstPass256(data, count, passTwiddles(table, q));
        } else if (q == 1) {
            pass128(data, count, q, passTwiddles(table, q));
        } else if (needed >= q) {
            pass256(data, count, q, passTwiddles(table, q));
        } else {
            const ButterflyRuns runs = butterflyRuns(q, first, needed, 2);
            for (int r = 0; r < runs.count; ++r)
                pass256Cut(data, count, q, passTwiddles(table, q), runs.from[r], runs.to[r]);
        }
    }
#else
    fftRadix4PassesSse2(x, count, fromSpan, toSpan, table, first, needed);
#endif
}

void fftRadix4PassesAvx512(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                           std::int32_t toSpan, const double* table, std::int32_t first, std::int32_t needed)
{
#if KTR_FFT_X86
    double* data = reinterpret_cast<double*>(x);
    for (std::int32_t a = fromSpan; a < toSpan; a *= 4) {
        const std::ptrdiff_t q = a / 2;
        // The passes of q = 1 and q = 2 take four and two groups per
        // register. Their butterflies are all wanted (a pass of q = 2 cut to one butterfly
        // keeps both, as the AVX form does); the smallest transforms, with
        // too few groups, take the AVX form's way.
        if (q == 1 && count % 16 == 0) {
            firstPass512(data, count, passTwiddles(table, q));
        } else if (q == 1 && count % 8 == 0) {
            firstPass256(data, count, passTwiddles(table, q));
        } else if (q == 1) {
            pass128(data, count, q, passTwiddles(table, q));
        } else if (q == 2 && count % 16 == 0) {
            twoGroupPass512(data, count, passTwiddles(table, q));
        } else if (q == 2) {
            pass256(data, count, q, passTwiddles(table, q));
        } else if (needed >= q) {
            pass512(data, count, q, passTwiddles(table, q));
        } else {
            const ButterflyRuns runs = butterflyRuns(q, first, needed, 4);
            for (int r = 0; r < runs.count; ++r)
                pass512Cut(data, count, q, passTwiddles(table, q), runs.from[r], runs.to[r]);
        }
    }
#else
    fftRadix4PassesSse2(x, count, fromSpan, toSpan, table, first, needed);
#endif
}

void fftRadix4PassesAvxRealOutput(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                                  std::int32_t toSpan, const double* table)
{
#if KTR_FFT_X86
    const std::int32_t last = lastPassSpan(fromSpan, toSpan);
    const std::ptrdiff_t q = last / 2;
    if (last >= toSpan || q < 4) {
        fftRadix4PassesAvx(x, count, fromSpan, toSpan, table);
        return;
    }
    fftRadix4PassesAvx(x, count, fromSpan, last, table);
    lastPassRealOutput256(reinterpret_cast<double*>(x), count, q, passTwiddles(table, q));
#else
    fftRadix4PassesSse2(x, count, fromSpan, toSpan, table);
#endif
}

void fftRadix4PassesAvx512RealOutput(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                                     std::int32_t toSpan, const double* table)
{
#if KTR_FFT_X86
    const std::int32_t last = lastPassSpan(fromSpan, toSpan);
    const std::ptrdiff_t q = last / 2;
    if (last >= toSpan || q < 8) {
        fftRadix4PassesAvx512(x, count, fromSpan, toSpan, table);
        return;
    }
    fftRadix4PassesAvx512(x, count, fromSpan, last, table);
    lastPassRealOutput512(reinterpret_cast<double*>(x), count, q, passTwiddles(table, q));
#else
    fftRadix4PassesSse2(x, count, fromSpan, toSpan, table);
#endif
}

} // namespace ktr
