#pragma once
// DbPowerCache: 10^(dB / 10) per bin, recomputed only when the bin's level
// changed since the last call and neither neighbouring bin holds that level.
// Noise floors move seldom from frame to frame and the opened floor runs in
// plateaus over neighbouring bins, so most bins reuse a power; every entry
// holds the power of its level, so the result is the same number either way.
//
//   resize (bins)      sizes the cache (allocates) and forgets every entry
//   power (i, dB)      10^(dB / 10) for bin i
//   powers (dB, count) power (i, dB[i]) for every i < count in order; returns
//                      the row of those powers (valid until the next call)

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <vector>

namespace ktr {

class DbPowerCache {
public:
    void resize(std::int32_t bins)
    {
        levels.assign(static_cast<std::size_t>(bins), std::numeric_limits<float>::quiet_NaN());
        powerRow.assign(static_cast<std::size_t>(bins), 0.0);
    }

    double power(std::int32_t i, float dB)
    {
        if (!(levels[i] == dB)) {
            // Equal levels (+0 and -0 included) have the same power.
            const auto last = static_cast<std::int32_t>(levels.size()) - 1;
            double p;
            if (i > 0 && levels[i - 1] == dB)
                p = powerRow[i - 1];
            else if (i < last && levels[i + 1] == dB)
                p = powerRow[i + 1];
            else
                p = std::pow(10.0, dB / 10.0);
            levels[i] = dB;
            powerRow[i] = p;
        }
        return powerRow[i];
    }

    const double* powers(const float* dB, std::int32_t count)
    {
        std::int32_t i = 0;
#if defined(__SSE2__)
        // Four bins that all hold their level (== as in power: NaN never,
        // +0 and -0 alike) change nothing; the others go bin by bin, in
        // order, so a neighbour's level is read as power would read it.
        for (; i + 4 <= count; i += 4) {
            const __m128 held = _mm_cmpeq_ps(_mm_loadu_ps(levels.data() + i), _mm_loadu_ps(dB + i));
            if (_mm_movemask_ps(held) == 0xf)
                continue;
            for (std::int32_t k = i; k < i + 4; ++k)
                power(k, dB[k]);
        }
#endif
        for (; i < count; ++i)
            power(i, dB[i]);
        return powerRow.data();
    }

private:
    std::vector<float> levels;
    std::vector<double> powerRow;
};

} // namespace ktr
