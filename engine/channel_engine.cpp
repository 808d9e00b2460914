#include "engine/channel_engine.h"

#include "engine/channel_engine_stages.h"

#include "dsp/power_of_two.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ktr {

namespace {

// Duration of the transient extractor's granule: 4096 samples at 48 kHz.
constexpr double kTransientGranuleSeconds = 0.08533333333333333;
// DeRumble: two cascaded second-order 40 Hz high-passes on each stream.
constexpr double kRumbleCutoffHz = 40.0;
constexpr double kButterworthQ = 0.7071067811865476;

std::int32_t roundToInt(double x)
{
    return static_cast<std::int32_t>(std::lround(x));
}

} // namespace

void ChannelEngine::computeCrackleGeometry(double rate)
{
    const CrackleGeometry g = crackleGeometryFor(rate);
    crackleUnit = g.unit;
    crackleMaxHalfWidth = g.maxHalfWidth;
    crackleFftLength = g.fftLength;
    crackleHop = g.hop;
    crackleNormHalfWidth = g.normHalfWidth;
    crackleSpan = g.span;
    crackleDelay = g.delay;
}

void ChannelEngine::init(double rate, std::int64_t inputAhead)
{
    if (!isEngineSampleRate(rate))
        throw std::invalid_argument("sample rate outside the engine's range");
    sampleRate = rate;
    computeCrackleGeometry(rate);
    deClicker.init(rate);
    transientExtractor.init(rate, roundToInt(rate * kTransientGranuleSeconds));
    // The partner reads as far back as DeClick reads its own ring, behind
    // the transient extractor's delay, while this channel's input may be
    // up to inputAhead samples further on.
    inputHistory.init(static_cast<std::int64_t>(deClicker.rawRing.size()) + transientDelay() + inputAhead + 8);

    noiseReducer.init(rate);
    noiseDelay = noiseReducer.latency();
    // Each sample is read noiseDelay samples after it was written.
    alignSize = nextPowerOfTwo(noiseDelay + 1);
    alignDryFiltered.assign(static_cast<size_t>(alignSize), 0.0);
    alignDryInput.assign(static_cast<size_t>(alignSize), 0.0f);
    alignSelection.assign(static_cast<size_t>(alignSize), 0);

    for (std::vector<double>* buffer :
         {&noiseBuffer, &dryFilteredBuffer, &stageInput, &delayedInput, &detectionInput})
        buffer->reserve(kMaxStageChunk);
    dryInputBuffer.reserve(kMaxStageChunk);
    selectionBuffer.reserve(kMaxStageChunk);

    // DeCrackle reads back a hop and a span on each side of it from the
    // newest sample (its spectra stay inside that block), and the read-out
    // lags by less than that: a transform length on top leaves room to spare.
    ringLength = nextPowerOfTwo(crackleHop + 2 * crackleSpan + crackleFftLength);
    ringMask = ringLength - 1;
    analysisRing.assign(static_cast<size_t>(ringLength), 0.0);
    outputRing.assign(static_cast<size_t>(ringLength), 0.0);
    dryFilteredRing.assign(static_cast<size_t>(ringLength), 0.0);
    dryInputRing.assign(static_cast<size_t>(ringLength), 0.0f);
    selectionRing.assign(static_cast<size_t>(ringLength), 0);

    for (int i = 0; i < 2; ++i) {
        rumbleFilters[i].designHighpass(kRumbleCutoffHz, rate, kButterworthQ);
        dryRumbleFilters[i] = rumbleFilters[i];
    }
    deCrackler.init(rate);
    bandFloor.init(rate);
    reset();
}

void ChannelEngine::reset()
{
    std::fill(analysisRing.begin(), analysisRing.end(), 0.0);
    std::fill(outputRing.begin(), outputRing.end(), 0.0);
    std::fill(dryFilteredRing.begin(), dryFilteredRing.end(), 0.0);
    std::fill(dryInputRing.begin(), dryInputRing.end(), 0.0f);
    for (int i = 0; i < 2; ++i) {
        rumbleFilters[i].reset();
        dryRumbleFilters[i].reset();
    }
    deClicker.reset();
    transientExtractor.reset();
    noiseReducer.reset();
    inputHistory.clear();
    std::fill(alignDryFiltered.begin(), alignDryFiltered.end(), 0.0);
    std::fill(alignDryInput.begin(), alignDryInput.end(), 0.0f);
    // The samples still on their way out after a reset are silent; give
    // them the current choice all the same.
    std::fill(selectionRing.begin(), selectionRing.end(), stage_detail::outputSelection(settings));
    std::fill(alignSelection.begin(), alignSelection.end(), stage_detail::outputSelection(settings));
    alignWrite = 0;
    sampleCounter = 0;
    hopStart = 0;
    readIndex = -crackleDelay;
    bandFloor.reset();
}

void ChannelEngine::linkPartner(ChannelEngine* other)
{
    deClicker.partner = other;
    deClicker.partnerInput =
        other != nullptr ? PartnerInput{&other->inputHistory.data, &other->inputHistory.written} : PartnerInput{};
    deClicker.partnerDelay = transientDelay();
}

void ChannelEngine::applyDeClickSettings(const EngineSettings& s)
{
    deClicker.setSettings(s.deClick);
    transientExtractor.setGainDb(s.deClick.on ? static_cast<double>(s.deClick.transientsDb) : 0.0);
}

void ChannelEngine::applySecondStageSettings(const EngineSettings& s)
{
    settings = s;
    noiseReducer.applySettings(s.noiseReduction);
}

void ChannelEngine::applySettings(const EngineSettings& s)
{
    applyDeClickSettings(s);
    applySecondStageSettings(s);
}

void ChannelEngine::processFirstStage(const float* input, double* processedOut, double* dryOut, std::int32_t n)
{
    NoStageProbe probe;
    runFirstStage(*this, input, processedOut, dryOut, n, probe);
}

void ChannelEngine::processSecondStage(const double* processed, const double* dry, float* output, std::int32_t n)
{
    NoStageProbe probe;
    runSecondStage(*this, processed, dry, output, n, probe);
}

} // namespace ktr
