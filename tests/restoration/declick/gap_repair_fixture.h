// A DeClicker set up for a rate with DeClick off, whose processed ring holds
// a test signal, and the test signals of the gap-repair tests.
#pragma once

#include "restoration/declick/declicker.h"
#include "tests/restoration/declick/declick_fixture.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace ktr::test {

// The repairs are called directly, so the stage itself stays off.
inline std::unique_ptr<DeClicker> makeRepairer(double rate)
{
    std::unique_ptr<DeClicker> d = makeDeClicker(rate);
    d->settings.on = false;
    return d;
}

// Writes x as positions 0 .. size - 1 of the processed ring.
inline void loadSignal(DeClicker& d, const std::vector<double>& x)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        d.processedRing[i & static_cast<std::size_t>(d.ringMask)] = x[i];
    d.written = static_cast<std::int64_t>(x.size());
}

inline std::vector<double> ringSpan(const DeClicker& d, std::int64_t start, std::int64_t end)
{
    std::vector<double> out;
    for (std::int64_t p = start; p < end; ++p)
        out.push_back(d.processedRing[static_cast<std::size_t>(p & d.ringMask)]);
    return out;
}

// Sum of sines: frequencies in Hz and amplitudes, fixed phases.
inline std::vector<double> tones(std::int64_t count, double rate, const std::vector<double>& frequencies,
                                 const std::vector<double>& amplitudes)
{
    std::vector<double> x(static_cast<std::size_t>(count), 0.0);
    for (std::size_t k = 0; k < frequencies.size(); ++k) {
        const double phase = 0.7 * static_cast<double>(k) + 0.3;
        for (std::int64_t i = 0; i < count; ++i)
            x[static_cast<std::size_t>(i)] +=
                amplitudes[k] * std::sin(2.0 * std::numbers::pi * frequencies[k] * static_cast<double>(i) / rate + phase);
    }
    return x;
}

// A tone of f0 with harmonics 1 .. count at amplitudes 0.5 / k.
inline std::vector<double> harmonicTone(std::int64_t length, double rate, double f0, int harmonics)
{
    std::vector<double> f;
    std::vector<double> a;
    for (int k = 1; k <= harmonics; ++k) {
        f.push_back(f0 * k);
        a.push_back(0.5 / k);
    }
    return tones(length, rate, f, a);
}

inline double rms(const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// x + noise at `db` relative to x's RMS.
inline std::vector<double> withNoise(std::vector<double> x, double db, std::uint64_t seed)
{
    const double sigma = rms(x) * std::pow(10.0, db / 20.0);
    const std::vector<double> n = gaussianNoise(static_cast<std::int64_t>(x.size()), sigma, seed);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += n[i];
    return x;
}

} // namespace ktr::test
