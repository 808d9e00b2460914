/*
 * Runs the handshake between a stage thread and its controllers. Flags change under the mutex that
 * waiters hold while checking them, so no request is lost between the check and the sleep.
 * waitForWork answers a pause by setting paused, which waitPaused waits for, and stop wins over
 * pause.
 */
#include "engine/worker_slot.h"

namespace ktr {

void WorkerSlot::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop.exchange(true);
    }
    cv.notify_all();
}

void WorkerSlot::requestPause()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        pause.exchange(true);
    }
    cv.notify_all();
}

void WorkerSlot::resume()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        pause.exchange(false);
    }
    cv.notify_all();
}

void WorkerSlot::waitPaused()
{
    std::unique_lock<std::mutex> lock(mutex);
    const std::thread::id none;
    // A thread never started or already joined has the empty id and could not acknowledge.
    cv.wait(lock, [&] { return paused.load() || thread.get_id() == none; });
}

void WorkerSlot::wake()
{
    { std::lock_guard<std::mutex> lock(mutex); }
    cv.notify_one();
}

bool WorkerSlot::waitForWork(const std::atomic<std::int64_t>& producer)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        while (!stop.load() && !pause.load() &&
               position >= producer.load(std::memory_order_acquire))
            cv.wait_until(lock, std::chrono::steady_clock::now() + kWorkerPollInterval);
        if (stop.load())
            return false;
        if (!pause.load())
            return true;

        // Park between chunks until resumed or stopped.
        paused.exchange(true);
        cv.notify_all();
        cv.wait(lock, [&] { return stop.load() || !pause.load(); });
        // Cleared under the mutex after waking; if a new pause arrives before the thread wakes, it
        // stays parked and paused stays true.
        paused.exchange(false);
        if (stop.load())
            return false;
    }
}

} // namespace ktr
