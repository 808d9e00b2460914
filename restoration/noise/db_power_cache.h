#pragma once
// DbPowerCache: 10^(dB / 10) per bin, recomputed only when the bin's level
// changed since the last call. Noise floors move seldom from frame to
// frame, so most bins reuse their last power; the result is the same
// number either way.
//
//   resize (bins)      sizes the cache (allocates) and forgets every entry
//   power (i, dB)      10^(dB / 10) for bin i

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {

class DbPowerCache {
public:
    void resize(std::int32_t bins)
    {
        levels.assign(static_cast<std::size_t>(bins), std::numeric_limits<float>::quiet_NaN());
        powers.assign(static_cast<std::size_t>(bins), 0.0);
    }

    double power(std::int32_t i, float dB)
    {
        if (!(levels[i] == dB)) {
            levels[i] = dB;
            powers[i] = std::pow(10.0, dB / 10.0);
        }
        return powers[i];
    }

private:
    std::vector<float> levels;
    std::vector<double> powers;
};

} // namespace ktr
