// Protect Transients: a crackle right before a musical onset is left alone
// with it on and removed with it off.

#include "restoration/decrackle/decrackler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ktr {
namespace {

constexpr std::int64_t kRing = 32768;

TEST(CrackleOnsetSkip, ACrackleBeforeAnOnsetIsLeftAloneOnlyWithProtection)
{
    const double rate = 48000;
    DeCrackler d;
    d.init(rate);
    BandFloorTracker floor;
    floor.init(rate);
    const std::int64_t c = 8192; // hop start
    const std::int64_t crackle = c + 500;
    std::vector<double> analysis(kRing);
    std::uint32_t state = 17;
    for (std::int64_t k = 0; k < kRing; ++k) {
        state = state * 1664525u + 1013904223u;
        const double level = k < crackle + 60 ? 0.002 : 0.02; // a 20 dB rise 1.25 ms after the crackle
        analysis[k] = level * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
    }
    // Large enough to be found, and less than 8 dB above the louder signal
    // after it.
    analysis[crackle] += 0.09;
    std::vector<double> output = analysis;
    const CrackleRings rings{analysis.data(), output.data(), kRing - 1, c + d.geometry.hop + d.geometry.span,
                             0};
    EngineSettings s;
    s.protectTransients = true;
    d.decrackleBlock(c, rings, s, floor);
    EXPECT_EQ(output, analysis);

    s.protectTransients = false;
    d.decrackleBlock(c, rings, s, floor);
    EXPECT_LT(std::abs(output[crackle]), 0.5 * std::abs(analysis[crackle]));
}

} // namespace
} // namespace ktr
