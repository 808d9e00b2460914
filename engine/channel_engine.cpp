#include "engine/channel_engine.h"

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

// Bits of the output choice that travels with each sample.
constexpr std::uint8_t kSelectBypass = 1;
constexpr std::uint8_t kSelectInvert = 2;

std::uint8_t outputSelection(const EngineSettings& s)
{
    return static_cast<std::uint8_t>((s.bypass ? kSelectBypass : 0) | (s.invertOutput ? kSelectInvert : 0));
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

void ChannelEngine::init(double rate)
{
    if (!isEngineSampleRate(rate))
        throw std::invalid_argument("sample rate outside the engine's range");
    sampleRate = rate;
    computeCrackleGeometry(rate);
    deClicker.init(rate);
    transientExtractor.init(rate, roundToInt(rate * kTransientGranuleSeconds));
    inputHistory.init(std::llround(rate * kInputHistorySeconds));

    noiseReducer.init(rate);
    noiseDelay = noiseReducer.latency();
    alignSize = nextPowerOfTwo(noiseDelay + 16384);
    alignDryFiltered.assign(static_cast<size_t>(alignSize), 0.0);
    alignDryInput.assign(static_cast<size_t>(alignSize), 0.0);
    alignSelection.assign(static_cast<size_t>(alignSize), 0);

    for (std::vector<double>* buffer :
         {&noiseBuffer, &dryFilteredBuffer, &dryInputBuffer, &stageInput, &delayedInput, &detectionInput})
        buffer->reserve(kMaxStageChunk);
    selectionBuffer.reserve(kMaxStageChunk);

    ringLength = nextPowerOfTwo(4 * (crackleHop + 2 * crackleSpan + crackleFftLength));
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
    std::fill(alignDryInput.begin(), alignDryInput.end(), 0.0);
    // The samples still on their way out after a reset are silent; give
    // them the current choice all the same.
    std::fill(selectionRing.begin(), selectionRing.end(), outputSelection(settings));
    std::fill(alignSelection.begin(), alignSelection.end(), outputSelection(settings));
    alignWrite = 0;
    sampleCounter = 0;
    hopStart = 0;
    readIndex = -crackleDelay;
    bandFloor.reset();
}

void ChannelEngine::decrackleBlock(std::int64_t c)
{
    const CrackleRings rings{analysisRing.data(), outputRing.data(), ringMask, sampleCounter, readIndex};
    deCrackler.decrackleBlock(c, rings, settings, bandFloor);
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
    deClicker.partnerDelay = transientDelay();
    const auto count = static_cast<size_t>(n);
    stageInput.resize(count);
    delayedInput.resize(count);
    detectionInput.resize(count);
    for (std::int32_t k = 0; k < n; ++k)
        stageInput[k] = input[k];
    transientExtractor.process(stageInput.data(), delayedInput.data(), detectionInput.data(), n, nullptr);
    deClicker.process(delayedInput.data(), processedOut, dryOut, n, detectionInput.data());
}

void ChannelEngine::processSecondStage(const double* processed, const double* dry, float* output, std::int32_t n)
{
    const auto count = static_cast<size_t>(n);
    noiseBuffer.resize(count);
    dryFilteredBuffer.resize(count);
    dryInputBuffer.resize(count);
    selectionBuffer.resize(count);

    const bool deRumble = settings.includeDeRumble;
    const std::uint8_t selection = outputSelection(settings);
    for (std::int32_t k = 0; k < n; ++k) {
        double a = processed[k];
        double b = dry[k];
        const auto i = static_cast<size_t>(sampleCounter & ringMask);
        dryInputRing[i] = static_cast<float>(b);
        selectionRing[i] = selection;
        if (deRumble) {
            a = rumbleFilters[1].process(rumbleFilters[0].process(a));
            b = dryRumbleFilters[1].process(dryRumbleFilters[0].process(b));
        }
        analysisRing[i] = a;
        outputRing[i] = a;
        dryFilteredRing[i] = b;
        ++sampleCounter;

        trackBandFloor();
        if (sampleCounter >= hopStart + crackleHop + crackleSpan) {
            if (settings.deCrackleOn)
                decrackleBlock(hopStart);
            hopStart += crackleHop;
        }

        selectionBuffer[k] = selectionRing[static_cast<size_t>(readIndex & ringMask)];
        if (readIndex < 0) {
            noiseBuffer[k] = 0.0;
            dryFilteredBuffer[k] = 0.0;
            dryInputBuffer[k] = 0.0;
        } else {
            const auto j = static_cast<size_t>(readIndex & ringMask);
            noiseBuffer[k] = outputRing[j];
            dryFilteredBuffer[k] = dryFilteredRing[j];
            dryInputBuffer[k] = dryInputRing[j];
        }
        ++readIndex;
    }

    noiseReducer.process(noiseBuffer.data(), n);

    const std::int64_t alignMask = alignSize - 1;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int64_t w = alignWrite;
        alignDryFiltered[static_cast<size_t>(w & alignMask)] = dryFilteredBuffer[k];
        alignDryInput[static_cast<size_t>(w & alignMask)] = dryInputBuffer[k];
        alignSelection[static_cast<size_t>(w & alignMask)] = selectionBuffer[k];
        alignWrite = w + 1;
        const auto r = static_cast<size_t>((w - noiseDelay) & alignMask);
        const std::uint8_t chosen = alignSelection[r];
        double y;
        if ((chosen & kSelectBypass) != 0)
            y = alignDryInput[r];
        else if ((chosen & kSelectInvert) != 0)
            y = alignDryFiltered[r] - noiseBuffer[k];
        else
            y = noiseBuffer[k];
        output[k] = static_cast<float>(y);
    }
}

} // namespace ktr
