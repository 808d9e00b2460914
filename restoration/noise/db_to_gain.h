#pragma once
// dbToGain: a user gain in dB as an amplitude factor, the one rule of the
// noise reducer: 10^(min(dB, 20) / 20) above -59.95 dB (compared in single
// precision), 0 (silence) at or below it.

#include <algorithm>
#include <cmath>

namespace ktr {

inline double dbToGain(double dB)
{
    if (!(static_cast<float>(dB) > -59.95f))
        return 0.0;
    return std::pow(10.0, std::min(dB, 20.0) / 20.0);
}

// The same level as a power factor, 10^(min(dB, 20) / 10), 0 where dbToGain is 0.
inline double dbToPowerGain(double dB)
{
    if (!(static_cast<float>(dB) > -59.95f))
        return 0.0;
    return std::pow(10.0, std::min(dB, 20.0) / 10.0);
}

} // namespace ktr
