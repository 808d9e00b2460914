#include "engine/engine_host.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

#include <vector>

namespace ktr {
namespace {

using test::Channels;
using test::markedSettings;
using test::render;
using test::SettingsChange;
using test::testSignal;

std::vector<std::int64_t> appliedPositions(const WorkerSlot& slot)
{
    std::vector<std::int64_t> positions;
    const std::int32_t n = std::min(slot.appliedLog.size(), AppliedSettingsLog::kCapacity);
    for (std::int32_t i = 0; i < n; ++i)
        positions.push_back(slot.appliedLog.at(i));
    return positions;
}

// Changes inside what would otherwise be one chunk, on adjacent samples, on a
// chunk boundary and beyond the ring latency.
const std::vector<std::int64_t> kChangePositions = {1, 1500, 1501, 2048, 4097, 9000, 12345, 20000};

std::vector<SettingsChange> changesAt(const std::vector<std::int64_t>& positions)
{
    std::vector<SettingsChange> changes;
    for (std::size_t i = 0; i < positions.size(); ++i)
        changes.push_back({positions[i], markedSettings(static_cast<int>(i) + 1)});
    return changes;
}

TEST(SettingsQueue, EachChangeTakesEffectExactlyAtItsPositionOnBothStages)
{
    const Channels input = testSignal(2, 36000);  // every change reaches the output
    Channels reference;
    for (std::int64_t block : {1, 37, 64, 1000, 4096, 6000}) {
        EngineHost engine;
        engine.prepare(48000, 2, 4096, EngineSettings{});
        const Channels output = render(engine, input, block, changesAt(kChangePositions));

        engine.pauseWorkers();  // parked: the channels' copies may be read
        for (const auto& worker : engine.workers) {
            EXPECT_EQ(appliedPositions(worker->firstStage), kChangePositions) << "block " << block;
            EXPECT_EQ(appliedPositions(worker->secondStage), kChangePositions) << "block " << block;
        }
        const EngineSettings last = markedSettings(static_cast<int>(kChangePositions.size()));
        for (const ChannelEngine& channel : engine.channels) {
            EXPECT_EQ(channel.settings, last);
            EXPECT_EQ(channel.deClicker.settings, last.deClick);
        }
        engine.resumeWorkers();

        if (reference.empty())
            reference = output;
        EXPECT_EQ(output, reference) << "block " << block;
    }
}

TEST(SettingsQueue, ChangesQueuedForTheSameBlockApplyInOrderSoTheLaterWins)
{
    EngineHost engine;
    engine.prepare(44100, 1, 512, EngineSettings{});
    const Channels input = testSignal(1, 17000);
    const std::vector<SettingsChange> changes = {
        {640, markedSettings(1)}, {640, markedSettings(2)}, {5000, markedSettings(3)},
        {5000, markedSettings(4)}};
    render(engine, input, 64, changes);
    engine.pauseWorkers();
    const auto& worker = *engine.workers[0];
    const std::vector<std::int64_t> expected = {640, 640, 5000, 5000};
    EXPECT_EQ(appliedPositions(worker.firstStage), expected);
    EXPECT_EQ(appliedPositions(worker.secondStage), expected);
    EXPECT_EQ(engine.channels[0].settings, markedSettings(4));
    EXPECT_EQ(engine.channels[0].deClicker.settings, markedSettings(4).deClick);
    engine.resumeWorkers();
}

TEST(SettingsQueue, WithoutWorkersARecordAppliesAtOnceAndTheFirstSetUpKeepsIt)
{
    EngineHost engine;
    engine.queueSettings(markedSettings(5));
    EXPECT_EQ(engine.latestSettings, markedSettings(5));
    EXPECT_EQ(engine.appliedSettings, markedSettings(5));
    engine.setup(44100, 2, 4096);
    engine.pauseWorkers();
    for (const ChannelEngine& channel : engine.channels)
        EXPECT_EQ(channel.settings, markedSettings(5));
    engine.resumeWorkers();
}

TEST(SettingsQueue, AResetDropsPendingEntriesAndAppliesTheNewestRecord)
{
    EngineHost engine;
    engine.prepare(44100, 2, 512, EngineSettings{});
    engine.queueSettings(markedSettings(1));  // pending: no input reaches position 0 yet
    engine.queueSettings(markedSettings(2));
    engine.reset();
    for (const auto& worker : engine.workers) {
        std::lock_guard<std::mutex> lock(worker->firstStage.queueMutex);
        EXPECT_TRUE(worker->firstStage.queue.empty());
    }
    render(engine, testSignal(2, 3000), 256);
    engine.pauseWorkers();
    for (const auto& worker : engine.workers) {
        EXPECT_EQ(worker->firstStage.appliedLog.size(), 0);
        EXPECT_EQ(worker->secondStage.appliedLog.size(), 0);
    }
    for (const ChannelEngine& channel : engine.channels)
        EXPECT_EQ(channel.settings, markedSettings(2));
    engine.resumeWorkers();
}

} // namespace
} // namespace ktr
