#pragma once
// The user's Smoothing as the noise reducer reads it: clampedSmoothing
// limits it to 0..10 (not a number counts as 0); smoothingStrength is the
// opening and closing strength min(S / fullScale, 1).

#include <algorithm>

namespace ktr {

inline double clampedSmoothing(float smoothing)
{
    return smoothing == smoothing ? std::clamp(static_cast<double>(smoothing), 0.0, 10.0) : 0.0;
}

inline double smoothingStrength(float smoothing, double fullScale)
{
    return std::min(clampedSmoothing(smoothing) / fullScale, 1.0);
}

} // namespace ktr
