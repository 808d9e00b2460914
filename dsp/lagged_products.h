#pragma once
// laggedProducts: a short signal's correlation with itself and its lagged
// energy over a range of lags, each sum in increasing index.
//
//   laggedProducts (y, squares, span, firstLag, lastLag, cross, lagged);
//
// for every lag l in firstLag .. lastLag:
//   cross[l - firstLag]  := sum_{i=0}^{span-1} y[i] y[i + l]
//   lagged[l - firstLag] := sum_{i=0}^{span-1} squares[i + l]
// each sum taken from 0 with i increasing. y and squares must hold
// span + lastLag values. Several lags run side by side (sixteen in 512-bit
// registers where the processor has AVX-512, eight in 256-bit ones with AVX,
// four otherwise), which changes no sum. Allocates nothing.

#include <cstdint>

namespace ktr {

void laggedProducts(const double* y, const double* squares, std::int64_t span, std::int64_t firstLag,
                    std::int64_t lastLag, double* cross, double* lagged);

} // namespace ktr
