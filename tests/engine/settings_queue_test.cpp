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

std::vector<std::int64_t> shifted(std::vector<std::int64_t> positions, std::int64_t by)
{
    for (std::int64_t& p : positions)
        p += by;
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

TEST(SettingsQueue, EachChangeTakesEffectExactlyWhereEachStageMeetsItsInputSample)
{
    Channels reference;
    for (std::int64_t block : {1, 37, 64, 1000, 4096, 6000}) {
        EngineHost engine;
        EngineTestSeam seam;
        engine.testSeam = &seam;
        engine.prepare(48000, 2, 4096, EngineSettings{});
        // Every change reaches the output, whatever the stages' delays.
        const Channels input = testSignal(2, kChangePositions.back() + engine.latencySamples() + 2000);
        const Channels output = render(engine, input, block, changesAt(kChangePositions));

        engine.pauseWorkers();  // parked: the channels' copies may be read
        const std::int64_t firstDelay = engine.channels[0].firstStageDelay();
        ASSERT_GT(firstDelay, 0);  // so that a second stage counting from the stamp fails
        for (std::size_t c = 0; c < engine.workers.size(); ++c) {
            EXPECT_EQ(seam.applied[c][0].list(), kChangePositions) << "block " << block;
            EXPECT_EQ(seam.applied[c][1].list(), shifted(kChangePositions, firstDelay)) << "block " << block;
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
    EngineTestSeam seam;
    engine.testSeam = &seam;
    engine.prepare(44100, 1, 512, EngineSettings{});
    const Channels input = testSignal(1, 5000 + engine.latencySamples() + 2000);
    const std::vector<SettingsChange> changes = {
        {640, markedSettings(1)}, {640, markedSettings(2)}, {5000, markedSettings(3)},
        {5000, markedSettings(4)}};
    render(engine, input, 64, changes);
    engine.pauseWorkers();
    const std::vector<std::int64_t> expected = {640, 640, 5000, 5000};
    EXPECT_EQ(seam.applied[0][0].list(), expected);
    EXPECT_EQ(seam.applied[0][1].list(), shifted(expected, engine.channels[0].firstStageDelay()));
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
    EngineTestSeam seam;
    engine.testSeam = &seam;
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
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(seam.applied[c][0].size(), 0);
        EXPECT_EQ(seam.applied[c][1].size(), 0);
    }
    for (const ChannelEngine& channel : engine.channels)
        EXPECT_EQ(channel.settings, markedSettings(2));
    engine.resumeWorkers();
}

TEST(SettingsQueue, ARecordEqualToTheLastQueuedIsNotQueuedAgain)
{
    EngineHost engine;
    engine.prepare(44100, 1, 512, EngineSettings{});
    engine.pauseWorkers();  // nothing is taken out meanwhile
    const EngineSettings records[] = {EngineSettings{}, markedSettings(1), markedSettings(1),
                                      markedSettings(1), markedSettings(2), markedSettings(1)};
    for (const EngineSettings& s : records)
        engine.queueSettings(s);
    const WorkerSlot& slot = engine.workers[0]->secondStage;
    // The defaults were the last record queued by prepare.
    ASSERT_EQ(slot.queue.size(), 3);
    EXPECT_EQ(slot.queue.at(0).settings, markedSettings(1));
    EXPECT_EQ(slot.queue.at(1).settings, markedSettings(2));
    EXPECT_EQ(slot.queue.at(2).settings, markedSettings(1));
    engine.resumeWorkers();
}

TEST(SettingsQueue, AFullQueueHandsTheNewestRecordToItsNewestEntry)
{
    SettingsQueue queue;
    queue.reserve(3);
    for (int mark = 1; mark <= 6; ++mark)
        queue.push(100 * mark, markedSettings(mark));
    ASSERT_EQ(queue.size(), 3);
    EXPECT_EQ(queue.at(0).position, 100);
    EXPECT_EQ(queue.at(1).position, 200);
    EXPECT_EQ(queue.at(2).position, 300);
    EXPECT_EQ(queue.at(2).settings, markedSettings(6));

    // Taking entries frees room in order; the ring wraps.
    std::vector<SettingsEntry> due;
    due.reserve(3);
    EXPECT_EQ(queue.takeDue(250, due), 2);
    EXPECT_EQ(due[1].settings, markedSettings(2));
    queue.push(700, markedSettings(7));
    queue.push(800, markedSettings(8));
    queue.push(900, markedSettings(9));
    ASSERT_EQ(queue.size(), 3);
    EXPECT_EQ(queue.at(1).position, 700);
    EXPECT_EQ(queue.at(2).position, 800);
    EXPECT_EQ(queue.at(2).settings, markedSettings(9));
    EXPECT_EQ(queue.takeDue(10000, due), 3);
    EXPECT_TRUE(queue.empty());
}

// A new record in every block of 8 samples at 192 kHz is more than the room
// of the queues holds: entries then share positions, but nothing waits or
// allocates and the newest record always arrives at both stages.
TEST(SettingsQueue, UnderTheHeaviestAutomationTheNewestRecordArrives)
{
    EngineHost engine;
    engine.prepare(192000, 2, 8, EngineSettings{});
    // A new record every 8 samples for longer than the ring latency fills
    // the room; the output read after it proves that the second stage has
    // passed the last stamp plus the first stage's delay.
    const std::int64_t changing = engine.ringLatency + 8000;
    std::vector<SettingsChange> changes;
    for (std::int64_t at = 0; at < changing; at += 8)
        changes.push_back({at, markedSettings(static_cast<int>(at / 8) % 5 + 1)});
    const EngineSettings last = changes.back().settings;
    const std::int64_t length = changing + engine.channels[0].firstStageDelay() + engine.ringLatency + 1000;
    render(engine, testSignal(2, length), 8, changes);
    engine.pauseWorkers();
    for (const ChannelEngine& channel : engine.channels) {
        EXPECT_EQ(channel.settings, last);
        EXPECT_EQ(channel.deClicker.settings, last.deClick);
    }
    engine.resumeWorkers();
}

} // namespace
} // namespace ktr
