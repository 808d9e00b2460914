#pragma once
// ChannelEngine: the DSP state of one channel, driven by its two stage threads.
//
// For now the stages carry the audio through unchanged: the first stage hands
// its input on as both the processed and the dry stream, the second stage
// returns the processed stream, and the processing delay is 0. The interface
// is the one the engine host and the stage threads use:
//   - init (rate) sizes everything for the rate and ends with reset; reset
//     clears all running state and keeps sizes, settings and the partner link.
//   - applyDeClickSettings is the first stage's part of a settings record,
//     applySecondStageSettings the second stage's, applySettings both in that
//     order; applyDueSettings is the consumer step of a stage's settings queue
//     (settings_queue.cpp).
//   - processFirstStage / processSecondStage run one chunk of at most
//     kWorkerChunk samples on the first / second stage thread.
//   - linkPartner sets the stereo partner whose input history the first stage
//     may read.
// The object is default-constructible, movable while no stage thread runs,
// never copied, and has no virtual functions. init allocates; nothing else
// does.

#include "engine/ring_buffer.h"
#include "plugin/engine_settings.h"

#include <cstdint>

namespace ktr {

struct WorkerSlot;

struct ChannelEngine {
    using ApplyFunction = void (ChannelEngine::*)(const EngineSettings&);

    void init(double rate);
    void reset();
    void linkPartner(ChannelEngine* other);
    // Samples the two stages together delay the audio beyond the ring latency.
    std::int32_t processingDelay() const { return 0; }
    // Delay of the first stage's transient extractor; 0 while it is not built.
    std::int32_t transientDelay() const { return 0; }

    void applyDeClickSettings(const EngineSettings& s);
    void applySecondStageSettings(const EngineSettings& s);
    void applySettings(const EngineSettings& s);
    // Applies every entry of the slot's queue that is due at the slot's
    // position, in order, and returns the chunk limit cut back to the next
    // pending entry's position when that lies below `limit`.
    std::int64_t applyDueSettings(WorkerSlot& slot, std::int64_t limit, ApplyFunction apply);

    void processFirstStage(const float* input, double* processedOut, double* dryOut,
                           std::int32_t n);
    void processSecondStage(const double* processed, const double* dry, float* output,
                            std::int32_t n);

    // Raw input as received; written by the audio thread, read by the partner.
    RingBuffer inputHistory;
    // The second stage's copy of the settings.
    EngineSettings settings;
    double sampleRate = 96000.0;
    // The first stage's copy of the DeClick settings.
    DeClickSettings deClickSettings;
    // Stereo partner and the delay between this channel's first-stage position
    // and the partner's input position.
    ChannelEngine* partner = nullptr;
    std::int32_t partnerDelay = 0;
};

} // namespace ktr
