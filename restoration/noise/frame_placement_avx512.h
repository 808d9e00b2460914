#pragma once
// placeReversedAvx512 (p, place, f, n): placeProducts (frame_placement.h) for
// places that are the bit reversal of 0 .. n - 1, n a power of two of 256 or
// more: f[place[i]] := (p[i], +0) for i < n; returns whether any p[i] is not
// zero (NaN included). In 512-bit lanes: call it only when cpuHasAvx512()
// (dsp/cpu_features.h) is true.
//
// placeWindowedReversedAvx512 (ring, start, ringMask, w, place, f, n): the
// same for p[i] = ring[(start + i) & ringMask] w[i] (as placeWindowed forms
// them), without a row of products; start a multiple of 8, and the ring's
// size (ringMask + 1) a power of two of 8 or more.
//
// placeSignalAndTransientAvx512 (s, x, c, place, f, n): placeSignalAndTransient
// (s, x, c, place, f, n / 2 + 1, n) for the same places. Each line pair of
// places is written whole: the rows of its tile below n / 2 take the bins'
// values, those above the mirrors of bins n - i, read downward.
//
// With i = a n / 16 + 16 m + c (a, c < 16), place[i] = place[16 m] +
// r(c) n / 16 + r(a), r the 4-bit reversal. The 16 x 16 values of each m
// are read as rows of consecutive c, turned in registers and written as
// whole lines of consecutive places: the same values to the same places.

#include <complex>
#include <cstdint>

namespace ktr {

bool placeReversedAvx512(const double* p, const std::int32_t* place, std::complex<double>* f, std::int32_t n);
void placeSignalAndTransientAvx512(const std::complex<double>* s, const std::complex<double>* x,
                                   const double* c, const std::int32_t* place, std::complex<double>* f,
                                   std::int32_t n);
bool placeWindowedReversedAvx512(const double* ring, std::int64_t start, std::int64_t ringMask,
                                 const double* w, const std::int32_t* place, std::complex<double>* f,
                                 std::int32_t n);

} // namespace ktr
