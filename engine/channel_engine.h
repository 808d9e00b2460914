#pragma once
// ChannelEngine: the complete DSP state of one channel, driven by its two
// stage threads.
//
//   init (rate, inputAhead)
//                        sizes everything for the rate, ends with reset;
//                        inputAhead is how far the input (and so the input
//                        history the partner reads) may run ahead of the
//                        first stage. Throws std::invalid_argument and
//                        changes nothing for a rate outside
//                        kMin/kMaxEngineSampleRate (NaN and infinities
//                        included)
//   reset ()             clears all running state; keeps the rate, sizes,
//                        settings, filter coefficients and the partner link
//   linkPartner (other)  the stereo partner whose input history the DeClick
//                        stage may read, with this channel's partner delay
//                        (both held by the DeClicker)
//   processingDelay ()   delay of the stages beyond the ring latency: noise
//                        reduction + DeClick + DeCrackle + transient extractor
//                        = firstStageDelay (transient extractor + DeClick) +
//                        secondStageDelay (DeCrackle + noise reduction).
//                        Settings stamps and the latency use these pieces
//                        alone, so a stage's delay counts everywhere once it
//                        is part of its piece.
//   applyDeClickSettings / applySecondStageSettings / applySettings
//                        the first stage's part of a settings record, the
//                        second stage's part, both in that order;
//                        applyDueSettings is the consumer step of a stage's
//                        settings queue (settings_handover.cpp)
//   warmUpFirstStage / warmUpSecondStage
//                        run by each stage thread when it starts: computes
//                        the Hann windows the stage takes from hannWindow
//                        (first/secondStageWindows, filled by the stages'
//                        set-up) into the thread's cache
//   processFirstStage    one chunk on the first thread: transient extractor,
//                        then DeClick; writes the processed and dry streams
//   processSecondStage   one chunk on the second thread: DeRumble on both
//                        streams, band floor, DeCrackle per hop, noise
//                        reduction, then Bypass / Invert Output / processed
//                        (both bodies live in channel_engine_stages.h, where
//                        a benchmark can time their slots)
//
// The restoration stages sit in slots that pass the signal through with zero
// delay until each stage is in. DeClick runs in processFirstStage; the band
// floor and DeCrackle run in processSecondStage, and DeCrackle's delay stays
// in the latency whether it is on or not.
// Both streams run through identical DeRumble filters and the same delays, so
// Bypass returns the input bit for bit and Invert Output nulls exactly when
// nothing was removed. The Bypass / Invert Output choice in force when a
// sample enters the second stage travels with it through the DeCrackle and
// noise-reduction delays (selectionRing, alignSelection), so a switch lands on
// the output sample that carries the input sample it was stamped with. The
// object is default-constructible, movable while no
// stage thread runs, never copied, and has no virtual functions. init
// allocates; the chunk paths do not (chunks up to kMaxStageChunk samples).

#include "dsp/biquad.h"
#include "dsp/hann_window.h"
#include "engine/ring_buffer.h"
#include "dsp/transient_extractor.h"
#include "plugin/engine_settings.h"
#include "restoration/declick/declicker.h"
#include "restoration/decrackle/band_floor_tracker.h"
#include "restoration/decrackle/decrackler.h"
#include "restoration/noise/noise_reducer.h"

#include <cstdint>
#include <vector>

namespace ktr {

struct AppliedPositions;
struct WorkerSlot;

// Rates the engine can be sized for. Every length follows the rate: a few
// hertz leave rings shorter than the blocks and chunks written into them, and
// rates far beyond any converter's ask for gigabytes.
inline constexpr double kMinEngineSampleRate = 1000.0;
inline constexpr double kMaxEngineSampleRate = 768000.0;

// Finite and inside the range above.
inline bool isEngineSampleRate(double rate)
{
    return rate >= kMinEngineSampleRate && rate <= kMaxEngineSampleRate;
}

struct ChannelEngine {
    using ApplyFunction = void (ChannelEngine::*)(const EngineSettings&);

    // Room reserved in every chunk buffer.
    static constexpr std::int32_t kMaxStageChunk = 16384;

    ChannelEngine() = default;
    ChannelEngine(ChannelEngine&&) noexcept = default;
    ChannelEngine& operator=(ChannelEngine&&) noexcept = default;
    ChannelEngine(const ChannelEngine&) = delete;
    ChannelEngine& operator=(const ChannelEngine&) = delete;

