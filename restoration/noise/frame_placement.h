#pragma once
// The noise reducer's writes of transform input to scattered places (the
// bit reversal of each index, or the identity), two values at a time in SSE2
// lanes where the processor has them (every x86-64 does), else one by one;
// a large frame's in tiles that keep nearby writes together. Each value is
// computed by the scalar form's operations in its order and stored whole,
// once, so the frames hold the same bits.
//
//   placeWindowed (x, w, place, f, n)
//       f[place[i]] := (x[i] w[i], +0) for i < n; returns whether any
//       product is not zero (NaN included)
//   placedInTiles (place, n)
//       whether a frame of n places is written in tiles (a large one whose
//       places scatter; written in index order, identity places stay
//       together): where it is, a caller forms the products first and
//       places them with
//   placeProducts (p, place, f, n)
//       f[place[i]] := (p[i], +0) for i < n; returns whether any p[i] is
//       not zero (NaN included)
//   placeMirrored (place, f, i, n, v)
//       f[place[i]] := v and f[place[n - i]] := conj(v), for 0 < i < n / 2
//   placeZeros (place, f, from, to, n)
//       the bins from <= i < to (to <= n / 2 + 1) of a frame of n places
//       whose value is 0: f[place[i]] := (0, 0), and for 0 < i < n / 2 the
//       mirror f[place[n - i]] := conj(0) = (0, -0)
//   placeSignalAndTransient (s, x, c, place, f, bins, n)
//       Z = S + jX in the lower half and its mirror, for bins = n / 2 + 1:
//       f[place[i]] := (c (s.re - x.im), c (s.im + x.re)), and for
//       0 < i < n / 2 f[place[n - i]] := (c (s.re + x.im), c (x.re - s.im)),
//       with s = s[i], x = x[i] (0 where x is null), c = c[i] (1 where null)

#include <complex>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

inline bool placeWindowed(const double* x, const double* w, const std::int32_t* place, std::complex<double>* f,
                          std::int32_t n)
{
    std::int32_t i = 0;
    bool nonZero = false;
    auto* out = reinterpret_cast<double*>(f);
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    __m128d found = zero;
    for (; i + 2 <= n; i += 2) {
        const __m128d p = _mm_mul_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(w + i));
        // Not equal, or unordered: as p != 0.0.
        found = _mm_or_pd(found, _mm_cmpneq_pd(p, zero));
        _mm_storeu_pd(out + 2 * static_cast<std::ptrdiff_t>(place[i]), _mm_unpacklo_pd(p, zero));
        _mm_storeu_pd(out + 2 * static_cast<std::ptrdiff_t>(place[i + 1]), _mm_unpackhi_pd(p, zero));
    }
    nonZero = _mm_movemask_pd(found) != 0;
#endif
    for (; i < n; ++i) {
        const double p = x[i] * w[i];
        f[place[i]] = {p, 0.0};
        nonZero |= p != 0.0;
    }
    return nonZero;
}

inline bool placedInTiles(const std::int32_t* place, std::int32_t n)
{
    // A bit reversal sends index 1 to n / 2, the identity keeps it.
    return n >= 4096 && n % 256 == 0 && place[1] != 1;
}

// The values go to their places in any order, each once. A frame of 4096
// values or more (64 KiB, past the first-level cache) written in index order
// to the places of a bit reversal spreads its writes over the whole frame:
// each line is written four times, evicted in between. In tiles of 16 x 16
// values, i = a n / 16 + m + c for the 16 a and c of each m (a multiple of
// 16), the writes of each c fill 256 consecutive bytes instead.
inline bool placeProducts(const double* p, const std::int32_t* place, std::complex<double>* f, std::int32_t n)
{
    std::int32_t i = 0;
    bool nonZero = false;
    auto* out = reinterpret_cast<double*>(f);
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    __m128d found = zero;
    const auto put = [&](std::int32_t at, std::int32_t next, __m128d v) {
        // Not equal, or unordered: as v != 0.0.
        found = _mm_or_pd(found, _mm_cmpneq_pd(v, zero));
        _mm_storeu_pd(out + 2 * static_cast<std::ptrdiff_t>(place[at]), _mm_unpacklo_pd(v, zero));
        _mm_storeu_pd(out + 2 * static_cast<std::ptrdiff_t>(place[next]), _mm_unpackhi_pd(v, zero));
    };
    if (placedInTiles(place, n)) {
        const std::int32_t stride = n / 16;
        for (std::int32_t m = 0; m < stride; m += 16)
            for (std::int32_t c = 0; c < 16; ++c)
                for (std::int32_t at = m + c; at < n; at += 2 * stride)
                    put(at, at + stride, _mm_set_pd(p[at + stride], p[at]));
        i = n;
    }
    for (; i + 2 <= n; i += 2)
        put(i, i + 1, _mm_loadu_pd(p + i));
    nonZero = _mm_movemask_pd(found) != 0;
#endif
    for (; i < n; ++i) {
        f[place[i]] = {p[i], 0.0};
        nonZero |= p[i] != 0.0;
    }
    return nonZero;
}

