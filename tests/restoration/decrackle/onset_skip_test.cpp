// Protect Transients: a crackle right before a musical onset is left alone
// with it on and removed with it off. The crackle is a 0.5 ms ring: a
// one-sample impulse that the detector finds beside loud material always
// stands more than 8 dB above it, so it is never taken for the attack.

#include "restoration/decrackle/decrackler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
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
    const std::int64_t length = 24;
    std::vector<double> analysis(kRing);
    std::uint32_t state = 17;
    for (std::int64_t k = 0; k < kRing; ++k) {
        state = state * 1664525u + 1013904223u;
        // A 17.5 dB rise a quarter millisecond after the crackle ends.
        const double level = k < crackle + length + 12 ? 0.002 : 0.015;
        analysis[k] = level * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
    }
    // A decaying 6 kHz ring, large enough to be found and less than 8 dB
    // above the louder signal after it.
    for (std::int64_t i = 0; i < length; ++i)
        analysis[crackle + i] +=
            0.04 * std::exp(-3.0 * i / length) * std::sin(2 * std::numbers::pi * 6000.0 * i / rate);
    const auto crackleEnergy = [&](const std::vector<double>& x) {
        double sum = 0.0;
        for (std::int64_t i = 0; i < length; ++i) sum += x[crackle + i] * x[crackle + i];
        return sum;
    };
    std::vector<double> output = analysis;
    const CrackleRings rings{analysis.data(), output.data(), kRing - 1, c + d.geometry.hop + d.geometry.span,
                             0};
    EngineSettings s;
    s.protectTransients = true;
    d.decrackleBlock(c, rings, s, floor);
    EXPECT_EQ(output, analysis);

    s.protectTransients = false;
    d.decrackleBlock(c, rings, s, floor);
    EXPECT_LT(crackleEnergy(output), 0.25 * crackleEnergy(analysis));
}

// A drum hit on dull material: a band detector finds its attack, and above
// 2 kHz next to nothing follows it, so only the band that found it tells the
// attack from a crackle. Where the high band holds something, it alone
// decides.
TEST(CrackleOnsetSkip, OnDullMaterialTheMarginIsTakenInTheBandThatFoundTheCrackle)
{
    DeCrackler d;
    d.init(44100);
    const std::int64_t first = 1000;
    const std::int64_t last = 1011;
    const auto fill = [&](std::vector<double>& x, double crackle, double after) {
        for (std::size_t k = 0; k < x.size(); ++k) {
            const auto i = static_cast<std::int64_t>(k);
            const double level = i < first ? 0.001 : i <= last ? crackle : after;
            x[k] = (k % 2 == 0 ? 1.0 : -1.0) * level;
        }
    };
    fill(d.block, 0.01, 0.01); // a 20 dB rise
    fill(d.midFiltered, 0.004, 0.003); // 2.5 dB above what follows
    fill(d.lowFiltered, 0.02, 0.001); // 26 dB
    const struct {
        double highAfter; // the high-passed level after the crackle
        std::uint8_t mark;
        bool onset;
    } cases[] = {
        {1e-6, 0, false}, // 20 dB above what follows, 80 dB below the full band
        {1e-6, 1, true},
        {1e-6, 2, false},
        {1e-3, 1, false}, // 20 dB below the full band: the high band decides
    };
    for (const auto& c : cases) {
        fill(d.highpassed, 10.0 * c.highAfter, c.highAfter);
        EXPECT_EQ(d.isOnset(first, last, c.mark), c.onset) << c.highAfter << " " << int(c.mark);
    }
}

} // namespace
} // namespace ktr
