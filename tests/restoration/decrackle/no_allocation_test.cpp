// Once set up, the band floor and DeCrackle allocate nothing while they run,
// whatever the material asks of them: crackles with and without cores,
// periodic material, onsets, band detections and all removal sizes.

#include "restoration/decrackle/band_floor_tracker.h"
#include "restoration/decrackle/decrackler.h"
#include "tests/support/replaced_allocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ktr {
namespace {

// Feeds three seconds of synthetic material sample by sample through the floor tracker and the
// de-crackler, as a stream would arrive, and compares the allocation count before and after. Each
// new sample goes into both rings first, then the floor is tracked, and a block is repaired once
// enough samples lie beyond its start. Two closing checks make sure that the run did real work.
constexpr double kPi = 3.14159265358979323846;

std::vector<double> demandingMaterial(double rate, std::int64_t length)
{
    std::vector<double> x(static_cast<std::size_t>(length));
    std::uint32_t state = 77;
    const auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^23 lie in [0, 2), so the noise lies in [-1, 1).
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    };
    for (std::int64_t k = 0; k < length; ++k) {
        const double t = k / rate;
        const double section = std::fmod(t, 1.0);
        double v = 0.003 * noise();
        if (section > 0.5) // a tone with an impulse train: periodic material
            v += 0.2 * std::sin(2 * kPi * 440 * t) + (k % 120 == 0 ? 0.3 : 0.0);
        if (section > 0.3 && section < 0.31) // an onset
            v += 0.05 * noise() * (section - 0.3) * 100;
        x[static_cast<std::size_t>(k)] = v;
    }
    for (std::int64_t k = 1000; k + 8 < length; k += 397 + (k % 7) * 31) { // crackle of several widths
        const int width = 1 + static_cast<int>(k % 5) * 3;
        for (int w = 0; w < width; ++w)
            x[static_cast<std::size_t>(k + w)] += (k % 2 ? 0.25 : -0.2) * std::pow(-0.7, w);
    }
    return x;
}

TEST(DeCrackleRealTime, RunningAllocatesNothing)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        DeCrackler d;
        d.init(rate);
        BandFloorTracker floor;
        floor.init(rate);
        // The length is a power of two, so n & (ringLength - 1) is n modulo the length. Three
        // seconds at 44.1 kHz are 132300 samples, which wrap the 65536 samples twice.
        const std::int64_t ringLength = 1 << 16;
        std::vector<double> analysis(static_cast<std::size_t>(ringLength));
        std::vector<double> output(static_cast<std::size_t>(ringLength));
        const std::vector<double> x = demandingMaterial(rate, static_cast<std::int64_t>(3 * rate));
        EngineSettings s;
        s.deCrackleThreshold = 20.0f;
        s.deCrackleClickSizeMs = 3.0f;
        s.noiseLevel = 0;
        const CrackleGeometry& g = d.geometry;

        // The count is taken after set-up, which may allocate; from here to the check only the
        // loop runs.
        const long before = test::allocationCount();
        std::int64_t hopStart = 0;
        std::int64_t readIndex = -g.delay;
        for (std::int64_t n = 0; n < static_cast<std::int64_t>(x.size()); ++n) {
            analysis[static_cast<std::size_t>(n & (ringLength - 1))] = x[static_cast<std::size_t>(n)];
            output[static_cast<std::size_t>(n & (ringLength - 1))] = x[static_cast<std::size_t>(n)];
            floor.track(analysis.data(), ringLength - 1, n + 1);
            // A block waits until hop + span samples from its start are in the rings.
            if (n + 1 >= hopStart + g.hop + g.span) {
                s.protectTransients = (hopStart / g.hop) % 2 == 0;
                const CrackleRings rings{analysis.data(), output.data(), ringLength - 1, n + 1, readIndex};
                d.decrackleBlock(hopStart, rings, s, floor);
                hopStart += g.hop;
            }
            ++readIndex;
        }
        EXPECT_EQ(test::allocationCount() - before, 0) << rate;
        // Noise Level has no effect up to the fourth floor frame, so a fifth is needed for it to
        // take part in the repairs.
        EXPECT_GT(floor.frameCount, 4);
        EXPECT_NE(output, analysis) << "the material was repaired";
    }
}

} // namespace
} // namespace ktr