    void init(double rate, std::int64_t inputAhead = kMaxStageChunk);
    void reset();
    void linkPartner(ChannelEngine* other);
    std::int32_t processingDelay() const { return firstStageDelay() + secondStageDelay(); }
    // Delay from a sample entering the first stage to its leaving it.
    std::int32_t firstStageDelay() const { return transientDelay() + deClickLatency(); }
    // Delay from a sample entering the second stage to its output.
    std::int32_t secondStageDelay() const { return crackleDelay + noiseDelay; }
    // Delay of the first stage's transient extractor (0 when it is disabled for the rate).
    std::int32_t transientDelay() const { return transientExtractor.delay(); }
    std::int32_t deClickLatency() const { return deClicker.latency(); }

    void applyDeClickSettings(const EngineSettings& s);
    void applySecondStageSettings(const EngineSettings& s);
    void applySettings(const EngineSettings& s);
    // Applies every entry of the slot's queue that is due at the slot's
    // position, in order, and returns the chunk limit cut back to the next
    // pending entry's position when that lies below `limit`. An entry is due
    // at its stamp plus `stampDelay`, the delay between the input and this
    // stage's stream. `log`, when given, records each application.
    std::int64_t applyDueSettings(WorkerSlot& slot, std::int64_t limit, std::int32_t stampDelay,
                                  ApplyFunction apply, AppliedPositions* log);

    void warmUpFirstStage() const { warmHannWindowCache(firstStageWindows); }
    void warmUpSecondStage() const { warmHannWindowCache(secondStageWindows); }

    void processFirstStage(const float* input, double* processedOut, double* dryOut, std::int32_t n);
    void processSecondStage(const double* processed, const double* dry, float* output, std::int32_t n);

    // Raw input as received; written by the audio thread, read by the partner.
    RingBuffer inputHistory;
    // The second stage's copy of the settings.
    EngineSettings settings;
    double sampleRate = 96000.0;
    // Hann window lengths each stage thread takes from hannWindow, filled by
    // the stages' set-up; the threads warm their caches with them.
    HannWindowLengths firstStageWindows;
    HannWindowLengths secondStageWindows;

    // DeCrackle geometry.
    std::int32_t crackleUnit = 42;
    std::int32_t crackleMaxHalfWidth = 252;
    std::int32_t crackleFftLength = 1024;
    std::int32_t crackleHop = 2048;
    std::int32_t crackleNormHalfWidth = 2048;
    std::int32_t crackleSpan = 4096;
    std::int32_t crackleDelay = 0;

    // The second stage's rings, indexed by sampleCounter & ringMask.
    std::int32_t ringLength = 1;
    std::int64_t ringMask = 0;
    std::vector<double> analysisRing;     // processed after DeRumble, never repaired
    std::vector<double> outputRing;       // the same, repaired in place by DeCrackle
    std::vector<double> dryFilteredRing;  // dry after DeRumble
    std::vector<float> dryInputRing;      // dry before DeRumble
    std::vector<std::uint8_t> selectionRing;  // Bypass / Invert Output in force per sample

    // The DeClick stage, with the first stage's copy of the DeClick
    // settings, the stereo partner and the delay between this channel's
    // DeClick position and the partner's input position.
    DeClicker deClicker;

    // First-stage chunk buffers.
    std::vector<double> stageInput;
    std::vector<double> delayedInput;
    std::vector<double> detectionInput;
    TransientExtractor transientExtractor;

    // Noise reduction and the alignment of the dry streams with its delay.
    NoiseReducer noiseReducer;
    std::int32_t noiseDelay = 0;
    std::int32_t alignSize = 1;
    std::int64_t alignWrite = 0;
    std::vector<double> alignDryFiltered;
    std::vector<float> alignDryInput;  // the dry input is a float stream
    std::vector<std::uint8_t> alignSelection;

    // Second-stage chunk buffers.
    std::vector<double> noiseBuffer;
    std::vector<double> dryFilteredBuffer;
    std::vector<float> dryInputBuffer;
    std::vector<std::uint8_t> selectionBuffer;
    Biquad dryRumbleFilters[2];

    std::int64_t sampleCounter = 0;
    std::int64_t hopStart = 0;
    std::int64_t readIndex = 0;
    Biquad rumbleFilters[2];

    // DeCrackle (tuning, filters, work vectors, transforms) and the band
    // noise floor it reads.
    DeCrackler deCrackler;
    BandFloorTracker bandFloor;

private:
    void computeCrackleGeometry(double rate);
};

} // namespace ktr
