#pragma once
// DbPowerCache: 10^(dB / 10) per bin, recomputed only when the bin's level
// changed since the last call and neither neighbouring bin holds that level.
// Noise floors move seldom from frame to frame and the opened floor runs in
// plateaus over neighbouring bins, so most bins reuse a power; every entry
// holds the power of its level, so the result is the same number either way.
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
            // Equal levels (+0 and -0 included) have the same power.
            const auto last = static_cast<std::int32_t>(levels.size()) - 1;
            double p;
            if (i > 0 && levels[i - 1] == dB)
                p = powers[i - 1];
            else if (i < last && levels[i + 1] == dB)
                p = powers[i + 1];
            else
                p = std::pow(10.0, dB / 10.0);
            levels[i] = dB;
            powers[i] = p;
        }
        return powers[i];
    }

private:
    std::vector<float> levels;
    std::vector<double> powers;
};

} // namespace ktr
