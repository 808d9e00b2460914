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
#include "restoration/decrackle/biquad_pair.h"
#include "restoration/noise/wide_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// The states of the two filters a pair runs (first in lane 0).
inline void loadPairState(BiquadPair& pair, const Biquad& first, const Biquad& second)
{
    const double z1[2] = {first.z1, second.z1};
    const double z2[2] = {first.z2, second.z2};
    pair.setState(z1, z2);
}

inline void storePairState(const BiquadPair& pair, Biquad& first, Biquad& second)
{
    double z1[2], z2[2];
    pair.getState(z1, z2);
    first.z1 = z1[0];
    second.z1 = z1[1];
    first.z2 = z2[0];
    second.z2 = z2[1];
}

// The length of the run of equal choices from selection[0], at most count.
inline std::int32_t sameChoiceRun(const std::uint8_t* selection, std::int32_t count)
{
    const std::uint8_t chosen = selection[0];
    const std::uint64_t eight = chosen * 0x0101010101010101ull;
    std::int32_t k = 1;
    for (std::uint64_t next; k + 8 <= count; k += 8) {
        std::memcpy(&next, selection + k, sizeof next);
        if (next != eight)
            break;
    }
    while (k < count && selection[k] == chosen)
        ++k;
    return k;
}

// The output of each sample from the choice that travels with it: the dry
// input under Bypass, the filtered dry less the processed under Invert
// Output, else the processed; in runs of one choice.
inline void chooseOutputs(const double* noise, const double* dryFiltered, const float* dryInput,
                          const std::uint8_t* selection, float* output, std::int32_t count)
{
    for (std::int32_t k = 0; k < count;) {
        const std::uint8_t chosen = selection[k];
        const std::int32_t run = sameChoiceRun(selection + k, count - k);
        if ((chosen & kSelectBypass) != 0) {
            for (std::int32_t i = k; i < k + run; ++i)
                output[i] = static_cast<float>(static_cast<double>(dryInput[i]));
        } else if ((chosen & kSelectInvert) != 0) {
            runWide([x = dryFiltered + k, y = noise + k, out = output + k,
                     run]() __attribute__((always_inline)) {
                const double* const filtered = x;
                const double* const processed = y;
                float* const outputs = out;
                const std::int32_t end = run;
                for (std::int32_t i = 0; i < end; ++i)
                    outputs[i] = static_cast<float>(filtered[i] - processed[i]);
            });
        } else {
            runWide([y = noise + k, out = output + k, run]() __attribute__((always_inline)) {
                const double* const processed = y;
                float* const outputs = out;
                const std::int32_t end = run;
                for (std::int32_t i = 0; i < end; ++i)
                    outputs[i] = static_cast<float>(processed[i]);
            });
        }
        k += run;
    }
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
    // The processed stream in lane 0, the dry one in lane 1: the two streams'
    // recursions step together.
    BiquadPair rumble0(e.rumbleFilters[0], e.dryRumbleFilters[0]);
    BiquadPair rumble1(e.rumbleFilters[1], e.dryRumbleFilters[1]);
    stage_detail::loadPairState(rumble0, e.rumbleFilters[0], e.dryRumbleFilters[0]);
    stage_detail::loadPairState(rumble1, e.rumbleFilters[1], e.dryRumbleFilters[1]);
    std::int64_t counter = e.sampleCounter;
    std::int64_t readIndex = e.readIndex;

    const auto takeSample = [&](std::int32_t k) {
        double a = processed[k];
        double b = dry[k];
        const auto i = static_cast<std::size_t>(counter & mask);
        dryInputRing[i] = static_cast<float>(b);
        selectionRing[i] = selection;
        if (deRumble) {
            rumble0.process(a, b);
            rumble1.process(a, b);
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
    stage_detail::storePairState(rumble0, e.rumbleFilters[0], e.dryRumbleFilters[0]);
    stage_detail::storePairState(rumble1, e.rumbleFilters[1], e.dryRumbleFilters[1]);

    probe(StageSlot::NoiseReduction, e, [&] { e.noiseReducer.process(e.noiseBuffer.data(), n); });

    // Sample k leaves noiseDelay samples after it entered: from the alignment
    // rings while k < noiseDelay (the rings are longer than the delay, so this
    // chunk's entries reach those cells only after they are read), then from
    // this chunk's buffers. The rings then keep the chunk's last entries.
    const std::int64_t alignSize = e.alignSize;
    const std::int64_t alignMask = alignSize - 1;
    double* const alignDryFiltered = e.alignDryFiltered.data();
    float* const alignDryInput = e.alignDryInput.data();
    std::uint8_t* const alignSelection = e.alignSelection.data();
    const std::int64_t noiseDelay = e.noiseDelay;
    const std::int64_t w = e.alignWrite;
    const auto fromRings = static_cast<std::int32_t>(std::min<std::int64_t>(noiseDelay, n));
    for (std::int32_t k = 0; k < fromRings;) {
        const std::int64_t r = (w + k - noiseDelay) & alignMask;
        const auto run = static_cast<std::int32_t>(std::min<std::int64_t>(fromRings - k, alignSize - r));
        stage_detail::chooseOutputs(noiseOut + k, alignDryFiltered + r, alignDryInput + r, alignSelection + r,
                                    output + k, run);
        k += run;
    }
    if (fromRings < n)
        stage_detail::chooseOutputs(noiseOut + fromRings, dryFilteredOut, dryInputOut, selectionOut,
                                    output + fromRings, n - fromRings);
    for (std::int32_t k = static_cast<std::int32_t>(std::max<std::int64_t>(n - alignSize, 0)); k < n;) {
        const std::int64_t at = (w + k) & alignMask;
        const auto run = static_cast<std::int32_t>(std::min<std::int64_t>(n - k, alignSize - at));
        std::copy(dryFilteredOut + k, dryFilteredOut + k + run, alignDryFiltered + at);
        std::copy(dryInputOut + k, dryInputOut + k + run, alignDryInput + at);
        std::copy(selectionOut + k, selectionOut + k + run, alignSelection + at);
        k += run;
    }
    e.alignWrite = w + n;
}

} // namespace ktr
