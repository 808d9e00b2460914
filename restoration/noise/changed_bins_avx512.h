#pragma once
// changedBins (changed_bins.h) sixteen bins at a time in AVX-512 lanes: the
// unordered not-equal of each lane (NaN changed, +0 and -0 alike), the
// changed lanes' indices packed by the mask in bin order and stored under a
// mask of their number, so nothing is written past the list's last entry.
// Each covers the bins below count rounded down to a multiple of 16 and
// returns how many indices it listed. Call only when cpuHasAvx512 ()
// (dsp/cpu_features.h) is true.

#include <cstdint>

namespace ktr {

std::int32_t changedBinsAvx512(const float* held, const float* now, std::int32_t count, std::int32_t* list);
std::int32_t changedBinsAvx512(const double* held, const double* now, std::int32_t count, std::int32_t* list);

} // namespace ktr
