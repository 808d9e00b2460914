#pragma once
// Index rule of the band analyses for reads before the signal start.
//
//   mirrorStart (first, unit)   m: the first index (in units of `unit`
//                               samples) past the one holding the first
//                               non-zero input sample; 0 before it is known
//   mirroredIndex (x, m, last)  x itself from m on; below m the index
//                               mirrored about m - 1/2, clamped to what is
//                               filled (last - 1); still negative: -x - 1
//
// So no analysis window sees the digital silence before the music.

#include <algorithm>
#include <cstdint>

namespace ktr {

inline std::int64_t mirrorStart(std::int64_t firstSignalPosition, std::int64_t unit)
{
    return firstSignalPosition >= 0 ? firstSignalPosition / unit + 1 : 0;
}

inline std::int64_t mirroredIndex(std::int64_t x, std::int64_t m, std::int64_t last)
{
    if (x < m)
        x = std::min(2 * m - 1 - x, last - 1);
    if (x < 0)
        x = -x - 1;
    return x;
}

} // namespace ktr
