#pragma once
// Test signals and drivers shared by the DeClick tests.

#include "restoration/declick/declicker.h"
#include "tests/dsp/test_signal.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace ktr::test {

// A stage set up for the rate (on the heap: the object is large).
inline std::unique_ptr<DeClicker> makeDeClicker(double rate)
{
    auto d = std::make_unique<DeClicker>();
    d->init(rate);
    return d;
}

// Gaussian noise of standard deviation sigma (Box-Muller on TestNoise).
inline std::vector<double> gaussianNoise(std::int64_t length, double sigma, std::uint64_t seed)
{
    TestNoise uniform(seed);
    std::vector<double> x(static_cast<std::size_t>(length));
    for (std::int64_t k = 0; k < length; k += 2) {
        const double u1 = 0.5 * (uniform.next() + 1.0) + 1e-12;
        const double u2 = 0.5 * (uniform.next() + 1.0);
        const double r = sigma * std::sqrt(-2.0 * std::log(u1));
        x[static_cast<std::size_t>(k)] = r * std::cos(2.0 * std::numbers::pi * u2);
        if (k + 1 < length) x[static_cast<std::size_t>(k + 1)] = r * std::sin(2.0 * std::numbers::pi * u2);
    }
    return x;
}

// A few notes with vibrato, a swelling envelope and a little noise: music-like
// material near -20 dB with no clicks.
inline std::vector<double> music(std::int64_t length, double rate, double gain = 1.0, std::uint64_t seed = 7)
{
    std::vector<double> x = gaussianNoise(length, 0.003, seed);
    const double notes[] = {196.0, 293.66, 440.0, 659.25, 1318.5};
    for (std::int64_t k = 0; k < length; ++k) {
        const double t = static_cast<double>(k) / rate;
        double v = 0.0;
        for (int i = 0; i < 5; ++i) {
            const double f = notes[i] * (1.0 + 0.003 * std::sin(2.0 * std::numbers::pi * 5.0 * t));
            const double swell = 0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * (0.7 + 0.3 * i) * t + i);
            v += 0.05 / (1 + i) * swell * std::sin(2.0 * std::numbers::pi * f * t + i);
        }
        x[static_cast<std::size_t>(k)] = gain * (x[static_cast<std::size_t>(k)] + v);
    }
    return x;
}

struct Streams {
    std::vector<double> processed;
    std::vector<double> dry;
};

// Feeds x in chunks whose sizes come from nextChunk (called until x is used
// up; each result is cut to what is left).
inline Streams feed(DeClicker& d, const std::vector<double>& x, const std::function<std::int32_t()>& nextChunk,
                    const std::vector<double>* detection = nullptr)
{
    Streams out{std::vector<double>(x.size()), std::vector<double>(x.size())};
    std::size_t at = 0;
    while (at < x.size()) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(nextChunk()),
                                                                       x.size() - at));
        d.process(x.data() + at, out.processed.data() + at, out.dry.data() + at, n,
                  detection != nullptr ? detection->data() + at : nullptr);
        at += static_cast<std::size_t>(n);
    }
    return out;
}

inline Streams feed(DeClicker& d, const std::vector<double>& x, std::int32_t chunk = 1024)
{
    return feed(d, x, [chunk] { return chunk; });
}

// A band's normalised envelope at decimated index i (the ring must still hold it).
inline float normalizedAt(const DetectionBand& band, std::int64_t i)
{
    return band.normalizedRing[static_cast<std::size_t>(i & static_cast<std::int64_t>(band.normalizedRing.size() - 1))];
}

} // namespace ktr::test
