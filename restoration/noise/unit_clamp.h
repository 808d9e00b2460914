#pragma once
// clampBetween: x limited to lo .. hi (lo <= hi) as min(max(x, lo), hi), and
// clampToUnit the same for 0 .. 1. They give the bits of std::clamp(x, lo,
// hi) for every x (a NaN and -0 come back as they are), in the form of two
// selects that compilers turn into vector max and min instructions, so
// per-bin loops around them vectorise.

#include <algorithm>

namespace ktr {

inline double clampBetween(double x, double lo, double hi)
{
    return std::min(std::max(x, lo), hi);
}

inline double clampToUnit(double x)
{
    return clampBetween(x, 0.0, 1.0);
}

} // namespace ktr
