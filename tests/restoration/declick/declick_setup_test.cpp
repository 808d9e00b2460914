// DeClicker::init: the lengths, bands, filters, rings and latency per rate.

#include "restoration/declick/declicker.h"
#include "tests/restoration/declick/declick_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace ktr {
namespace {

using test::makeDeClicker;

// Gain of a FIR at the Nyquist frequency.
double nyquistGain(const std::vector<double>& h)
{
    // At half the sample rate the phase turns by pi per tap, so the response is the taps summed
    // with alternating signs. The result keeps its sign: {0.25, 0.5, 0.25} gives 0, and a
    // high-pass with its centre tap at an even index gives a positive gain.
    double sum = 0.0;
    for (std::size_t k = 0; k < h.size(); ++k) sum += (k % 2 == 0 ? 1.0 : -1.0) * h[k];
    return sum;
}

TEST(DeClickSetup, LengthsBandsAndLatencyFollowTheRate)
{
    // Order and window are those of band 0 and follow its decimated rate: at 192 kHz a decimation
    // of 2 leaves 96 kHz, hence the same 32 and 2048 as in the 96 kHz row. The 16 and 400 kHz rows
    // are the ends of the supported range.
    const struct {
        double rate;
        std::array<std::int32_t, 4> decimation;
        std::int32_t order, window, latency, levelBands;
    } cases[] = {
        {44100, {1, 2, 7, 29}, 15, 941, 12571, 3},
        {48000, {1, 2, 8, 32}, 16, 1024, 13794, 3},
        {96000, {1, 4, 16, 64}, 32, 2048, 27522, 3},
        {192000, {2, 8, 32, 128}, 32, 2048, 54978, 3},
        {32000, {1, 2, 5, 21}, 12, 683, 0, 2},  // latency not pinned here
        {16000, {1, 2, 3, 11}, 12, 341, 4730, 2},
        {400000, {4, 17, 67, 267}, 33, 2133, 114554, 3},
    };
    for (const auto& c : cases) {
        const auto d = makeDeClicker(c.rate);
        EXPECT_TRUE(d->active) << c.rate;
        for (int b = 0; b < 4; ++b) EXPECT_EQ(d->detectionBands[b].decimation, c.decimation[b]) << c.rate << " " << b;
        EXPECT_EQ(d->detectionBands[0].lpcOrder, c.order) << c.rate;
        EXPECT_EQ(d->detectionBands[0].windowLength, c.window) << c.rate;
        if (c.latency != 0) {
            EXPECT_EQ(d->latency(), c.latency) << c.rate;
        }
        EXPECT_EQ(d->levelBandCount, c.levelBands) << c.rate;
    }
}

TEST(DeClickSetup, TruncatedLengthsAreNotRounded)
{
    // trunc where a length is truncated: lround would give 353 and a latency of 12572 at 44.1 kHz.
    const struct {
        double rate;
        std::int32_t hop, block, margin, leadPad, mergeGap, lowFrequencyPad, floorBlocks, history;
    } cases[] = {
        {44100, 235, 941, 352, 4, 13, 176, 330, 65536},
        {48000, 256, 1024, 384, 4, 14, 192, 360, 65536},
        {96000, 512, 2048, 768, 5, 28, 384, 720, 131072},
    };
    // The lengths differ in how they reach whole samples: 8 ms at 44.1 kHz is 352.8 samples and
    // the margin keeps 352, while the block's 940.8 becomes 941.
    for (const auto& c : cases) {
        const auto d = makeDeClicker(c.rate);
        EXPECT_EQ(d->hopSize, c.hop);
        EXPECT_EQ(d->blockSize, c.block);
        EXPECT_EQ(d->detectMargin, c.margin);
        EXPECT_EQ(d->eventLeadPad, c.leadPad);
        EXPECT_EQ(d->mergeGap, c.mergeGap);
        EXPECT_EQ(d->lowFrequencyPad, c.lowFrequencyPad);
        EXPECT_EQ(d->floorWindowBlocks, c.floorBlocks);
        EXPECT_EQ(d->historyLength, c.history);
        // The history is a power of two, so position & mask replaces a remainder: with 65536 the
        // mask 65535 maps position 65536 back to slot 0.
        EXPECT_EQ(d->ringMask, c.history - 1);
    }
}

TEST(DeClickSetup, UnsupportedRatesPassThroughWithoutDelay)
{
    // The first two lie one hertz outside the supported range. NaN fails both < and >, so a check
    // for rate < 16000 or rate > 400000 would let it through; it has to be refused as well.
    for (double rate : {15999.0, 400001.0, 8000.0, std::numeric_limits<double>::quiet_NaN()}) {
        const auto d = makeDeClicker(rate);
        EXPECT_FALSE(d->active) << rate;
        EXPECT_EQ(d->latency(), 0) << rate;
        EXPECT_TRUE(d->rawRing.empty()) << rate;
        const std::vector<double> x = test::music(3000, 48000);
        const test::Streams out = test::feed(*d, x, 333);
        EXPECT_EQ(out.processed, x) << rate;
        EXPECT_EQ(out.dry, x) << rate;
    }
    // An active stage that becomes inactive empties its rings and bands.
    auto d = makeDeClicker(48000);
    d->init(8000);
    EXPECT_EQ(d->levelBandCount, 0);
    EXPECT_TRUE(d->detectionBands[3].normalizedRing.empty());
    EXPECT_TRUE(d->levelBands[0].floor.empty());
}

TEST(DeClickSetup, BandTablesAtTheRateEdges)
{
    const auto at48 = makeDeClicker(48000);
    const DetectionBand& band1 = at48->detectionBands[1];
    // Band 1 decimates by 2: its filter has 20 taps either side of the centre, 41 in all, and the
    // 1024-sample window halves to 512. Band 3 would get 1024 / 32 = 32 the same way but has 128.
    EXPECT_EQ(band1.firHalfLength, 20);
    EXPECT_EQ(band1.decimationFir.size(), 41u);
    EXPECT_EQ(band1.windowLength, 512);
    EXPECT_EQ(at48->detectionBands[3].windowLength, 128);
    EXPECT_EQ(at48->detectionBands[0].firHalfLength, 0);
    EXPECT_TRUE(at48->detectionBands[0].decimatedRing.empty());
    // 30 ms are 1440 samples, plus four decimated steps of 32, so 1568 in input samples.
    EXPECT_DOUBLE_EQ(at48->detectionBands[3].maxRunLength, 48000 * 30.0 * 0.001 + 4.0 * 32);
    const std::int32_t windows[] = {14, 5, 3};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(at48->levelBands[k].levelWindow, windows[k]);
    EXPECT_EQ(at48->levelBands[2].offsetDb, 3.0);
    // Up to 96 kHz the top level band reaches Nyquist: a high-pass.
    EXPECT_NEAR(nyquistGain(at48->levelBands[2].bandPassFir), 1.0, 1e-3);

    // Above, it stops at 48 kHz: a band-pass with nothing at Nyquist.
    const auto at192 = makeDeClicker(192000);
    EXPECT_LT(std::abs(nyquistGain(at192->levelBands[2].bandPassFir)), 1e-3);
    EXPECT_EQ(at192->detectionBands[0].firHalfLength, 20);
}

TEST(DeClickSetup, TransformPlansCrossoverWeightsAndWorkRoom)
{
    const auto d = makeDeClicker(48000);
    // Plans are indexed by the base-2 logarithm of their size, 256 to 8192 here; a size of 0 marks
    // a slot that this rate does not use.
    for (int k = 8; k <= 13; ++k) EXPECT_EQ(d->fftPlans[static_cast<std::size_t>(k)].size, 1 << k);
    EXPECT_EQ(d->fftPlans[14].size, 0);
    EXPECT_EQ(d->bandRepairFftSize, 4096);
    // Room for the widest band-filtered correction (twice the repair transform).
    EXPECT_GE(d->spectrumBuffers[1].capacity(), 8192u);
    EXPECT_EQ(d->lowPassFir.size(), 241u);
    EXPECT_NEAR(d->decimatorFir[160], 16.0 * 0.0625, 1e-3);

    // The six crossover rows share out every bin; bin 0 is band 0's alone.
    const std::int32_t bins = d->crossoverFftSize / 2 + 1;
    ASSERT_EQ(d->crossoverWeightsMain.size(), static_cast<std::size_t>(6 * bins));
    for (std::int32_t i = 0; i < bins; ++i) {
        double sum = 0.0;
        for (int m = 0; m < 6; ++m) {
            const double w = d->crossoverWeightsMain[static_cast<std::size_t>(m * bins + i)];
            sum += w;
            // A non-zero weight must lie inside its row's half-open bin range, so that a loop over
            // only that range misses no part of the spectrum.
            if (w != 0.0) {
                EXPECT_GE(i, d->crossoverFirstBin[m]);
                EXPECT_LT(i, d->crossoverEndBin[m]);
            }
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << i;
    }
    EXPECT_EQ(d->crossoverWeightsMain[0], 1.0);
    EXPECT_EQ(d->crossoverFirstBin[0], 0);
    EXPECT_EQ(d->crossoverEndBin[5], bins);
    EXPECT_EQ(d->crossoverWeightsRepairDouble.size(), static_cast<std::size_t>(6 * (4096 + 1)));

    // The fade reaches 0.3 octaves to either side of the crossover: for 1000 Hz it gives exactly 1
    // at about 812 Hz, a half at 1000 and exactly 0 at about 1231.
    EXPECT_EQ(crossoverWeight(1000.0 * std::pow(2.0, -0.3), 1000.0), 1.0);
    EXPECT_NEAR(crossoverWeight(1000.0, 1000.0), 0.5, 1e-15);
    EXPECT_EQ(crossoverWeight(1000.0 * std::pow(2.0, 0.3), 1000.0), 0.0);
    // 0 Hz has no finite distance in octaves, so it must read the same as 1 Hz instead of yielding
    // NaN or infinity.
    EXPECT_EQ(crossoverWeight(0.0, 1.0), crossoverWeight(1.0, 1.0));
}

TEST(DeClickSetup, MovingKeepsTheBuffers)
{
    DeClicker d;
    d.init(48000);
    const double* ring = d.rawRing.data();
    const float* normalized = d.detectionBands[2].normalizedRing.data();
    const std::int32_t planSize = d.fftPlans[13].size;
    // Moving a vector hands over its buffer, so the addresses noted before must reappear; a copy
    // would have new ones. d is not read again after this.
    DeClicker moved(std::move(d));
    EXPECT_EQ(moved.rawRing.data(), ring);
    EXPECT_EQ(moved.detectionBands[2].normalizedRing.data(), normalized);
    EXPECT_EQ(moved.fftPlans[13].size, planSize);
    EXPECT_EQ(moved.latency(), 13794);
    EXPECT_EQ(moved.backgroundHistory.capacity(), 600);
}

// Compares what init derives from the rate: lengths, filters, weights and ring sizes. Ring
// contents are left to the caller, because they depend on what has been fed since.
void expectSameSetUp(const DeClicker& a, const DeClicker& b)
{
    EXPECT_EQ(a.latency(), b.latency());
    EXPECT_EQ(a.historyLength, b.historyLength);
    EXPECT_EQ(a.levelBandCount, b.levelBandCount);
    for (int k = 0; k < 4; ++k) {
        const DetectionBand& x = a.detectionBands[k];
        const DetectionBand& y = b.detectionBands[k];
        EXPECT_EQ(x.decimation, y.decimation) << k;
        EXPECT_EQ(x.lpcOrder, y.lpcOrder) << k;
        EXPECT_EQ(x.windowLength, y.windowLength) << k;
        EXPECT_EQ(x.rmsLength, y.rmsLength) << k;
        EXPECT_EQ(x.joinGap, y.joinGap) << k;
        EXPECT_EQ(x.firHalfLength, y.firHalfLength) << k;
        EXPECT_EQ(x.decimationFir, y.decimationFir) << k;
        EXPECT_EQ(x.decimatedRing.size(), y.decimatedRing.size()) << k;
        EXPECT_EQ(x.normalizedRing.size(), y.normalizedRing.size()) << k;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a.levelBands[k].bandPassFir, b.levelBands[k].bandPassFir) << k;
        EXPECT_EQ(a.levelBands[k].levelDb.size(), b.levelBands[k].levelDb.size()) << k;
        EXPECT_EQ(a.levelBands[k].floor.size(), b.levelBands[k].floor.size()) << k;
    }
    EXPECT_EQ(a.crossoverWeightsMain, b.crossoverWeightsMain);
    EXPECT_EQ(a.crossoverWeightsRepair, b.crossoverWeightsRepair);
    EXPECT_EQ(a.lowPassFir, b.lowPassFir);
}

TEST(DeClickSetup, ReInitialisingEqualsAFreshSetUp)
{
    const std::vector<double> x = test::music(60000, 48000);
    const auto fresh = makeDeClicker(48000);
    const test::Streams expected = test::feed(*fresh, x);

    // The earlier set-ups cover the same rate, a higher one, a rate with two level bands instead
    // of three, and an inactive stage with no rings.
    for (double earlier : {48000.0, 192000.0, 32000.0, 8000.0}) {
        const auto d = makeDeClicker(earlier);
        test::feed(*d, test::music(30000, earlier, 1.0, 3));
        d->init(48000);
        expectSameSetUp(*d, *fresh);
        const test::Streams out = test::feed(*d, x);
        EXPECT_EQ(out.processed, expected.processed) << earlier;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(d->detectionBands[k].normalizedRing, fresh->detectionBands[k].normalizedRing) << earlier;
        // 60000 samples do not fill the 65536-position history, so old values left in slots that
        // the second run does not write would show up in this whole-ring comparison.
        EXPECT_EQ(d->levelRing, fresh->levelRing) << earlier;
    }
}

} // namespace
} // namespace ktr
