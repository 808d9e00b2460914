// Settings hand-over: the producer side (EngineHost::queueSettings) and the
// consumer step of both stage threads (ChannelEngine::applyDueSettings).
// Every record reaches each stage thread as a SettingsEntry stamped with the
// channel's input position; a thread applies it exactly when its own stream
// reaches the sample that carries that input position, cutting its chunk
// there, so a change lands on the same sample whatever the block sizes and
// the thread timing.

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
            slot->queue.push(stamp, s);
        }
    }
}

std::int64_t ChannelEngine::applyDueSettings(WorkerSlot& slot, std::int64_t limit,
                                             std::int32_t stampDelay, ApplyFunction apply,
                                             AppliedPositions* log)
{
    {
        std::lock_guard<std::mutex> lock(slot.queueMutex);
        slot.queue.takeDue(slot.position - stampDelay, slot.dueEntries);
        if (!slot.queue.empty() && slot.queue.front().position + stampDelay < limit)
            limit = slot.queue.front().position + stampDelay;
    }
    // Outside the lock: applying may be expensive, and the audio thread
    // queues into the same queue.
    for (const SettingsEntry& entry : slot.dueEntries) {
        (this->*apply)(entry.settings);
        if (log != nullptr)
            log->record(slot.position);
    }
    return limit;
}

} // namespace ktr
