#include "restoration/noise/frame_placement_avx512.h"

#include "dsp/cpu_features.h"
#include "restoration/noise/frame_placement.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KTR_PLACE_X86 1
#endif

namespace ktr {

#if KTR_PLACE_X86

KTR_AVX512_INTRINSICS_BEGIN

namespace {

// The body of both forms: load (i) gives the eight values from index i on.
// Nothing is called in the loops, so no 512-bit value goes through the stack
// (64-bit Windows aligns it to 16 bytes only).
template <typename Load>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline bool
placeReversedTiles(Load load, const std::int32_t* place, std::complex<double>* f, std::int32_t n)
{
    const std::int32_t stride = n / 16;
    auto* out = reinterpret_cast<double*>(f);
    // r(s) for s < 16. Row a = r(s) goes to place s of its line pair: the
    // even a fill places 0 .. 7, the odd ones places 8 .. 15.
    static constexpr std::int32_t kReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    // Of a vector holding (row 2k, row 2k + 1) pairs of two columns in its
    // 128-bit quarters 0, 2 (first column) and 1, 3 (second column): the
    // first or second column's four values as (value, +0) pairs.
    const __m512i firstColumn = _mm512_set_epi64(0, 5, 0, 4, 0, 1, 0, 0);
    const __m512i secondColumn = _mm512_set_epi64(0, 7, 0, 6, 0, 3, 0, 2);
    constexpr __mmask8 kReal = 0x55;
    __m512i seen = _mm512_setzero_si512();
    for (std::int32_t m = 0; m < stride; m += 16) {
        double* const base = out + 2 * static_cast<std::ptrdiff_t>(place[m]);
        for (std::int32_t half = 0; half < 2; ++half) {
            // Columns half * 8 .. half * 8 + 7 of c.
            const std::int32_t from = m + 8 * half;
            for (std::int32_t group = 0; group < 2; ++group) {
                // Rows r(8 group + k), k < 8, to places 8 group + k.
                __m512d row[8];
                for (std::int32_t k = 0; k < 8; ++k) {
                    row[k] = load(from + kReversed[8 * group + k] * stride);
                    seen = _mm512_or_si512(seen, _mm512_castpd_si512(row[k]));
                }
                // pair[2j] holds rows 2j, 2j + 1 of columns 0, 2, 4, 6;
                // pair[2j + 1] of columns 1, 3, 5, 7.
                __m512d pair[8];
                for (std::int32_t j = 0; j < 4; ++j) {
                    pair[2 * j] = _mm512_unpacklo_pd(row[2 * j], row[2 * j + 1]);
                    pair[2 * j + 1] = _mm512_unpackhi_pd(row[2 * j], row[2 * j + 1]);
                }
                // Columns (0, 4), (2, 6), (1, 5), (3, 7): quarters of rows
                // 0 .. 3 from pair 0 / 2 (or 1 / 3), of rows 4 .. 7 from
                // pair 4 / 6 (or 5 / 7).
                for (std::int32_t odd = 0; odd < 2; ++odd) {
                    for (std::int32_t upper = 0; upper < 2; ++upper) {
                        const __m512d low = upper == 0 ? _mm512_shuffle_f64x2(pair[odd], pair[2 + odd], 0x88)
                                                       : _mm512_shuffle_f64x2(pair[odd], pair[2 + odd], 0xDD);
                        const __m512d high = upper == 0
                                                 ? _mm512_shuffle_f64x2(pair[4 + odd], pair[6 + odd], 0x88)
                                                 : _mm512_shuffle_f64x2(pair[4 + odd], pair[6 + odd], 0xDD);
                        // Columns c = odd + 2 upper and c + 4 of this half.
                        for (std::int32_t second = 0; second < 2; ++second) {
                            const std::int32_t c = 8 * half + odd + 2 * upper + 4 * second;
                            const __m512i pick = second == 0 ? firstColumn : secondColumn;
                            double* const line =
                                base + 2 * (static_cast<std::ptrdiff_t>(kReversed[c]) * stride + 8 * group);
                            _mm512_storeu_pd(line, _mm512_maskz_permutexvar_pd(kReal, pick, low));
                            _mm512_storeu_pd(line + 8, _mm512_maskz_permutexvar_pd(kReal, pick, high));
                        }
                    }
                }
            }
        }
    }
    // A value other than +-0 has a bit set besides the sign.
    return _mm512_test_epi64_mask(seen, _mm512_set1_epi64(0x7fffffffffffffffll)) != 0;
}

// The loads of the two forms: the values, or the ring's samples times the
// window (the product placeWindowed forms).
struct Values {
    const double* p;
    __attribute__((KTR_TARGET_AVX512, always_inline)) __m512d operator()(std::int32_t i) const
    {
        return _mm512_loadu_pd(p + i);
    }
};

struct WindowedSamples {
    const double* ring;
    std::int64_t start, ringMask;
    const double* w;
    __attribute__((KTR_TARGET_AVX512, always_inline)) __m512d operator()(std::int32_t i) const
    {
        return _mm512_mul_pd(_mm512_loadu_pd(ring + ((start + i) & ringMask)), _mm512_loadu_pd(w + i));
    }
};

} // namespace

__attribute__((KTR_TARGET_AVX512)) bool placeReversedAvx512(const double* p, const std::int32_t* place,
                                                            std::complex<double>* f, std::int32_t n)
{
    return placeReversedTiles(Values{p}, place, f, n);
}

__attribute__((KTR_TARGET_AVX512)) bool placeWindowedReversedAvx512(const double* ring, std::int64_t start,
                                                                    std::int64_t ringMask, const double* w,
                                                                    const std::int32_t* place,
                                                                    std::complex<double>* f, std::int32_t n)
{
    return placeReversedTiles(WindowedSamples{ring, start, ringMask, w}, place, f, n);
}

// Z = S + jX of bins b = i (i <= n / 2) or its mirror conj(S) + j conj(X) of
// b = n - i (i > n / 2) for the eight indices i .. i + 7 of one row, four in
// each of low and high: the operations of placeSignalAndTransient per value.
struct SignalAndTransient {
    const double* s;
    const double* x;
    const double* c;
    std::int32_t n;

