#pragma once
// FIR filtering over the non-zero taps of a mostly-zero polynomial.
//
//   int32_t count = listNonzeroTaps (taps, tapsSize, tapIndices);
//       writes the indices k (ascending) with taps[k] != 0 into tapIndices,
//       which must hold tapsSize values; a NaN tap is not listed either.
//   applySparseFir (taps, tapIndices, tapCount, signal, stride, out, count);
//       out[i] = sum over the listed k of taps[k] * signal[i + stride * k],
//       for i = 0 .. count - 1, each sum taken from 0 in the order of the
//       list. stride is +1 (correlation, signal read forward) or -1
//       (convolution, signal read backward from signal[i]). out must not
//       overlap signal.
//
// The long-term click-repair polynomial has a few hundred non-zero taps
// spread over up to a thousand positions, so skipping the zeros halves the
// work of every filtering step.

#include <cstdint>

namespace ktr {

std::int32_t listNonzeroTaps(const double* taps, std::int32_t tapsSize, std::int32_t* tapIndices);

void applySparseFir(const double* taps, const std::int32_t* tapIndices, std::int32_t tapCount,
                    const double* signal, std::int32_t stride, double* out, std::int32_t count);

} // namespace ktr
