#pragma once
// DbPowerCache: 10^(dB / 10) per bin, recomputed only when the bin's level
// changed since the last call. Noise floors move seldom from frame to frame,
// so most bins reuse a power; every entry holds the power of its level, so
// the result is the same number either way.
//
//   resize (bins)      sizes the cache (allocates) and forgets every entry
//   power (i, dB)      10^(dB / 10) for bin i
//   powers (dB, count) power (i, dB[i]) for every i < count; returns the row
//                      of those powers (valid until the next call); the
//                      changed bins' powers in one call of tenPowerLanes

#include "dsp/exp_lanes.h"
#include "restoration/noise/changed_bins.h"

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
        powerRow.assign(static_cast<std::size_t>(bins), 0.0);
        changedRow.assign(static_cast<std::size_t>(bins) + 3, 0);
        exponentRow.assign(static_cast<std::size_t>(bins), 0.0);
        changedPowers.assign(static_cast<std::size_t>(bins), 0.0);
    }

    double power(std::int32_t i, float dB)
    {
        if (!(levels[i] == dB))
            refresh(i, dB);
        return powerRow[i];
    }

    const double* powers(const float* dB, std::int32_t count)
    {
        // The changed bins first, without a branch per bin; then their
        // exponents gathered into a row, the powers, and back.
        std::int32_t* changed = changedRow.data();
        const std::int32_t n = changedBins(levels.data(), dB, count, changed);
        double* exponent = exponentRow.data();
        double* computed = changedPowers.data();
        for (std::int32_t k = 0; k < n; ++k) {
            const float level = dB[changed[k]];
            levels[changed[k]] = level;
            exponent[k] = level / 10.0;
        }
        tenPowerLanes(exponent, n, computed);
        for (std::int32_t k = 0; k < n; ++k)
            powerRow[changed[k]] = computed[k];
        return powerRow.data();
    }

private:
    void refresh(std::int32_t i, float dB)
    {
        levels[i] = dB;
        powerRow[i] = std::pow(10.0, dB / 10.0);
    }

    std::vector<float> levels;
    std::vector<double> powerRow;
    std::vector<std::int32_t> changedRow;
    // The changed bins' exponents and powers of powers ().
    std::vector<double> exponentRow, changedPowers;
};

} // namespace ktr
