// DeClicker::process and reset: the delayed streams, the schedule that
// follows the sample count rather than the chunks, and the signal start.

#include "restoration/declick/declicker.h"
#include "tests/support/replaced_allocator.h"
#include "tests/restoration/declick/declick_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>

namespace ktr {
namespace {

using test::makeDeClicker;

// Music with a few sharp clicks, so that every analysis has something to see.
std::vector<double> clickyMusic(std::int64_t length, double rate)
{
    std::vector<double> x = test::music(length, rate);
    // Single-sample steps of 0.6 land on 7001, 16974, 26947 and so on; a signal of 7001 samples or
    // fewer gets none.
    for (std::int64_t k = 7001; k < length; k += 9973) x[static_cast<std::size_t>(k)] += 0.6;
    return x;
}

TEST(DeClickDriver, BothStreamsAreTheInputDelayedByTheLatency)
{
    const auto d = makeDeClicker(48000);
    ASSERT_EQ(d->latency(), 13794);
    // With DeClick off nothing is repaired, so the processed stream is the
    // input as well (repairs are tested through the decision).
    DeClickSettings off;
    off.on = false;
    d->setSettings(off);
    std::vector<double> x = clickyMusic(20000, 48000);
    // A known non-zero first sample pins the delay exactly: outputs up to 13793 must be zero and
    // 13794 must be 0.25, so a delay off by one sample fails in one of the two loops.
    x[0] = 0.25;
    const test::Streams out = test::feed(*d, x, 700);
    for (std::int32_t k = 0; k < 13794; ++k) {
        ASSERT_EQ(out.processed[static_cast<std::size_t>(k)], 0.0) << k;
        ASSERT_EQ(out.dry[static_cast<std::size_t>(k)], 0.0) << k;
    }
    for (std::size_t k = 13794; k < x.size(); ++k) {
        ASSERT_EQ(out.processed[k], x[k - 13794]) << k;
        ASSERT_EQ(out.dry[k], x[k - 13794]) << k;
    }

    // A chunk of nothing changes nothing.
    const std::int64_t written = d->written;
    const std::int64_t blockStart = d->blockStart;
    double sink = 1.0;
    d->process(x.data(), &sink, &sink, 0, nullptr);
    EXPECT_EQ(d->written, written);
    EXPECT_EQ(d->blockStart, blockStart);
    EXPECT_EQ(sink, 1.0);
}

TEST(DeClickDriver, ChunkingChangesNoBit)
{
    const std::vector<double> x = clickyMusic(72000, 48000);
    // The detection input differs from x in seed and gain, so an offset error in either input at a
    // chunk border can change the results.
    const std::vector<double> detection = test::music(72000, 48000, 1.5, 11);
    const auto reference = makeDeClicker(48000);
    const test::Streams expected = test::feed(*reference, x, [] { return 1024; }, &detection);
    // Guards against an empty comparison: the reference must have moved past its first block and
    // stored background values, or several of the equalities below would hold trivially.
    ASSERT_GT(reference->blockStart, 0);
    ASSERT_GT(reference->backgroundHistory.size(), 0);

    // The lambda holds seed by reference, so it continues one fixed pseudo-random sequence from
    // call to call, and each run of the test sees the same chunk sizes.
    std::uint32_t seed = 99;
    const std::function<std::int32_t()> chunkings[] = {
        [] { return 1; },
        [] { return 7; },
        [&seed] {
            // Unsigned arithmetic wraps at 2 to the 32nd and the shift keeps the top ten bits: 99
            // becomes 1178692198, which gives a first chunk of 281 samples. Chunks of 0 can occur
            // too; feed then calls process without advancing.
            seed = seed * 1664525u + 1013904223u;
            return static_cast<std::int32_t>(seed >> 22);  // 0 .. 1023
        },
    };
    for (const auto& chunking : chunkings) {
        const auto d = makeDeClicker(48000);
        const test::Streams out = test::feed(*d, x, chunking, &detection);
        // Vectors are compared for exact equality, since a sum that restarted at a chunk border
        // could differ in its last bits and still pass a tolerance.
        EXPECT_EQ(out.processed, expected.processed);
        EXPECT_EQ(out.dry, expected.dry);
        for (int b = 0; b < 4; ++b) {
            const DetectionBand& band = d->detectionBands[b];
            const DetectionBand& want = reference->detectionBands[b];
            EXPECT_EQ(band.normalizedEnd, want.normalizedEnd) << b;
            EXPECT_EQ(band.errorRing, want.errorRing) << b;
            EXPECT_EQ(band.rmsRing, want.rmsRing) << b;
            EXPECT_EQ(band.normalizedRing, want.normalizedRing) << b;
        }
        for (int k = 0; k < 3; ++k) EXPECT_EQ(d->levelBands[k].floor, reference->levelBands[k].floor) << k;
        EXPECT_EQ(d->combinedEnd, reference->combinedEnd);
        EXPECT_EQ(d->levelRing, reference->levelRing);
        EXPECT_EQ(d->levelBandRing, reference->levelBandRing);
        EXPECT_EQ(d->blockStart, reference->blockStart);
        ASSERT_EQ(d->backgroundHistory.size(), reference->backgroundHistory.size());
        for (std::int32_t i = 0; i < d->backgroundHistory.size(); ++i)
            EXPECT_EQ(d->backgroundHistory[i], reference->backgroundHistory[i]);
    }
}

TEST(DeClickDriver, TheFirstNonZeroSampleMarksTheSignalStart)
{
    const auto d = makeDeClicker(44100);
    std::vector<double> x(5000, 0.0);
    // Neither negative zero nor NaN may count as signal: after a feed that holds only these among
    // zeros, the start is still -1, meaning unset.
    x[1000] = -0.0;
    x[2000] = std::numeric_limits<double>::quiet_NaN();
    test::feed(*d, x, 512);
    EXPECT_EQ(d->firstSignalPosition, -1);
    x[3000] = 1e-30;
    x[4000] = 0.5;
    // The second feed continues the stream, so index 3000 is stream position 8000. A value as
    // small as 1e-30 is enough, and the later 0.5 at position 9000 must not move the mark.
    test::feed(*d, x, 512);
    EXPECT_EQ(d->firstSignalPosition, 5000 + 3000);
    d->reset();
    EXPECT_EQ(d->firstSignalPosition, -1);
    EXPECT_EQ(d->written, 0);
    EXPECT_EQ(d->lastRepairMark, DeClicker::kNoRepairMark);
    EXPECT_EQ(d->backgroundHistory.size(), 0);
    EXPECT_EQ(d->detectionBands[2].normalizedEnd, 0);
    EXPECT_EQ(d->levelBands[1].floorEnd, 0);
}

TEST(DeClickDriver, ClicksInDigitalSilenceAreRemoved)
{
    // A file's leading silence after a first sound, then clicks of several
    // shapes with nothing but zeros around them: each one comes out as
    // silence, whichever path (band-wise or low-frequency) repairs it.
    constexpr double kRate = 48000.0;
    const auto d = makeDeClicker(kRate);
    std::vector<double> x(static_cast<std::size_t>(2.2 * kRate), 0.0);
    for (std::size_t k = 0; k < 2000; ++k) x[k] = 0.05 * std::sin(0.05 * static_cast<double>(k));
    struct Click {
        const char* name;
        double at;       // seconds
        double peak;
        double hz;       // 0: the samples as they stand
        std::vector<double> samples;
    };
    const Click clicks[] = {
        {"decaying spike", 0.5, 0.5, 0.0, {1.0, 0.6, 0.2}},
        {"bipolar spike", 0.8, 0.4, 0.0, {1.0, -1.0, 0.5, -0.25}},
        {"3 kHz ring", 1.1, 0.3, 3000.0, {}},
        {"8 kHz ring", 1.4, 0.3, 8000.0, {}},
        {"12 kHz ring", 1.7, 0.3, 12000.0, {}},
    };
    for (const Click& c : clicks) {
        const auto at = static_cast<std::size_t>(c.at * kRate);
        if (c.hz == 0.0) {
            for (std::size_t i = 0; i < c.samples.size(); ++i) x[at + i] = c.peak * c.samples[i];
        } else {
            // 48 samples are 1 ms at 48 kHz; the envelope falls by a factor e every 10 samples, to
            // about 0.009 at the last one, so cutting the ring off there adds almost no step.
            for (std::size_t i = 0; i < 48; ++i)
                x[at + i] = c.peak * std::sin(2 * std::numbers::pi * c.hz * static_cast<double>(i) / kRate) *
                            std::exp(-static_cast<double>(i) / 10.0);
        }
    }
    // The output lags the input, so the latency's worth of zeros is appended to push all of x out:
    // 105600 + 13794 = 119394 samples.
    std::vector<double> padded = x;
    padded.resize(x.size() + static_cast<std::size_t>(d->latency()), 0.0);
    const test::Streams out = test::feed(*d, padded);
    for (const Click& c : clicks) {
        // The click at 0.5 s goes in at 24000 and would come out at 37794; 500 samples either side
        // cover its whole length and anything a repair might leave close around it.
        const auto at = static_cast<std::size_t>(c.at * kRate) + static_cast<std::size_t>(d->latency());
        double left = 0.0;
        for (std::size_t q = at - 500; q < at + 500; ++q) left = std::max(left, std::fabs(out.processed[q]));
        EXPECT_EQ(left, 0.0) << c.name;
    }
}

TEST(DeClickDriver, WithDeClickOffTheAnalysesStillRun)
{
    const auto d = makeDeClicker(48000);
    DeClickSettings off;
    off.on = false;
    d->setSettings(off);
    const std::vector<double> x = clickyMusic(40000, 48000);
    const test::Streams out = test::feed(*d, x, 1000);
    EXPECT_EQ(out.processed, out.dry);
    EXPECT_GT(d->blockStart, 0);
    EXPECT_GT(d->combinedEnd, 0);
}

TEST(DeClickDriver, ProcessingAllocatesNothing)
{
    for (double rate : {44100.0, 192000.0}) {
        const auto d = makeDeClicker(rate);
        const std::vector<double> x = clickyMusic(static_cast<std::int64_t>(rate), rate);
        // The output buffers exist before the count is taken, and process is called directly
        // because feed allocates its own streams.
        std::vector<double> processed(1024);
        std::vector<double> dry(1024);
        const long before = test::allocationCount();
        for (std::size_t at = 0; at + 1024 <= x.size(); at += 1024)
            d->process(x.data() + at, processed.data(), dry.data(), 1024, x.data() + at);
        EXPECT_EQ(test::allocationCount() - before, 0) << rate;
        EXPECT_GT(d->blockStart, 0) << rate;
    }
}

TEST(DeClickDriver, LeadingSilenceDoesNotChangeTheAnalyses)
{
    // The same music with and without 49152 leading zeros (a whole number of
    // hops, windows and decimated samples at 48 kHz) reads the same from
    // half a second into the music on.
    constexpr std::int64_t kShift = 49152;
    const std::vector<double> musicOnly = test::music(48000, 48000, 0.1);
    std::vector<double> delayed(static_cast<std::size_t>(kShift), 0.0);
    delayed.insert(delayed.end(), musicOnly.begin(), musicOnly.end());
    const auto plain = makeDeClicker(48000);
    const auto late = makeDeClicker(48000);
    test::feed(*plain, musicOnly, 1024);
    test::feed(*late, delayed, 1024);
    ASSERT_EQ(late->firstSignalPosition, kShift);

    for (int b = 0; b < 4; ++b) {
        const DetectionBand& x = plain->detectionBands[b];
        const DetectionBand& y = late->detectionBands[b];
        // The shift in a band's own samples is exact because 49152 divides by each decimation: by
        // 1, 2, 8 and 32 it gives 49152, 24576, 6144 and 1536.
        const std::int64_t shift = kShift / x.decimation;
        ASSERT_EQ(y.normalizedEnd, x.normalizedEnd + shift);
        for (std::int64_t i = 24000 / x.decimation; i < x.normalizedEnd; ++i)
            ASSERT_EQ(test::normalizedAt(x, i), test::normalizedAt(y, i + shift)) << b << " " << i;
    }
    ASSERT_EQ(late->combinedEnd, plain->combinedEnd + kShift);
    // Both rings are read through their masks: the late stream of 97152 samples has wrapped in its
    // 65536 slots, so position 24000 + 49152 = 73152 is found at 7616.
    for (std::int64_t i = 24000; i < plain->combinedEnd; ++i)
        ASSERT_EQ(plain->levelRing[static_cast<std::size_t>(i & plain->ringMask)],
                  late->levelRing[static_cast<std::size_t>((i + kShift) & late->ringMask)])
            << i;
    // Equal sizes mean the leading zeros put no entries of their own into the background history.
    ASSERT_EQ(plain->backgroundHistory.size(), late->backgroundHistory.size());
    for (std::int32_t i = 0; i < plain->backgroundHistory.size(); ++i)
        EXPECT_EQ(plain->backgroundHistory[i], late->backgroundHistory[i]);
}

} // namespace
} // namespace ktr
