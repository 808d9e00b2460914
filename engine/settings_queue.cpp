// Settings hand-over: the producer side (EngineHost::queueSettings) and the
// consumer step of both stage threads (ChannelEngine::applyDueSettings).
// Every record reaches each stage thread as a SettingsEntry stamped with the
// channel's input position; a thread applies it exactly when it reaches that
// position, cutting its chunk there, so a change lands on the same sample
// whatever the block sizes and the thread timing.

#include "engine/channel_engine.h"
#include "engine/engine_host.h"
#include "engine/worker_slot.h"

#include <mutex>

namespace ktr {

void EngineHost::queueSettings(const EngineSettings& s)
{
    latestSettings = s;
    if (workers.empty()) {
        applySettingsNow(s);
        return;
    }
    for (const auto& worker : workers) {
        const std::int64_t stamp = worker->inputWritten.load(std::memory_order_acquire);
        for (WorkerSlot* slot : {&worker->firstStage, &worker->secondStage}) {
            std::lock_guard<std::mutex> lock(slot->queueMutex);
            slot->queue.push_back(SettingsEntry{stamp, s});  // within the reserved room
        }
    }
}

std::int64_t ChannelEngine::applyDueSettings(WorkerSlot& slot, std::int64_t limit,
                                             ApplyFunction apply)
{
    std::lock_guard<std::mutex> lock(slot.queueMutex);
    auto& queue = slot.queue;
    std::size_t due = 0;
    while (due < queue.size() && queue[due].position <= slot.position) {
        (this->*apply)(queue[due].settings);
        slot.appliedLog.record(slot.position);
        ++due;
    }
    // Erasing from the front keeps the capacity.
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(due));
    if (!queue.empty() && queue.front().position < limit)
        limit = queue.front().position;
    return limit;
}

} // namespace ktr
