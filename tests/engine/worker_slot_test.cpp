#include "engine/worker_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ktr {
namespace {

// A stage loop reduced to its handshake: counts the passes that found work.
struct SlotThread {
    WorkerSlot slot;
    std::atomic<std::int64_t> producer{0};
    std::atomic<int> passes{0};

    void start()
    {
        slot.thread = std::thread([this] {
            while (slot.waitForWork(producer)) {
                slot.position = producer.load(std::memory_order_acquire);
                passes.fetch_add(1);
            }
        });
    }
    void waitForPasses(int n)
    {
        while (passes.load() < n)
            std::this_thread::yield();
    }
};

TEST(WorkerSlot, WorksOnNewInputParksOnPauseAndReturnsOnStop)
{
    SlotThread t;
    t.start();
    t.producer.store(100, std::memory_order_release);  // found by the poll, nobody notifies
    t.waitForPasses(1);

    t.slot.requestPause();
    t.slot.waitPaused();
    EXPECT_TRUE(t.slot.paused.load());
    EXPECT_EQ(t.slot.position, 100);  // parked: safe to read and reset
    t.slot.position = 0;
    t.slot.resume();
    t.waitForPasses(2);  // position 0 < producer 100: works again from the reset position

    t.slot.requestStop();
    t.slot.thread.join();
    EXPECT_FALSE(t.slot.paused.load());
    EXPECT_EQ(t.slot.position, 100);
}

TEST(WorkerSlot, StopEndsAParkedThreadAndASlotWithoutThreadCountsAsParked)
{
    SlotThread t;
    t.start();
    t.slot.requestPause();
    t.slot.waitPaused();
    t.slot.requestStop();
    t.slot.thread.join();
    EXPECT_EQ(t.passes.load(), 0);

    WorkerSlot idle;
    idle.requestPause();
    idle.waitPaused();  // returns: no thread to wait for
}

} // namespace
} // namespace ktr
