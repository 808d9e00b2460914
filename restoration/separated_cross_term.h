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
// (so a sum over several transforms needs no zero pass).

#include <complex>
#include <cstdint>
#include <vector>


namespace ktr {

template <typename Allocator>
inline void addSeparatedCrossTerm(const std::vector<std::complex<double>, Allocator>& transform, std::int32_t k,
                                  std::int32_t n, std::complex<double>& sum, bool onZero)
{
    const std::complex<double> z = transform[static_cast<std::size_t>(k)];
    const std::complex<double> zMirror = std::conj(transform[static_cast<std::size_t>((n - k) & (n - 1))]);
    const std::complex<double> a = (z + zMirror) * 0.5;
    const std::complex<double> y = (z - zMirror) * std::complex<double>(0.0, -0.5);
    const std::complex<double> term = std::conj(a) * y;
    // 0.0 + v, not v: the bits of adding to a stored zero, signed zeros
    // included.
    const std::complex<double> held = onZero ? std::complex<double>(0.0, 0.0) : sum;
    sum = std::complex<double>(held.real() + term.real(), held.imag() + term.imag());
}

} // namespace ktr
