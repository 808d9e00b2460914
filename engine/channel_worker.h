#pragma once
// ChannelWorker: one channel's rings, position counters and two stage threads.
//
// Audio crosses three threads per channel. The audio thread appends to
// `inputRing` and publishes `inputWritten`; the first stage reads it and writes
// `processedRing` and `dryRing` at the same positions, then publishes
// `firstStageDone`; the second stage reads those and writes `outputRing`
// `EngineHost::ringLatency` positions later, then publishes `outputAvailable`;
// the audio thread reads `outputRing` at `outputRead`. Each ring has one writer
// and one reader; writers store samples first and the counter after them
// (release), readers load the counter (acquire) before the samples. Resets
// write the counters by exchange while both threads are parked.
//
// allocate sizes every ring and chunk buffer and the room of both settings
// queues, so nothing allocates once the threads run. `failedFrom` is the
// stream position of the first chunk at which a stage of this channel threw:
// from there on the second stage passes the input through at the same
// latency. The object never moves (the engine holds it
// through an owning pointer) and is destroyed only after its threads were
// joined.

#include "engine/worker_slot.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

namespace ktr {

struct ChannelWorker {
    // inputRingSize zeros in the input ring, ringSize in every other ring,
    // kWorkerChunk in every chunk buffer, room for queueCapacity entries in
    // each settings queue.
    void allocate(std::int64_t inputRingSize, std::int64_t ringSize, std::int32_t queueCapacity);

    std::vector<float> inputRing;
    std::vector<float> outputRing;
    std::vector<float> firstStageInput;
    std::vector<double> processedRing;
    std::vector<double> dryRing;
    std::vector<double> processedChunk;
    std::vector<double> dryChunk;
    // The second stage's chunk buffers.
    std::vector<double> secondStageProcessed;
    std::vector<double> secondStageDry;
    std::vector<float> secondStageOutput;

    std::atomic<std::int64_t> inputWritten{0};
    std::atomic<std::int64_t> firstStageDone{0};
    std::atomic<std::int64_t> outputAvailable{0};
    std::int64_t outputRead = 0;
    std::atomic<bool> urgent{false};
    std::atomic<std::int64_t> failedFrom{kNotFailed};
    static constexpr std::int64_t kNotFailed = INT64_MAX;
    bool hasFailed() const { return failedFrom.load() != kNotFailed; }
    // Marks the channel failed from `position` on (the earliest one counts).
    void failFrom(std::int64_t position);

    WorkerSlot firstStage;
    WorkerSlot secondStage;
};

} // namespace ktr
