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
// floor's call is made once per sample: a timing probe looks at
// engine.bandFloor to time only the calls that analyse a frame).

#include "engine/channel_engine.h"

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
    for (std::int32_t k = 0; k < n; ++k) {
        double a = processed[k];
        double b = dry[k];
        const auto i = static_cast<std::size_t>(e.sampleCounter & e.ringMask);
        e.dryInputRing[i] = static_cast<float>(b);
        e.selectionRing[i] = selection;
        if (deRumble) {
            a = e.rumbleFilters[1].process(e.rumbleFilters[0].process(a));
            b = e.dryRumbleFilters[1].process(e.dryRumbleFilters[0].process(b));
        }
        e.analysisRing[i] = a;
        e.outputRing[i] = a;
        e.dryFilteredRing[i] = b;
        ++e.sampleCounter;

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

        e.selectionBuffer[k] = e.selectionRing[static_cast<std::size_t>(e.readIndex & e.ringMask)];
        if (e.readIndex < 0) {
            e.noiseBuffer[k] = 0.0;
            e.dryFilteredBuffer[k] = 0.0;
            e.dryInputBuffer[k] = 0.0f;
        } else {
            const auto j = static_cast<std::size_t>(e.readIndex & e.ringMask);
            e.noiseBuffer[k] = e.outputRing[j];
            e.dryFilteredBuffer[k] = e.dryFilteredRing[j];
            e.dryInputBuffer[k] = e.dryInputRing[j];
        }
        ++e.readIndex;
    }

    probe(StageSlot::NoiseReduction, e, [&] { e.noiseReducer.process(e.noiseBuffer.data(), n); });

    const std::int64_t alignMask = e.alignSize - 1;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int64_t w = e.alignWrite;
        e.alignDryFiltered[static_cast<std::size_t>(w & alignMask)] = e.dryFilteredBuffer[k];
        e.alignDryInput[static_cast<std::size_t>(w & alignMask)] = e.dryInputBuffer[k];
        e.alignSelection[static_cast<std::size_t>(w & alignMask)] = e.selectionBuffer[k];
        e.alignWrite = w + 1;
        const auto r = static_cast<std::size_t>((w - e.noiseDelay) & alignMask);
        const std::uint8_t chosen = e.alignSelection[r];
        double y;
        if ((chosen & kSelectBypass) != 0)
            y = e.alignDryInput[r];
        else if ((chosen & kSelectInvert) != 0)
            y = e.alignDryFiltered[r] - e.noiseBuffer[k];
        else
            y = e.noiseBuffer[k];
        output[k] = static_cast<float>(y);
    }
}

} // namespace ktr
