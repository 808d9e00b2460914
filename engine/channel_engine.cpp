#include "engine/channel_engine.h"

#include <cmath>

namespace ktr {

namespace {

// Seconds of raw input each channel keeps for its stereo partner.
constexpr double kInputHistorySeconds = 3.0;

} // namespace

void ChannelEngine::init(double rate)
{
    sampleRate = rate;
    inputHistory.init(std::llround(rate * kInputHistorySeconds));
    reset();
}

void ChannelEngine::reset()
{
    inputHistory.clear();
}

void ChannelEngine::linkPartner(ChannelEngine* other)
{
    partner = other;
    partnerDelay = transientDelay();
}

void ChannelEngine::applyDeClickSettings(const EngineSettings& s)
{
    deClickSettings = s.deClick;
}

void ChannelEngine::applySecondStageSettings(const EngineSettings& s)
{
    settings = s;
}

void ChannelEngine::applySettings(const EngineSettings& s)
{
    applyDeClickSettings(s);
    applySecondStageSettings(s);
}

void ChannelEngine::processFirstStage(const float* input, double* processedOut, double* dryOut,
                                      std::int32_t n)
{
    partnerDelay = transientDelay();
    for (std::int32_t k = 0; k < n; ++k) {
        processedOut[k] = input[k];
        dryOut[k] = input[k];
    }
}

void ChannelEngine::processSecondStage(const double* processed, const double*, float* output,
                                       std::int32_t n)
{
    for (std::int32_t k = 0; k < n; ++k)
        output[k] = static_cast<float>(processed[k]);
}

} // namespace ktr
