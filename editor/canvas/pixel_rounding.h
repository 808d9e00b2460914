// Float-to-int conversions of pixel coordinates that stay defined for NaN,
// infinities and huge values. Inside +-2^30 they equal std::lround, std::floor
// and std::ceil; outside (and for NaN, which goes to the lower end) they clamp
// to +-2^30, far beyond any surface.
#pragma once

#include <cmath>

namespace ktr {

inline constexpr int kPixelLimit = 1 << 30;

inline int clampedPixel(float v)
{
    if (!(v > -static_cast<float>(kPixelLimit))) return -kPixelLimit;
    if (!(v < static_cast<float>(kPixelLimit))) return kPixelLimit;
    return static_cast<int>(v);
}

inline int roundToPixel(float v)
{
    if (!(v > -static_cast<float>(kPixelLimit)) || !(v < static_cast<float>(kPixelLimit)))
        return clampedPixel(v);
    return static_cast<int>(std::lround(v)); // halves away from zero
}

inline int floorToPixel(float v)
{
    return clampedPixel(std::floor(v));
}
inline int ceilToPixel(float v)
{
    return clampedPixel(std::ceil(v));
}

} // namespace ktr
