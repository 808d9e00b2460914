#pragma once
// The bodies of ChannelEngine's two stages, with a probe around every slot.
//
//   runFirstStage (engine, input, processedOut, dryOut, n, probe)
//   runSecondStage (engine, processed, dry, output, n, probe)
//
// probe (slot, engine, work) runs work () once; the product passes
// NoStageProbe, which does nothing else and compiles away, so
// processFirstStage / processSecondStage are exactly these bodies. A
// benchmark passes a probe that times the slots it cares about (the band
// floor's call is made on each sample that may complete a frame: a timing
// probe looks at engine.bandFloor to time only the calls that analyse one).
// Between those samples and the DeCrackle hops the second stage only moves
// samples through its rings.

#include "engine/channel_engine.h"

#include <algorithm>
#include <cstdint>

namespace ktr {

enum class StageSlot { TransientExtractor, DeClick, BandFloor, DeCrackle, NoiseReduction };

struct NoStageProbe {
    template <typename Work>
    void operator()(StageSlot, const ChannelEngine&, Work&& work) const
    {
        work();
    }
};

namespace stage_detail {

// Bits of the output choice that travels with each sample.
inline constexpr std::uint8_t kSelectBypass = 1;
inline constexpr std::uint8_t kSelectInvert = 2;

inline std::uint8_t outputSelection(const EngineSettings& s)
{
    return static_cast<std::uint8_t>((s.bypass ? kSelectBypass : 0) | (s.invertOutput ? kSelectInvert : 0));
}

} // namespace stage_detail

template <typename Probe>
void runFirstStage(ChannelEngine& e, const float* input, double* processedOut, double* dryOut, std::int32_t n,
                   Probe& probe)
{
    e.deClicker.partnerDelay = e.transientDelay();
    const auto count = static_cast<std::size_t>(n);
    e.stageInput.resize(count);
    e.delayedInput.resize(count);
    e.detectionInput.resize(count);
    for (std::int32_t k = 0; k < n; ++k)
        e.stageInput[k] = input[k];
    probe(StageSlot::TransientExtractor, e, [&] {
        e.transientExtractor.process(e.stageInput.data(), e.delayedInput.data(), e.detectionInput.data(), n,
                                     nullptr);
    });
    probe(StageSlot::DeClick, e, [&] {
        e.deClicker.process(e.delayedInput.data(), processedOut, dryOut, n, e.detectionInput.data());
    });
}

template <typename Probe>
void runSecondStage(ChannelEngine& e, const double* processed, const double* dry, float* output, std::int32_t n,
                    Probe& probe)
{
    using stage_detail::kSelectBypass;
    using stage_detail::kSelectInvert;
    const auto count = static_cast<std::size_t>(n);
    e.noiseBuffer.resize(count);
    e.dryFilteredBuffer.resize(count);
    e.dryInputBuffer.resize(count);
    e.selectionBuffer.resize(count);

    const bool deRumble = e.settings.includeDeRumble;
    const std::uint8_t selection = stage_detail::outputSelection(e.settings);
    // Plain pointers and local filters: the byte stores of the selection
    // would otherwise make the compiler reload every ring's data pointer and
    // round-trip the filters' state through memory on every sample.
    double* const analysisRing = e.analysisRing.data();
    double* const outputRing = e.outputRing.data();
    double* const dryFilteredRing = e.dryFilteredRing.data();
    float* const dryInputRing = e.dryInputRing.data();
    std::uint8_t* const selectionRing = e.selectionRing.data();
    double* const noiseOut = e.noiseBuffer.data();
    double* const dryFilteredOut = e.dryFilteredBuffer.data();
    float* const dryInputOut = e.dryInputBuffer.data();
    std::uint8_t* const selectionOut = e.selectionBuffer.data();
    const std::int64_t mask = e.ringMask;
    Biquad rumble0 = e.rumbleFilters[0];
    Biquad rumble1 = e.rumbleFilters[1];
    Biquad dryRumble0 = e.dryRumbleFilters[0];
    Biquad dryRumble1 = e.dryRumbleFilters[1];
    std::int64_t counter = e.sampleCounter;
    std::int64_t readIndex = e.readIndex;

    const auto takeSample = [&](std::int32_t k) {
        double a = processed[k];
        double b = dry[k];
        const auto i = static_cast<std::size_t>(counter & mask);
        dryInputRing[i] = static_cast<float>(b);
        selectionRing[i] = selection;
        if (deRumble) {
            a = rumble1.process(rumble0.process(a));
            b = dryRumble1.process(dryRumble0.process(b));
        }
        analysisRing[i] = a;
        outputRing[i] = a;
        dryFilteredRing[i] = b;
        ++counter;
    };
    const auto readOut = [&](std::int32_t k) {
        selectionOut[k] = selectionRing[static_cast<std::size_t>(readIndex & mask)];
        if (readIndex < 0) {
            noiseOut[k] = 0.0;
            dryFilteredOut[k] = 0.0;
            dryInputOut[k] = 0.0f;
        } else {
            const auto j = static_cast<std::size_t>(readIndex & mask);
            noiseOut[k] = outputRing[j];
            dryFilteredOut[k] = dryFilteredRing[j];
            dryInputOut[k] = dryInputRing[j];
        }
        ++readIndex;
    };

    std::int32_t k = 0;
    while (k < n) {
        // Samples before the next one that completes a band-floor frame or a
        // DeCrackle hop only move through the rings.
        const BandFloorTracker& floor = e.bandFloor;
        const std::int64_t frameAt =
            std::max<std::int64_t>(floor.lastFrameEnd + floor.fftSize / 2, floor.fftSize);
        const std::int64_t hopAt = e.hopStart + e.crackleHop + e.crackleSpan;
        const std::int64_t quiet = std::clamp<std::int64_t>(std::min(frameAt, hopAt) - counter - 1, 0, n - k);
        for (const std::int32_t end = k + static_cast<std::int32_t>(quiet); k < end; ++k) {
            takeSample(k);
            readOut(k);
        }
        if (k == n)
            break;

        takeSample(k);
        e.sampleCounter = counter;
        e.readIndex = readIndex;
        probe(StageSlot::BandFloor, e,
              [&] { e.bandFloor.track(e.analysisRing.data(), e.ringMask, e.sampleCounter); });
        if (e.sampleCounter >= e.hopStart + e.crackleHop + e.crackleSpan) {
            if (e.settings.deCrackleOn)
                probe(StageSlot::DeCrackle, e, [&] {
                    const CrackleRings rings{e.analysisRing.data(), e.outputRing.data(), e.ringMask,
                                             e.sampleCounter, e.readIndex};
                    e.deCrackler.decrackleBlock(e.hopStart, rings, e.settings, e.bandFloor);
                });
            e.hopStart += e.crackleHop;
        }
        readOut(k);
        ++k;
    }
    e.sampleCounter = counter;
    e.readIndex = readIndex;
    e.rumbleFilters[0] = rumble0;
    e.rumbleFilters[1] = rumble1;
    e.dryRumbleFilters[0] = dryRumble0;
    e.dryRumbleFilters[1] = dryRumble1;

    probe(StageSlot::NoiseReduction, e, [&] { e.noiseReducer.process(e.noiseBuffer.data(), n); });

    // Plain pointers here too, for the same reason as above.
    const std::int64_t alignMask = e.alignSize - 1;
    double* const alignDryFiltered = e.alignDryFiltered.data();
    float* const alignDryInput = e.alignDryInput.data();
    std::uint8_t* const alignSelection = e.alignSelection.data();
    const std::int64_t noiseDelay = e.noiseDelay;
    std::int64_t w = e.alignWrite;
    for (std::int32_t k = 0; k < n; ++k, ++w) {
        const auto at = static_cast<std::size_t>(w & alignMask);
        alignDryFiltered[at] = dryFilteredOut[k];
        alignDryInput[at] = dryInputOut[k];
        alignSelection[at] = selectionOut[k];
        const auto r = static_cast<std::size_t>((w - noiseDelay) & alignMask);
        const std::uint8_t chosen = alignSelection[r];
        double y;
        if ((chosen & kSelectBypass) != 0)
            y = alignDryInput[r];
        else if ((chosen & kSelectInvert) != 0)
            y = alignDryFiltered[r] - noiseOut[k];
        else
            y = noiseOut[k];
        output[k] = static_cast<float>(y);
    }
    e.alignWrite = w;
}

} // namespace ktr
