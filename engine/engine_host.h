#pragma once
// EngineHost: the processing engine of one processor.
//
// One ChannelEngine (DSP state) and one ChannelWorker (rings and two stage
// threads) per channel. The audio thread hands each block to the channel's
// first stage and takes the finished samples back from its second stage
// exactly `ringLatency` samples later (zeros at first); settings records reach
// both stage threads stamped with the input position from which they hold.
//
//   prepare (rate, channels, maxSamplesPerBlock, settings)
//       setup, queueSettings, reset. Main thread, audio not running. On any
//       failure (thread creation, allocation) the engine is released back to
//       the unprepared state and the exception propagates.
//   setup (rate, channels, blockSize)
//       joins the old threads, rebuilds channels, rings and workers, starts
//       two threads per channel. Allocates; everything after it does not.
//       A rate outside kMin/kMaxEngineSampleRate (channel_engine.h) throws
//       std::invalid_argument before anything changes.
//   reset ()
//       parks every stage thread, applies the newest record to every channel,
//       clears all state in flight, resumes. Main or audio thread; the caller
//       serialises it with queueSettings.
//   queueSettings (settings)
//       one entry per stage thread, stamped with the channel's input position
//       (settings_handover.cpp). Applied at once while no worker exists.
//       Never allocates and never waits beyond the queue locks: the room of
//       every queue is fixed at set-up, an unchanged record is not queued
//       again, and a full queue hands the newest record to its newest entry.
//       Each stage applies an entry where its own stream carries the stamped
//       input sample: the first stage at the stamp, the second stage
//       firstStageDelay later, and the Bypass / Invert Output choice travels
//       with the samples, so it switches on the output sample that carries
//       the stamped input sample.
//   processBlock (channels, count, numSamples)
//       audio thread: appends the samples and overwrites them with the output
//       (audio_exchange.cpp). Non-finite samples enter as 0; blocks longer
//       than blockSize go in pieces; pointers beyond the prepared channels
//       are silenced. Before any set-up it touches nothing.
//   release ()
//       stops and joins every thread, then frees workers and channels: the
//       engine passes audio through again and reports latency 0.
//   latencySamples ()
//       ringLatency plus channel 0's processing delay; 0 before any set-up.
//
// The stage threads' bodies, start, pause, resume and stop live in
// stage_threads.cpp. A stage that throws never ends the process: its channel
// passes the input through from then on, with the latency unchanged, until the
// next set-up. The object must not move while threads run; it is neither
// copied nor moved.

#include "engine/channel_engine.h"
#include "engine/channel_worker.h"
#include "engine/engine_test_seam.h"
#include "plugin/engine_settings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ktr {

inline constexpr double kRingLatencySeconds = 0.25;
inline constexpr std::int32_t kMinEngineBlockSize = 4096;
// Settings queues have room for one entry per this many samples in flight:
// a host that changes a parameter in every block of 32 samples or more gets
// each change at its own sample; smaller blocks share entries when the room
// runs out.
inline constexpr std::int32_t kSettingsQueueSpacing = 32;

struct EngineHost {
    EngineHost() = default;
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    void prepare(double rate, std::int32_t channelCount, std::int32_t maxSamplesPerBlock,
                 const EngineSettings& settings);
    void setup(double rate, std::int32_t channelCount, std::int32_t blockSize);
    void setChannelCount(double rate, std::int32_t count);
    // Only while no stage thread runs or all are parked.
    void applySettingsNow(const EngineSettings& settings);
    void queueSettings(const EngineSettings& settings);
    void reset();
    void resetChannels();
    // Every counter to 0 (outputAvailable to ringLatency) and every queue
    // emptied; only while the threads are parked or not running.
    void resetWorkerPositions();
    void processBlock(float* const* channelData, std::int32_t count, std::int32_t numSamples);
    void appendInputHistory(std::int32_t channel, const float* src, std::int32_t n);

    void startWorkers();
    void release();
    void pauseWorkers();
    void resumeWorkers();

    // How far the input may run ahead of the second stage's position (the
    // ring latency and a block) plus a block of room.
    std::int64_t inputAhead() const { return ringLatency + 2 * static_cast<std::int64_t>(blockSize); }
    std::int32_t latencySamples() const;
    std::int32_t channelDelay() const;
    bool hasChannels() const { return !channels.empty(); }
    // Stage threads this engine holds (two per channel while running).
    std::int32_t threadCount() const;
    // Entries each settings queue has room for: one per kSettingsQueueSpacing
    // samples of the longest wait an entry can have.
    std::int32_t settingsQueueCapacity() const;

    std::vector<ChannelEngine> channels;
    EngineSettings appliedSettings;
    EngineSettings latestSettings;
    double sampleRate = 44100.0;
    std::int32_t ringLatency = 0;
    // Size of the processed, dry and output rings; the input ring also holds
    // the processing delay's worth of samples that passing the input
    // through reads (inputRingSize).
    std::int64_t ringSize = 1;
    std::int64_t inputRingSize = 1;
    std::vector<std::unique_ptr<ChannelWorker>> workers;
    // Longest run of samples handed to the workers at once; longer host blocks
    // are split so that no ring position is overwritten before it is read.
    std::int32_t blockSize = kMinEngineBlockSize;
    // Null outside tests (engine_test_seam.h).
    EngineTestSeam* testSeam = nullptr;

private:
    void runFirstStage(std::int32_t channel);
    void runSecondStage(std::int32_t channel);
    // n samples of input from input position `from` on (silence before 0)
    // into the worker's second-stage output chunk.
    void passInputThrough(ChannelWorker& worker, std::int64_t from, std::int32_t n);
};

} // namespace ktr
