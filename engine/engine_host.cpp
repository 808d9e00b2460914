#include "engine/engine_host.h"

#include <algorithm>

namespace ktr {

void EngineHost::prepare(double rate, std::int32_t count, std::int32_t maxSamplesPerBlock,
                         const EngineSettings& settings)
{
    setup(rate, count, std::max<std::int32_t>(maxSamplesPerBlock, 4096));
    queueSettings(settings);
    reset();
}

void EngineHost::setup(double rate, std::int32_t count, std::int32_t size)
{
    release();
    sampleRate = rate;
    channelCount = std::max<std::int32_t>(count, 1);
    blockSize = size;
}

void EngineHost::reset()
{
    ++resets;
}

void EngineHost::release() {}

void EngineHost::queueSettings(const EngineSettings& settings)
{
    latestSettings = settings;
}

void EngineHost::processBlock(float* const*, std::int32_t, std::int32_t) {}

} // namespace ktr
