#pragma once
// EngineHost: the processing engine of one processor.
//
// Stand-in until the threaded engine lands: it keeps the set-up values and
// counts resets; processBlock leaves the samples as they are, and the
// reported latency is 0.

#include "plugin/engine_settings.h"

#include <cstdint>

namespace ktr {

class EngineHost {
public:
    void prepare(double rate, std::int32_t channelCount, std::int32_t maxSamplesPerBlock,
                 const EngineSettings& settings);
    void setup(double rate, std::int32_t channelCount, std::int32_t blockSize);
    void reset();
    void release();
    void queueSettings(const EngineSettings& settings);
    void processBlock(float* const* channels, std::int32_t channelCount, std::int32_t numSamples);

    std::int32_t latencySamples() const { return 0; }
    std::int32_t channelDelay() const { return 0; }
    bool hasChannels() const { return channelCount > 0; }
    std::int32_t channelCountPrepared() const { return channelCount; }
    double preparedSampleRate() const { return sampleRate; }
    std::int32_t preparedBlockSize() const { return blockSize; }
    // Number of resets since construction (tests watch the transport rules with it).
    std::uint64_t resetCount() const { return resets; }

private:
    EngineSettings latestSettings;
    double sampleRate = 44100.0;
    std::int32_t channelCount = 0;
    std::int32_t blockSize = 0;
    std::uint64_t resets = 0;
};

} // namespace ktr
