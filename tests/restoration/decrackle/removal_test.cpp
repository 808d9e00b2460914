// Crackle removal on rings set up by hand: what is kept when the neighbours
// match or are far quieter, Noise Level and Affect Above, the core path and
// its guard against samples already handed on, and repeatability.

#include "restoration/decrackle/crackle_core_solver.h"
#include "restoration/decrackle/decrackler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace ktr {
namespace {

constexpr std::int64_t kRing = 32768;

struct RemovalFixture : ::testing::Test {
    void SetUp() override
    {
        d.init(rate);
        floor.init(rate);
        settings.noiseLevel = 2;
        settings.affectAboveHz = 20.0f;
        // Noise repeating every 128 samples: every window of 128 or 256
        // samples at a multiple of 128 from another sees the same signal.
        std::uint32_t state = 21;
        std::vector<double> period(128);
        for (double& v : period) {
            state = state * 1664525u + 1013904223u;
            v = 0.01 * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
        }
        for (std::int64_t k = 0; k < kRing; ++k) analysis[k] = output[k] = period[k % 128];
    }

    CrackleRings rings(std::int64_t readIndex = 0)
    {
        return {analysis.data(), output.data(), kRing - 1, 20000, readIndex};
    }

    const double rate = 48000;
    DeCrackler d;
    BandFloorTracker floor;
    EngineSettings settings;
    std::vector<double> analysis = std::vector<double>(kRing);
    std::vector<double> output = std::vector<double>(kRing);
};

TEST_F(RemovalFixture, MatchingNeighboursKeepEverything)
{
    const std::vector<double> before = output;
    const std::int32_t h = d.geometry.unit;
    const struct {
        std::int32_t halfWidth, coreLength;
    } cases[] = {{h, 0}, {2 * h, 0}, {6 * h, 0}, {h, 28}, {3 * h, 10}};
    for (const auto& c : cases) {
        d.removeCrackle(10000, c.halfWidth, 10000 - c.coreLength / 2, c.coreLength, rings(), settings, floor);
        EXPECT_EQ(output, before) << c.halfWidth << " " << c.coreLength;
        for (std::int32_t j = 0; j <= 64; ++j) ASSERT_EQ(d.crackleKeep[j], 1.0) << j;
    }
}

TEST_F(RemovalFixture, AFarLouderCrackleKeepsTheLeastFraction)
{
    output[10000] += 1.0; // the neighbours (analysis ring) stay quiet
    d.removeCrackle(10000, d.geometry.unit, 0, 0, rings(), settings, floor);
    // N = 128: bin 0 lies in a band without bins (kept whole before the
    // smoothing), bins from 2 on only see bands with 100 times the excess.
    EXPECT_DOUBLE_EQ(d.crackleKeep[0], 0.5 + 0.25 * (1.0 + 0.1));
    for (std::int32_t j = 2; j <= 64; ++j) EXPECT_NEAR(d.crackleKeep[j], 0.1, 1e-15) << j;
    EXPECT_LT(std::abs(output[10000] - analysis[10000]), 0.2);
}

TEST_F(RemovalFixture, AffectAboveLeavesTheLowBinsAlone)
{
    output[10000] += 1.0;
    settings.affectAboveHz = 1000.0f;
    d.removeCrackle(10000, 6 * d.geometry.unit, 0, 0, rings(), settings, floor); // N = 512, 93.75 Hz bins
    for (std::int32_t j = 1; j <= 256; ++j) {
        const double hz = j * rate / 512;
        if (hz <= 707.0) {
            EXPECT_EQ(d.crackleKeep[j], 1.0) << hz;
        } else if (hz >= 1415.0) {
            EXPECT_NEAR(d.crackleKeep[j], 0.1, 1e-12) << hz;
        }
    }
}

TEST_F(RemovalFixture, NoiseLevelActsOnlyFromTheFifthFloorFrameAndNotAtHigh)
{
    output[10000] += 1.0;
    const std::vector<double> start = output;
    const auto repair = [&](std::int32_t level, std::int64_t frames) {
        output = start;
        settings.noiseLevel = level;
        floor.frameCount = frames;
        for (double& f : floor.bandFloor) f = 1e-9; // far below the reference
        d.removeCrackle(10000, d.geometry.unit, 0, 0, rings(), settings, floor);
        return output;
    };
    const std::vector<double> plain = repair(2, 100);
    EXPECT_EQ(repair(0, 4), plain);
    EXPECT_EQ(repair(1, 4), plain);
    const auto removed = [&](const std::vector<double>& x) { return start[10000] - x[10000]; };
    const double low = removed(repair(0, 5));
    const double medium = removed(repair(1, 5));
    EXPECT_NEAR(low / removed(plain), 0.6, 0.01);
    EXPECT_NEAR(medium / removed(plain), 0.8, 0.01);
}

TEST_F(RemovalFixture, TheCoreIsInterpolatedOnlyWhereNothingWasHandedOn)
{
    output[10000] += 0.5;
    output[10001] -= 0.4;
    const std::vector<double> start = output;
    const std::int32_t h = d.geometry.unit;
    const std::int32_t halfWidth = 6 * h; // N = 512: the core correction spans a +- 256
    const auto repair = [&](std::int64_t readIndex) {
        output = start;
        d.removeCrackle(10000, halfWidth, 9998, 6, rings(readIndex), settings, floor);
        return output;
    };
    // Taken: the correction reaches beyond the tapered path's +- (H - 1).
    const std::vector<double> core = repair(0);
    bool reachesFar = false;
    for (std::int64_t k = 10000 - 256; k < 10000 - halfWidth; ++k) reachesFar |= core[k] != start[k];
    EXPECT_TRUE(reachesFar);
    EXPECT_LT(std::abs(core[10000] - analysis[10000]), 0.05);

    // One sample below the window start already handed on: the tapered path,
    // and nothing below readIndex changes.
    const std::int64_t readIndex = 10000 - 256 + 1;
    const std::vector<double> guarded = repair(readIndex);
    for (std::int64_t k = 0; k < readIndex; ++k) ASSERT_EQ(guarded[k], start[k]) << k;
    EXPECT_NE(guarded, core);
    EXPECT_LT(std::abs(guarded[10000] - analysis[10000]), 0.1);
}

TEST_F(RemovalFixture, TheSameRepairGivesTheSameBits)
{
    output[10000] += 0.5;
    const std::vector<double> start = output;
    d.removeCrackle(10000, d.geometry.unit, 9998, 5, rings(), settings, floor);
    const std::vector<double> first = output;
    output = start;
    DeCrackler other;
    other.init(rate);
    other.removeCrackle(10000, other.geometry.unit, 9998, 5, rings(), settings, floor);
    EXPECT_EQ(output, first);
    EXPECT_NE(first, start);
}

TEST_F(RemovalFixture, CoresSolvedWithTheSetUpWindowsGiveTheBitsOfComputedOnes)
{
    // Every core length the detection can hand over, at each rate: the
    // DeCrackler's workspace takes its windows from set-up, a bare one
    // computes them per solve; and the autocorrelation, whose lags run side
    // by side, against plain sums.
    for (const double coreRate : {44100.0, 48000.0, 96000.0}) {
        DeCrackler prepared;
        prepared.init(coreRate);
        const std::int32_t longest = static_cast<std::int32_t>(prepared.tuning.coreMaxMs * 0.001 * coreRate) + 8;
        for (std::int32_t length = 1; length <= longest; ++length) {
            const std::int32_t order = crackleCoreOrder(length, coreRate);
            const std::int32_t context = 8 * order;
            const std::int32_t at = 20000 - context;
            output[20000] += 0.3;
            std::vector<double> fromSetUp;
            std::vector<double> computed;
            CrackleRepairWorkspace bare;
            const bool a = solveCrackleCore(output.data() + at, context, length, order, context, 0.8, 7 * length,
                                            fromSetUp, prepared.crackleRepair);
            const bool b = solveCrackleCore(output.data() + at, context, length, order, context, 0.8, 7 * length,
                                            computed, bare);
            ASSERT_TRUE(a && b) << coreRate << " Hz, length " << length;
            ASSERT_EQ(fromSetUp.size(), computed.size());
            ASSERT_EQ(std::memcmp(fromSetUp.data(), computed.data(), computed.size() * sizeof(double)), 0)
                << coreRate << " Hz, length " << length;
            ASSERT_EQ(prepared.crackleRepair.hannByLength.at(static_cast<std::size_t>(context)).size(),
                      static_cast<std::size_t>(context));
            // The model's autocorrelation against the plain sums over the
            // windowed contexts, left then right, lag 0 scaled afterwards.
            const CrackleRepairWorkspace& ws = prepared.crackleRepair;
            for (std::int32_t lag = 0; lag <= order; ++lag) {
                double sum = 0.0;
                for (const double* side : {ws.segment.data(), ws.segment.data() + context})
                    for (std::int32_t j = 0; j + lag < context; ++j) sum += side[j + lag] * side[j];
                if (lag == 0) sum *= 1.00001;
                ASSERT_EQ(sum, ws.autocorrelation[static_cast<std::size_t>(lag)])
                    << coreRate << " Hz, length " << length << ", lag " << lag;
            }
        }
    }
}

TEST(CrackleRemovalSetUp, EverySizeMapsItsBinsToTheFloorBands)
{
    // An edge belongs to the band above: at 48 kHz and N = 128 the bins are
    // 375 Hz apart, bin 2 (750 Hz) is band 3 and bins 54 .. 64 are band 16.
    DeCrackler d;
    d.init(48000.0);
    const std::vector<std::uint8_t>& n128 = d.crackleBinBands.at(7);
    ASSERT_EQ(n128.size(), 65u);
    EXPECT_EQ(n128[1], 1);
    EXPECT_EQ(n128[2], 3);
    EXPECT_EQ(n128[53], 15);
    EXPECT_EQ(n128[54], 16);
    for (const double rate : {44100.0, 96000.0, 48000.0}) {
        d.init(rate);
        for (std::size_t k = 0; k < d.crackleBinBands.size(); ++k) {
            const std::int32_t size = 1 << k;
            ASSERT_EQ(d.crackleBinBands[k].size(), static_cast<std::size_t>(size / 2 + 1));
            for (std::int32_t j = 0; j <= size / 2; ++j)
                ASSERT_EQ(d.crackleBinBands[k][static_cast<std::size_t>(j)],
                          BandFloorTracker::bandIndexOf(j * (rate / size)))
                    << rate << " Hz, N " << size << ", bin " << j;
        }
    }
}

} // namespace
} // namespace ktr
