#pragma once
// Reading the DeClicker's sample rings by 64-bit running position.
//
//   double x = ringSample (ring, mask, position)
//   copyRingSpan (ring, mask, from, count, out)   out[i] = sample at from + i
//
// The rings are powers of two long, so a position maps to position & mask.

#include <cstdint>
#include <vector>

namespace ktr {

inline double ringSample(const std::vector<double>& ring, std::int64_t mask, std::int64_t position)
{
    return ring[static_cast<std::size_t>(position & mask)];
}

inline void copyRingSpan(const std::vector<double>& ring, std::int64_t mask, std::int64_t from, std::int64_t count,
                         double* out)
{
    for (std::int64_t i = 0; i < count; ++i)
        out[i] = ring[static_cast<std::size_t>((from + i) & mask)];
}

} // namespace ktr
