#include "engine/engine_host.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace ktr {
namespace {

using test::markedSettings;
using test::testSignal;

// The processor's discipline: one mutex around every queueSettings and every
// reset that can run while audio runs; the workers never take it.
TEST(EngineConcurrency, SettingsRestoredWhileAudioRunsAndTheTransportJumps)
{
    EngineHost engine;
    engine.prepare(44100, 2, 256, EngineSettings{});
    std::mutex stateMutex;
    std::atomic<bool> audioDone{false};

    std::thread mainThread([&] {
        for (int k = 0; !audioDone.load(); ++k) {
            {
                std::lock_guard<std::mutex> lock(stateMutex);
                engine.queueSettings(markedSettings(k % 7));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    auto block = testSignal(2, 256);
    float* channels[2] = {block[0].data(), block[1].data()};
    for (int b = 0; b < 400; ++b) {
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            engine.queueSettings(markedSettings(100 + b % 3));
            if (b % 97 == 50)
                engine.reset();  // transport jump
        }
        engine.processBlock(channels, 2, 256);
    }
    audioDone.store(true);
    mainThread.join();

    // After a reset every channel holds the record queued last, whoever queued it.
    engine.reset();
    engine.pauseWorkers();
    for (const ChannelEngine& channel : engine.channels) {
        EXPECT_EQ(channel.settings, engine.latestSettings);
        EXPECT_EQ(channel.deClicker.settings, engine.latestSettings.deClick);
    }
    engine.resumeWorkers();
}

TEST(EngineConcurrency, PauseWaitsForTheChunkInProgressAndResumesWhereItStopped)
{
    EngineHost engine;
    engine.prepare(48000, 2, 4096, EngineSettings{});
    auto input = testSignal(2, 4096);
    float* channels[2] = {input[0].data(), input[1].data()};
    engine.processBlock(channels, 2, 4096);  // within the latency: returns at once

    engine.pauseWorkers();
    std::int64_t done[2];
    for (std::size_t i = 0; i < 2; ++i) {
        const ChannelWorker& worker = *engine.workers[i];
        EXPECT_TRUE(worker.firstStage.paused.load());
        EXPECT_TRUE(worker.secondStage.paused.load());
        done[i] = worker.secondStage.position;
        EXPECT_LE(done[i], worker.firstStage.position);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // parked: nothing moves
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(engine.workers[i]->secondStage.position, done[i]);
    engine.resumeWorkers();

    // Everything given comes through once resumed.
    for (int b = 0; b < 4; ++b)
        engine.processBlock(channels, 2, 4096);
    for (const auto& worker : engine.workers)
        EXPECT_GE(worker->outputAvailable.load(), 5 * 4096);
}

} // namespace
} // namespace ktr