// visit (i) for first <= i < past (within 1 .. n / 2 - 1), each once. Many
// bins of a frame of 4096 or more go in the tiles of placeProducts: the
// mirrors n - i of a tile's bins form a tile too.
template <typename Visit>
inline void forInnerBins(const std::int32_t* place, std::int32_t first, std::int32_t past, std::int32_t n,
                         Visit visit)
{
    if (placedInTiles(place, n) && past - first >= n / 8) {
        const std::int32_t stride = n / 16;
        const std::int32_t half = n / 2;
        for (std::int32_t m = 0; m < stride; m += 16)
            for (std::int32_t c = 0; c < 16; ++c)
                for (std::int32_t i = m + c; i < half; i += stride)
                    if (i >= first && i < past)
                        visit(i);
        return;
    }
    for (std::int32_t i = first; i < past; ++i)
        visit(i);
}

// The value v at place i and its conjugate at place n - i, 0 < i < n / 2.
inline void placeMirrored(const std::int32_t* place, std::complex<double>* f, std::int32_t i, std::int32_t n,
                          std::complex<double> v)
{
#if defined(__SSE2__)
    // The conjugate's imaginary part is the negation, its sign bit flipped.
    const __m128d x = _mm_set_pd(v.imag(), v.real());
    auto* out = reinterpret_cast<double*>(f);
    _mm_storeu_pd(out + 2 * static_cast<std::ptrdiff_t>(place[i]), x);
    _mm_storeu_pd(out + 2 * static_cast<std::ptrdiff_t>(place[n - i]), _mm_xor_pd(x, _mm_set_pd(-0.0, 0.0)));
#else
    f[place[i]] = v;
    f[place[n - i]] = std::conj(v);
#endif
}

inline void placeZeros(const std::int32_t* place, std::complex<double>* f, std::int32_t from, std::int32_t to,
                       std::int32_t n)
{
    const std::int32_t half = n / 2;
    if (from == 0 && to > 0)
        f[place[0]] = {};
    // The bins between 0 and n / 2 without the test for a mirror.
    const std::int32_t innerPast = to < half ? to : half;
    forInnerBins(place, from > 1 ? from : 1, innerPast, n,
                 [&](std::int32_t i) { placeMirrored(place, f, i, n, {}); });
    if (from <= half && half < to)
        f[place[half]] = {};
}

inline void placeSignalAndTransient(const std::complex<double>* s, const std::complex<double>* x, const double* c,
                                    const std::int32_t* place, std::complex<double>* f, std::int32_t bins,
                                    std::int32_t n)
{
    const std::int32_t half = n / 2;
    const auto one = [&](std::int32_t i) {
        const double k = c != nullptr ? c[i] : 1.0;
        const std::complex<double> t = x != nullptr ? x[i] : std::complex<double>{};
        const std::complex<double> v = s[i];
        f[place[i]] = {k * (v.real() - t.imag()), k * (v.imag() + t.real())};
        if (i > 0 && i < half)
            f[place[n - i]] = {k * (v.real() + t.imag()), k * (t.real() - v.imag())};
    };
    std::int32_t i = 0;
#if defined(__SSE2__)
    if (bins > 0)
        one(i++);
    const auto* sd = reinterpret_cast<const double*>(s);
    const auto* xd = reinterpret_cast<const double*>(x);
    auto* out = reinterpret_cast<double*>(f);
    const __m128d unit = _mm_set1_pd(1.0);
    const __m128d zero = _mm_setzero_pd();
    const std::int32_t innerPast = half < bins ? half : bins;
    forInnerBins(place, i, innerPast, n, [&](std::int32_t j) {
        const __m128d k = c != nullptr ? _mm_set1_pd(c[j]) : unit;
        // a = (s.re, s.im), b = (x.im, x.re).
        const __m128d a = _mm_loadu_pd(sd + 2 * j);
        const __m128d b = xd != nullptr ? _mm_shuffle_pd(_mm_loadu_pd(xd + 2 * j), _mm_loadu_pd(xd + 2 * j), 1) : zero;
        const __m128d sum = _mm_add_pd(a, b);
        const __m128d difference = _mm_sub_pd(a, b);
        const __m128d reversed = _mm_sub_pd(b, a);
        // (s.re - x.im, s.im + x.re) and (s.re + x.im, x.re - s.im).
        const __m128d low = _mm_shuffle_pd(difference, sum, 2);
        const __m128d mirror = _mm_shuffle_pd(sum, reversed, 2);
        _mm_storeu_pd(out + 2 * static_cast<std::ptrdiff_t>(place[j]), _mm_mul_pd(k, low));
        _mm_storeu_pd(out + 2 * static_cast<std::ptrdiff_t>(place[n - j]), _mm_mul_pd(k, mirror));
    });
    i = innerPast > i ? innerPast : i;
#endif
    for (; i < bins; ++i)
        one(i);
}

} // namespace ktr
