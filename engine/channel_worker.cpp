/*
 * Gives a channel's rings, chunk buffers and settings queues their full size up front, and lowers
 * its failure position atomically.
 */
#include "engine/channel_worker.h"

namespace ktr {

void ChannelWorker::allocate(std::int64_t inputRingSize, std::int64_t ringSize, std::int32_t queueCapacity)
{
    const auto size = static_cast<std::size_t>(ringSize);
    const auto chunk = static_cast<std::size_t>(kWorkerChunk);
    // assign also overwrites old contents, so a repeated call starts from silence again.
    inputRing.assign(static_cast<std::size_t>(inputRingSize), 0.0f);
    outputRing.assign(size, 0.0f);
    processedRing.assign(size, 0.0);
    dryRing.assign(size, 0.0);
    firstStageInput.assign(chunk, 0.0f);
    processedChunk.assign(chunk, 0.0);
    dryChunk.assign(chunk, 0.0);
    secondStageProcessed.assign(chunk, 0.0);
    secondStageDry.assign(chunk, 0.0);
    secondStageOutput.assign(chunk, 0.0f);
    for (WorkerSlot* slot : {&firstStage, &secondStage}) {
        slot->queue.reserve(queueCapacity);
        // Takes its size from the queue's own capacity, so the queue must be reserved first.
        slot->dueEntries.reserve(static_cast<std::size_t>(slot->queue.capacity()));
    }
}

void ChannelWorker::failFrom(std::int64_t position)
{
    std::int64_t current = failedFrom.load();
    // A failed exchange reloads current, so the loop retries only while position is still earlier:
    // with 500 stored, 800 changes nothing and 300 replaces it.
    while (position < current && !failedFrom.compare_exchange_weak(current, position)) {
    }
}

} // namespace ktr
