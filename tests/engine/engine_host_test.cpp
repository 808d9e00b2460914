/*
 * Takes the engine host through its life cycle: sizing, linking channels, starting and joining
 * threads, and recovering when a prepare or a stage fails. Where audio is rendered with bypass on,
 * testSignal feeds render and delayMismatch then requires the input back bit for bit after the
 * reported latency. The stage-fault test runs with processing on, so it compares with the render
 * of an undisturbed engine. Thread counts are checked against the host's own figure and, where the
 * system can supply one, against the whole process; a negative baseline skips the latter.
 */
#include "engine/engine_host.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

#include <mutex>
#include <system_error>

namespace ktr {
namespace {

using test::delayMismatch;
using test::processThreadCount;
using test::render;
using test::testSignal;

// In these cases the block is maxBlock but at least 4096, the ring latency is a quarter of a
// second (44100 / 4 = 11025), both ring sizes are powers of two, and each channel has two threads.
TEST(EngineSetup, SizesFollowTheRateAndTheBlock)
{
    const struct {
        double rate;
        std::int32_t channels, maxBlock;
        std::int32_t block, latency;
        std::int64_t ringSize, inputRingSize;
        std::int32_t threads;
    } cases[] = {
        {44100, 2, 512, 4096, 11025, 32768, 65536, 4},
        {48000, 2, 512, 4096, 12000, 32768, 65536, 4},
        {96000, 1, 4096, 4096, 24000, 32768, 131072, 2},
        {44100, 3, 8192, 8192, 11025, 32768, 65536, 6},
        {44100, 0, 0, 4096, 11025, 32768, 65536, 2},  // fewer than one channel counts as one
    };
    for (const auto& c : cases) {
        EngineHost engine;
        engine.prepare(c.rate, c.channels, c.maxBlock, test::bypassSettings());
        EXPECT_EQ(engine.blockSize, c.block) << c.rate;
        EXPECT_EQ(engine.ringLatency, c.latency) << c.rate;
        EXPECT_EQ(engine.ringSize, c.ringSize) << c.rate;
        EXPECT_EQ(engine.inputRingSize, c.inputRingSize) << c.rate;
        // What the rings must hold: the ring latency and a block in flight,
        // and in the input ring the processing delay behind it as well.
        EXPECT_GE(engine.ringSize, engine.ringLatency + c.block) << c.rate;
        // At 96000 Hz the ring latency and the channel delay add up to 99322 samples; with a block
        // of 4096 that is 103418, which fits in 131072 but would not fit in 65536.
        EXPECT_GE(engine.inputRingSize, engine.ringLatency + c.block + engine.channelDelay()) << c.rate;
        EXPECT_EQ(engine.threadCount(), c.threads) << c.rate;
        EXPECT_EQ(engine.latencySamples(), c.latency + engine.channelDelay());
        for (const auto& worker : engine.workers) {
            EXPECT_EQ(static_cast<std::int64_t>(worker->inputRing.size()), c.inputRingSize);
            EXPECT_EQ(static_cast<std::int64_t>(worker->outputRing.size()), c.ringSize);
            // Before any audio arrives, the output already counts one ring latency as available.
            // That is the head start the workers have on the host.
            EXPECT_EQ(worker->outputAvailable.load(), c.latency);
        }
    }
}

// Partner links are raw pointers into engine.channels, so they hold only for the current vector
// and have to be made anew by each prepare.
TEST(EngineSetup, OnlyExactlyTwoChannelsArePartners)
{
    EngineHost engine;
    // An engine that was never prepared reports no latency and has no channels.
    EXPECT_EQ(engine.latencySamples(), 0);
    EXPECT_FALSE(engine.hasChannels());

    engine.prepare(44100, 2, 512, test::bypassSettings());
    ASSERT_EQ(engine.channels.size(), 2u);
    EXPECT_EQ(engine.channels[0].deClicker.partner, &engine.channels[1]);
    EXPECT_EQ(engine.channels[1].deClicker.partner, &engine.channels[0]);
    // Each reads the other's raw input history.
    for (int i = 0; i < 2; ++i) {
        const PartnerInput& link = engine.channels[static_cast<std::size_t>(i)].deClicker.partnerInput;
        const ChannelEngine& other = engine.channels[static_cast<std::size_t>(1 - i)];
        // The link holds the address of the other channel's sample vector and of its write
        // counter, not a copy, so a reader sees how far that history has got.
        EXPECT_EQ(link.samples, &other.inputHistory.data);
        EXPECT_EQ(link.written, &other.inputHistory.written);
    }

    // The same engine goes on from two channels, so this also shows that links left from the
    // stereo setup are cleared, not merely never made.
    for (std::int32_t count : {1, 3, 8}) {
        engine.prepare(44100, count, 512, test::bypassSettings());
        EXPECT_EQ(engine.threadCount(), 2 * count);
        for (const ChannelEngine& channel : engine.channels) {
            EXPECT_EQ(channel.deClicker.partner, nullptr) << count;
            EXPECT_EQ(channel.deClicker.partnerInput.samples, nullptr) << count;
        }
    }
}

TEST(EngineSetup, PrepareAndReleaseCyclesLeaveNoThreadBehind)
{
    // Taken before the engine exists, so the test's own thread and any others already running are
    // part of it.
    const int baseline = processThreadCount();
    {
        EngineHost engine;
        for (int cycle = 0; cycle < 12; ++cycle) {
            // Runs through 1, 2, 3 and 4 channels while the rate alternates, so each prepare
            // differs from the one before.
            const std::int32_t channels = 1 + cycle % 4;
            engine.prepare(cycle % 2 ? 48000.0 : 44100.0, channels, 256, test::bypassSettings());
            EXPECT_EQ(engine.threadCount(), 2 * channels);
            if (baseline >= 0) {
                EXPECT_EQ(test::settledThreadCount(baseline + 2 * channels), baseline + 2 * channels);
            }
            const auto input = testSignal(channels, 2 * engine.ringLatency + 300);
            EXPECT_EQ(delayMismatch(input, render(engine, input, 512), engine.latencySamples()), "");
            // Only cycles 0, 3, 6 and 9 release. After the others, prepare meets a running engine
            // and must join its old threads itself. Cycle 11 does not release either, which leaves
            // the last set to the destructor.
            if (cycle % 3 == 0) {
                engine.release();
                EXPECT_EQ(engine.threadCount(), 0);
                EXPECT_EQ(engine.latencySamples(), 0);
            }
        }
    }  // the destructor joins the last set of threads
    if (baseline >= 0) {
        EXPECT_EQ(test::settledThreadCount(baseline), baseline);
    }
}

TEST(EngineSetup, AFailedPrepareLeavesAPassThroughEngine)
{
    const int baseline = processThreadCount();
    // Two channels need four threads, so each budget falls short: before the first thread, within
    // the first channel, and at the very last thread.
    for (std::int32_t budget : {0, 1, 3}) {
        EngineHost engine;
        engine.prepare(44100, 2, 512, test::bypassSettings());  // a working engine before
        EngineTestSeam seam;
        seam.threadStartBudget = budget;
        engine.testSeam = &seam;
        EXPECT_THROW(engine.prepare(48000, 2, 512, test::bypassSettings()), std::system_error) << budget;
        EXPECT_FALSE(engine.hasChannels());
        EXPECT_TRUE(engine.workers.empty());
        EXPECT_EQ(engine.latencySamples(), 0);
        // Neither the threads of the earlier 44100 Hz setup nor those started before the failure
        // may remain.
        if (baseline >= 0) {
            EXPECT_EQ(test::settledThreadCount(baseline), baseline) << budget;
        }

        // Audio passes through untouched, at once, and a reset waits for nobody.
        const auto input = testSignal(2, 1000);
        engine.reset();
        EXPECT_EQ(delayMismatch(input, render(engine, input, 256), 0), "");

        // A negative budget lifts the limit. The same engine must then prepare normally, so the
        // failure left nothing behind that blocks a retry.
        seam.threadStartBudget = -1;
        engine.prepare(48000, 2, 512, test::bypassSettings());
        // Longer than the latency by 1000 samples, so real audio is compared and not just the
        // leading zeros.
        const auto longer = testSignal(2, engine.latencySamples() + 1000);
        EXPECT_EQ(delayMismatch(longer, render(engine, longer, 256), engine.latencySamples()), "");
    }
}

// A stage that throws ends neither the process nor the audio: its channel
// passes the input through at the same latency, the other channel goes on.
TEST(EngineStages, AStageThatThrowsLeavesItsChannelPassingAudioThrough)
{
    const std::int64_t faultAt = 6000;
    EngineHost plain;
    plain.prepare(48000, 2, 512, EngineSettings{});  // DeRumble on: processed differs from the input
    const std::int64_t latency = plain.latencySamples();
    const auto input = testSignal(2, faultAt + latency + 8000);
    const auto reference = render(plain, input, 256);

    for (std::int32_t stage : {0, 1}) {
        EngineHost engine;
        EngineTestSeam seam;
        // Channel 0, the stage under test, and the sample position at which it throws.
        seam.failStageAt = {0, stage, faultAt};
        // Set before prepare, which starts the workers, so the fault is in place from their first
        // chunk.
        engine.testSeam = &seam;
        engine.prepare(48000, 2, 512, EngineSettings{});
        const auto output = render(engine, input, 256);
        EXPECT_EQ(engine.latencySamples(), latency);
        EXPECT_EQ(output[1], reference[1]) << stage;
        // Unchanged before the fault; the input itself from the chunk after it on.
        for (std::int64_t k = 0; k < faultAt + engine.ringLatency; ++k)
            ASSERT_EQ(output[0][k], reference[0][k]) << stage << " " << k;
        // A stage's sample reaches the host one ring latency later, so the fault at 6000 shows
        // from 6000 + 12000 = 18000 on. The chunk in which it happens is left out of both
        // comparisons.
        const std::int64_t through = faultAt + kWorkerChunk + engine.ringLatency;
        for (std::int64_t k = through; k < static_cast<std::int64_t>(output[0].size()); ++k)
            ASSERT_EQ(output[0][k], k < latency ? 0.0f : input[0][k - latency]) << stage << " " << k;
        EXPECT_TRUE(engine.workers[0]->hasFailed());
        // A reset waits for both threads of the failed channel as for any other.
        engine.reset();
        // The seam is declared after the engine and so is destroyed first; the engine must not
        // keep pointing at it.
        engine.testSeam = nullptr;
    }
}

} // namespace
} // namespace ktr
