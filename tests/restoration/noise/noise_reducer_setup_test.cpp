// Noise reducer set-up: sizes and delays of both reducers per rate, inactive
// rates, the crossover, the low-pass mask and the smoothing window.

#include "restoration/noise/smoothing_window.h"
#include "tests/restoration/noise/reducer_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ktr {
namespace {

using test::makeReducer;

// Expected sizes of one reducer, filled by position: the member order must match the braces in the
// cases below, and since all are std::int32_t a swapped pair would still compile. d, e, f and h
// are compared with erodeDelay, closeDelay, lookAhead and historyLength; latency is a sum, not a
// field of the reducer.
struct Sizes {
    std::int32_t n, hop, bins, medianHalfWidth, floorFilterRadius, historyFrames, d, e, f, h, outputDelay,
        latency, ringSize, inputRingSize;
};

void expectSizes(const NoiseReducer& r, const Sizes& s, double rate)
{
    EXPECT_EQ(r.fftSize, s.n) << rate;
    EXPECT_EQ(r.hop, s.hop) << rate;
    EXPECT_EQ(r.bins, s.bins) << rate;
    EXPECT_EQ(r.medianHalfWidth, s.medianHalfWidth) << rate;
    EXPECT_EQ(r.floorFilterRadius, s.floorFilterRadius) << rate;
    EXPECT_EQ(r.historyFrames, s.historyFrames) << rate;
    EXPECT_EQ(r.erodeDelay, s.d) << rate;
    EXPECT_EQ(r.closeDelay, s.e) << rate;
    EXPECT_EQ(r.lookAhead, s.f) << rate;
    EXPECT_EQ(r.historyLength, s.h) << rate;
    EXPECT_EQ(r.outputDelay, s.outputDelay) << rate;
    // The transient extractor's delay comes on top of outputDelay. At 48 kHz it is 1856 samples
    // for both reducers: 17280 - 15424 for the main one, 12672 - 10816 for the secondary.
    EXPECT_EQ(r.outputDelay + r.transientExtractor.delay(), s.latency) << rate;
    EXPECT_EQ(r.ringSize, s.ringSize) << rate;
    EXPECT_EQ(r.inputRingSize, s.inputRingSize) << rate;
}

TEST(NoiseReducerSetup, SizesOfBothReducersFollowTheRate)
{
    const struct {
        double rate;
        Sizes main;
        Sizes secondary;  // ringSize 0: no secondary row to check
    } cases[] = {
        {44100,
         {4096, 1024, 2049, 18, 4, 64, 2, 1, 3, 16, 15424, 17152, 16384, 32768},
         {1024, 256, 513, 4, 1, 258, 8, 4, 12, 51, 10816, 12544, 16384, 16384}},
        {48000,
         {4096, 1024, 2049, 17, 4, 70, 2, 1, 3, 16, 15424, 17280, 16384, 32768},
         {1024, 256, 513, 4, 1, 281, 8, 4, 12, 51, 10816, 12672, 16384, 16384}},
        {96000, {8192, 2048, 4097, 17, 4, 70, 2, 1, 3, 16, 30784, 34432, 32768, 65536}, {}},
    };
    for (const auto& c : cases) {
        const auto r = makeReducer(c.rate, {});
        expectSizes(*r, c.main, c.rate);
        // The reducer as a whole reports the main row's latency, the longer of the two: 17280
        // against 12672 samples at 48 kHz.
        EXPECT_EQ(r->latency(), c.main.latency);
        ASSERT_NE(r->secondary, nullptr);
        EXPECT_TRUE(r->secondary->isSecondary);
        // Nesting ends after one level: a secondary has no secondary of its own.
        EXPECT_EQ(r->secondary->secondary, nullptr);
        EXPECT_NEAR(r->secondary->tuning.decisionSmoothing, 0.98985, 5e-6);
        EXPECT_GE(r->secondary->ringSize, r->ringSize);
        // The 96 kHz case gives {} for its secondary, which zeroes all its members, so ringSize 0
        // skips the comparison; the checks above still run at that rate.
        if (c.secondary.ringSize != 0)
            expectSizes(*r->secondary, c.secondary, c.rate);
    }
}

TEST(NoiseReducerSetup, OutsideItsRatesTheReducerPassesThroughWithoutDelay)
{
    for (double rate : {8000.0, 500000.0}) {
        NoiseReductionSettings s = test::reductionOn();
        // Gain and low-pass are set so that an unchanged output cannot come from neutral settings.
        s.noiseDb = -10.0f;
        s.lowpassHz = 2000.0f;
        const auto r = makeReducer(rate, s);
        EXPECT_EQ(r->latency(), 0) << rate;
        EXPECT_EQ(r->secondary, nullptr) << rate;
        EXPECT_FALSE(r->lowpassActive) << rate;
        const test::Signal x = test::whiteNoise(5000, -20.0, 3);
        // Compared exactly and without delayed(), since the latency is 0. The last chunk is a
        // short one: 5000 - 9 * 512 = 392 samples.
        EXPECT_EQ(test::renderReducer(*r, x, 512), x) << rate;
    }
}

TEST(NoiseReducerSetup, CrossoverWeightsOfBothReducersSumToOne)
{
    for (double rate : {44100.0, 48000.0}) {
        const auto r = makeReducer(rate, {});
        const NoiseReducer& s = *r->secondary;
        // With a main FFT four times as long, main bin 4 * i lies at the same frequency as
        // secondary bin i. The last pair is 2048 and 512, both at half the rate.
        ASSERT_EQ(r->fftSize, 4 * s.fftSize);
        for (std::int32_t i = 0; i < s.bins; ++i) {
            const double f = i * rate / s.fftSize;
            const double main = r->crossoverWeights[4 * i];
            const double high = s.crossoverWeights[i];
            EXPECT_NEAR(main + high, 1.0, 1e-15) << f;
            // The hand-over lies between 2000 / sqrt(2), about 1414 Hz, and 2000 Hz; outside it
            // one side must be exactly 0. At 48 kHz the secondary's bins are 46.875 Hz apart, so
            // bins 31 (1453 Hz) to 42 (1969 Hz) are held only to the sum.
            if (f >= 2000.0) {
                EXPECT_EQ(main, 0.0) << f;
            }
            if (f <= 2000.0 / std::sqrt(2.0)) {
                EXPECT_EQ(high, 0.0) << f;
            }
        }
    }
}

TEST(NoiseReducerSetup, TheLowPassMaskIsRebuiltOnlyWhenTheCutoffChanges)
{
    NoiseReductionSettings s;
    s.lowpassHz = 4000.0f;
    const auto r = makeReducer(48000, s);
    ASSERT_TRUE(r->lowpassActive);
    const double step = 48000.0 / r->fftSize;
    // The index is rounded towards the flat side of the slope: 4000 / 11.71875 = 341.3 gives bin
    // 341, just below the cutoff, and the + 1 further down gives bin 854, just above 10 kHz. The
    // middle is bin 597, about 4 Hz off 7000 Hz, hence the tolerance.
    EXPECT_EQ(r->lowpassMask[static_cast<std::size_t>(4000 / step)], 1.0);
    EXPECT_NEAR(r->lowpassMask[static_cast<std::size_t>(std::lround(7000 / step))], 0.5, 0.01);
    EXPECT_EQ(r->lowpassMask[static_cast<std::size_t>(10000 / step) + 1], 0.0);
    EXPECT_TRUE(r->secondary->lowpassActive);

    // A marked entry survives the same cutoff and is rebuilt by another one,
    // also when the cutoff comes back.
    r->lowpassMask[0] = 7.0;
    r->applySettings(s);
    EXPECT_EQ(r->lowpassMask[0], 7.0);
    NoiseReductionSettings other = s;
    other.lowpassHz = 5000.0f;
    r->applySettings(other);
    EXPECT_EQ(r->lowpassMask[0], 1.0);
    r->lowpassMask[0] = 7.0;
    r->applySettings(s);
    EXPECT_EQ(r->lowpassMask[0], 1.0);

    // Off keeps the mask's values but stops using it.
    other.lowpassHz = 0.0f;
    r->applySettings(other);
    EXPECT_FALSE(r->lowpassActive);
    // applySettings on the main reducer must reach the secondary too, or the treble would stay
    // filtered after switching off.
    EXPECT_FALSE(r->secondary->lowpassActive);

    // At 32 kHz a cutoff at or above half the rate is off; just below it is on.
    const struct {
        float cutoff;
        bool active;
    } cases[] = {{16000.0f, false}, {20000.0f, false}, {15000.0f, true}};
    for (const auto& c : cases) {
        NoiseReductionSettings at32 = s;
        at32.lowpassHz = c.cutoff;
        EXPECT_EQ(makeReducer(32000, at32)->lowpassActive, c.active) << c.cutoff;
    }
}

TEST(NoiseReducerSetup, SmoothingWindowsAreTrianglesIntoThePast)
{
    const NoiseReducerTuning tuning;
    const struct {
        double smoothing;
        std::int32_t frameUnit, lookAhead;
        // Neighbouring weights differ by 1 in each case. The two windows for a smoothing of 10
        // hold lookAhead + 1 weights: 3 + 1 = 4 and 12 + 1 = 13.
        std::vector<double> weights;  // from the oldest frame to frame u
    } cases[] = {
        {1.0, 1, 3, {0.4, 1.4}},
        {5.0, 1, 3, {1.0, 2.0, 3.0}},
        {10.0, 1, 3, {0.5, 1.5, 2.5, 3.5}},
        {10.0, 4, 12, {0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5}},
    };
    for (const auto& c : cases) {
        const SmoothingWindow w = smoothingWindow(c.smoothing, tuning, c.frameUnit, c.lookAhead);
        // No weight falls on a frame after u, so the last entry belongs to u itself.
        EXPECT_EQ(w.aheadFrames, 0);
        ASSERT_EQ(w.count(), static_cast<std::int32_t>(c.weights.size())) << c.smoothing;
        double total = 0.0;
        for (std::int32_t k = 0; k < w.count(); ++k) {
            EXPECT_NEAR(w.weights[k], c.weights[k], 1e-12) << c.smoothing << " " << k;
            total += c.weights[k];
        }
        // The weights are not normalised: the second case sums to 1 + 2 + 3 = 6, and a mean has to
        // be divided by weightSum.
        EXPECT_NEAR(w.weightSum, total, 1e-12);
    }
}

} // namespace
} // namespace ktr
