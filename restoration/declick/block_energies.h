#pragma once
// Sums of squares of consecutive blocks, eight blocks side by side.
//
//   int64_t done = blockEnergiesAvx (x, block, count, sums)
//       sums[b] = sum over y of x[b block + y]^2, y = 0 .. block - 1 added
//       in that order from 0, for the first done = count rounded down to a
//       multiple of 8 blocks
//
// The blocks sit in the lanes of 256-bit registers (four samples of four
// blocks read at once and transposed), so each lane's sum takes the plain
// loop's steps. Call it only when cpuHasAvx() (dsp/cpu_features.h); the
// caller sums the blocks from done on.

#include <cstdint>

namespace ktr {

std::int64_t blockEnergiesAvx(const double* x, std::int64_t block, std::int64_t count, double* sums);

} // namespace ktr
