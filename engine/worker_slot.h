#pragma once
// WorkerSlot: one stage thread of a channel with its handshake.
//
// `mutex` and `cv` carry stop, pause, resume, the pause acknowledgement and
// wake-ups; `queueMutex` guards `queue` only. No code holds both. The stage
// takes its due entries out of `queue` into `dueEntries` under the queue lock
// and applies them after releasing it, so the audio thread never waits while
// a stage applies settings. The flags are
// atomics written by exchange so that the stage loops may read them between
// chunks without the lock. `position` (input samples this stage has finished
// since the last reset) belongs to the stage thread; the engine changes it only
// while the thread is parked or not running.
//
// Idle threads wait in waitForWork with a timed wait of kWorkerPollInterval and
// re-check their producer; nothing notifies them on the normal path. A slot
// must not be destroyed while its thread is joinable.

#include "engine/settings_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ktr {

// Most samples a stage processes between two looks at its queue and flags.
inline constexpr std::int32_t kWorkerChunk = 1024;
// Longest single wait of an idle stage before it re-checks its producer.
inline constexpr std::chrono::milliseconds kWorkerPollInterval{4};

struct WorkerSlot {
    // Each takes `mutex`, changes its flag by exchange, releases it and
    // notifies every waiter.
    void requestStop();
    void requestPause();
    void resume();
    // Returns once the thread has parked; a slot without a thread counts as
    // parked.
    void waitPaused();
    // Empty lock and unlock of `mutex`, then notify one waiter: a waiting
    // thread cannot miss the change that preceded the call.
    void wake();
    // The stage thread's wait: true when `producer` is beyond `position` (or a
    // pause ended), false when the thread must return. Parks here while
    // `pause` is set.
    bool waitForWork(const std::atomic<std::int64_t>& producer);

    std::thread thread;
    std::mutex mutex;
    std::mutex queueMutex;
    std::condition_variable cv;
    SettingsQueue queue;
    std::vector<SettingsEntry> dueEntries;  // the stage thread's, reserved like `queue`
    std::atomic<bool> stop{false};
    std::atomic<bool> pause{false};
    std::atomic<bool> paused{false};
    std::int64_t position = 0;
};

} // namespace ktr