    __attribute__((KTR_TARGET_AVX512, always_inline)) void operator()(std::int32_t i, bool mirrored,
                                                                      __m512d& low, __m512d& high) const
    {
        const __m512d zero = _mm512_setzero_pd();
        // Bins from b on, upward; a mirrored row reads them downward, each
        // quarter's values and the mask turned end for end.
        const std::int32_t b = mirrored ? n - i - 7 : i;
        __m512d s0 = _mm512_loadu_pd(s + 2 * b), s1 = _mm512_loadu_pd(s + 2 * b + 8);
        __m512d x0 = x != nullptr ? _mm512_loadu_pd(x + 2 * b) : zero;
        __m512d x1 = x != nullptr ? _mm512_loadu_pd(x + 2 * b + 8) : zero;
        const __m512d k = c != nullptr ? _mm512_loadu_pd(c + b) : _mm512_set1_pd(1.0);
        __m512d k0, k1;
        if (mirrored) {
            const __m512d r0 = _mm512_shuffle_f64x2(s1, s1, 0x1B), r1 = _mm512_shuffle_f64x2(s0, s0, 0x1B);
            s0 = r0;
            s1 = r1;
            const __m512d t0 = _mm512_shuffle_f64x2(x1, x1, 0x1B), t1 = _mm512_shuffle_f64x2(x0, x0, 0x1B);
            x0 = t0;
            x1 = t1;
            k0 = _mm512_permutexvar_pd(_mm512_set_epi64(4, 4, 5, 5, 6, 6, 7, 7), k);
            k1 = _mm512_permutexvar_pd(_mm512_set_epi64(0, 0, 1, 1, 2, 2, 3, 3), k);
        } else {
            k0 = _mm512_permutexvar_pd(_mm512_set_epi64(3, 3, 2, 2, 1, 1, 0, 0), k);
            k1 = _mm512_permutexvar_pd(_mm512_set_epi64(7, 7, 6, 6, 5, 5, 4, 4), k);
        }
        low = value(k0, s0, x0, mirrored);
        high = value(k1, s1, x1, mirrored);
    }

