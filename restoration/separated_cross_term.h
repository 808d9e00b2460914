#pragma once
// addSeparatedCrossTerm: one bin of the cross spectrum of the real and the
// imaginary input of a complex transform.
//
//   addSeparatedCrossTerm (transform, k, n, sum, onZero);
//
// transform holds the n-point transform Z of x + i y (n a power of two); the
// spectra of x and y at bin k are a = (Z[k] + conj Z[n - k]) / 2 and
// b = (Z[k] - conj Z[n - k]) (-i / 2), and sum += conj(a) b; with onZero
// the term is added to +0 instead of the value sum holds, which is not read
// (so a sum over several transforms needs no zero pass). The result has
// the bits of the same expression in std::complex arithmetic, signed zeros
// included; a NaN stays a NaN but its sign may differ.

#include <complex>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

// Both complex products are written out as ac - bd, ad + bc, which is what
// std::complex computes whenever either part is a number; where both are NaN
// it takes its library route, and so does this. With SSE2 one value sits in
// a register as [real, imaginary], which saves half the operations.
inline void addSeparatedCrossTerm(const std::vector<std::complex<double>>& transform, std::int32_t k,
                                  std::int32_t n, std::complex<double>& sum, bool onZero)
{
    const auto* values = reinterpret_cast<const double*>(transform.data());
    double* out = reinterpret_cast<double*>(&sum);
#if defined(__SSE2__)
    const __m128d imaginarySign = _mm_set_pd(-0.0, 0.0);
    const __m128d realSign = _mm_set_pd(0.0, -0.0);
    const __m128d z = _mm_loadu_pd(values + 2 * k);
    const __m128d mirror = _mm_xor_pd(_mm_loadu_pd(values + 2 * ((n - k) & (n - 1))), imaginarySign);
    const __m128d a = _mm_mul_pd(_mm_add_pd(z, mirror), _mm_set1_pd(0.5));
    const __m128d d = _mm_sub_pd(z, mirror);
    // (dr 0 - di (-0.5), dr (-0.5) + di 0)
    __m128d y = _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(d, d), _mm_set_pd(-0.5, 0.0)),
                           _mm_xor_pd(_mm_mul_pd(_mm_unpackhi_pd(d, d), _mm_set_pd(0.0, -0.5)), realSign));
    if (_mm_movemask_pd(_mm_cmpunord_pd(y, y)) == 3) {
        double parts[2];
        _mm_storeu_pd(parts, d);
        const std::complex<double> slow = std::complex<double>(parts[0], parts[1]) * std::complex<double>(0.0, -0.5);
        y = _mm_set_pd(slow.imag(), slow.real());
    }
    // conj(a) y: (ar yr - (-ai) yi, ar yi + (-ai) yr)
    const __m128d conjugate = _mm_xor_pd(a, imaginarySign);
    const __m128d ar = _mm_unpacklo_pd(conjugate, conjugate);
    const __m128d ai = _mm_unpackhi_pd(conjugate, conjugate);
    __m128d product = _mm_add_pd(_mm_mul_pd(ar, y), _mm_xor_pd(_mm_mul_pd(ai, _mm_shuffle_pd(y, y, 1)), realSign));
    if (_mm_movemask_pd(_mm_cmpunord_pd(product, product)) == 3) {
        double parts[4];
        _mm_storeu_pd(parts, conjugate);
        _mm_storeu_pd(parts + 2, y);
        const std::complex<double> slow =
            std::complex<double>(parts[0], parts[1]) * std::complex<double>(parts[2], parts[3]);
        product = _mm_set_pd(slow.imag(), slow.real());
    }
    _mm_storeu_pd(out, _mm_add_pd(onZero ? _mm_setzero_pd() : _mm_loadu_pd(out), product));
#else
    const std::complex<double> z(values[2 * k], values[2 * k + 1]);
    const std::complex<double> zMirror = std::conj(transform[static_cast<std::size_t>((n - k) & (n - 1))]);
    const std::complex<double> a = (z + zMirror) * 0.5;
    const std::complex<double> y = (z - zMirror) * std::complex<double>(0.0, -0.5);
    const std::complex<double> product = std::conj(a) * y;
    out[0] = (onZero ? 0.0 : out[0]) + product.real();
    out[1] = (onZero ? 0.0 : out[1]) + product.imag();
#endif
}

} // namespace ktr
