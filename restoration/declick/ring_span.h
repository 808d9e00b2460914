#pragma once
// Reading the DeClicker's sample rings by 64-bit running position.
//
//   double x = ringSample (ring, mask, position)
//   copyRingSpan (ring, mask, from, count, out)   out[i] = sample at from + i
//   ringStretch (ring, mask, from, count)
//       the storage of positions [from, from + count) when they are not
//       negative and do not wrap around the ring's end, else nullptr; so a
//       filter can read or write the ring in place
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

template <typename T>
T* ringStretch(std::vector<T>& ring, std::int64_t mask, std::int64_t from, std::int64_t count)
{
    const std::int64_t at = from & mask;
    if (from < 0 || at + count > mask + 1)
        return nullptr;
    return ring.data() + at;
}

template <typename T>
const T* ringStretch(const std::vector<T>& ring, std::int64_t mask, std::int64_t from, std::int64_t count)
{
    const std::int64_t at = from & mask;
    if (from < 0 || at + count > mask + 1)
        return nullptr;
    return ring.data() + at;
}

} // namespace ktr