    // a = (s.re, s.im), b = (x.im, x.re) per value: k (s.re - x.im, s.im +
    // x.re), or mirrored k (s.re + x.im, x.re - s.im).
    __attribute__((KTR_TARGET_AVX512, always_inline)) static __m512d value(__m512d k, __m512d a, __m512d x,
                                                                           bool mirrored)
    {
        constexpr __mmask8 kImaginary = 0xAA;
        const __m512d b = _mm512_permute_pd(x, 0x55);
        const __m512d sum = _mm512_add_pd(a, b);
        const __m512d form = mirrored ? _mm512_mask_blend_pd(kImaginary, sum, _mm512_sub_pd(b, a))
                                      : _mm512_mask_blend_pd(kImaginary, _mm512_sub_pd(a, b), sum);
        return _mm512_mul_pd(k, form);
    }
};

__attribute__((KTR_TARGET_AVX512)) void
placeSignalAndTransientAvx512(const std::complex<double>* s, const std::complex<double>* x, const double* c,
                              const std::int32_t* place, std::complex<double>* f, std::int32_t n)
{
    const std::int32_t stride = n / 16;
    auto* out = reinterpret_cast<double*>(f);
    static constexpr std::int32_t kReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    const SignalAndTransient row{reinterpret_cast<const double*>(s), reinterpret_cast<const double*>(x), c,
                                 n};
    for (std::int32_t m = 0; m < stride; m += 16) {
        double* const base = out + 2 * static_cast<std::ptrdiff_t>(place[m]);
        for (std::int32_t half = 0; half < 2; ++half) {
            const std::int32_t from = m + 8 * half;
            // Places 4 t .. 4 t + 3 of each column's line pair: rows r(4 t + k).
            for (std::int32_t t = 0; t < 4; ++t) {
                __m512d columns[2][4];
                for (std::int32_t k = 0; k < 4; ++k) {
                    const std::int32_t a = kReversed[4 * t + k];
                    row(from + a * stride, a >= 8, columns[0][k], columns[1][k]);
                }
                // Four rows of four values, turned: value e of every row.
                for (std::int32_t u = 0; u < 2; ++u) {
                    const __m512d* q = columns[u];
                    const __m512d t0 = _mm512_shuffle_f64x2(q[0], q[1], 0x44);
                    const __m512d t1 = _mm512_shuffle_f64x2(q[0], q[1], 0xEE);
                    const __m512d t2 = _mm512_shuffle_f64x2(q[2], q[3], 0x44);
                    const __m512d t3 = _mm512_shuffle_f64x2(q[2], q[3], 0xEE);
                    const __m512d turned[4] = {
                        _mm512_shuffle_f64x2(t0, t2, 0x88), _mm512_shuffle_f64x2(t0, t2, 0xDD),
                        _mm512_shuffle_f64x2(t1, t3, 0x88), _mm512_shuffle_f64x2(t1, t3, 0xDD)};
                    for (std::int32_t e = 0; e < 4; ++e) {
                        const std::int32_t column = 8 * half + 4 * u + e;
                        _mm512_storeu_pd(
                            base + 2 * (static_cast<std::ptrdiff_t>(kReversed[column]) * stride + 4 * t),
                            turned[e]);
                    }
                }
            }
        }
    }
    // Bin n / 2 (index n / 2, place 1) is its own mirror: the rows above gave
    // it the mirrored form.
    const std::int32_t h = n / 2;
    const double k = c != nullptr ? c[h] : 1.0;
    const std::complex<double> t = x != nullptr ? x[h] : std::complex<double>{};
    const std::complex<double> v = s[h];
    f[place[h]] = {k * (v.real() - t.imag()), k * (v.imag() + t.real())};
}

KTR_AVX512_INTRINSICS_END

#else

bool placeReversedAvx512(const double* p, const std::int32_t* place, std::complex<double>* f, std::int32_t n)
{
    return placeProducts(p, place, f, n);
}

bool placeWindowedReversedAvx512(const double* ring, std::int64_t start, std::int64_t ringMask,
                                 const double* w, const std::int32_t* place, std::complex<double>* f,
                                 std::int32_t n)
{
    bool nonZero = false;
    for (std::int32_t i = 0; i < n; ++i) {
        const double v = ring[(start + i) & ringMask] * w[i];
        f[place[i]] = {v, 0.0};
        nonZero |= v != 0.0;
    }
    return nonZero;
}

void placeSignalAndTransientAvx512(const std::complex<double>* s, const std::complex<double>* x,
                                   const double* c, const std::int32_t* place, std::complex<double>* f,
                                   std::int32_t n)
{
    placeSignalAndTransient(s, x, c, place, f, n / 2 + 1, n);
}

#endif

} // namespace ktr
