#pragma once
// DeCrackler: crackle detection and removal for one channel, run once per
// hop on the channel's second stage thread.
//
//   init (rate)        geometry, filters, transforms and every work vector
//                      for the rate; the only call that allocates
//   decrackleBlock (c, rings, settings, floor)
//                      analyses the hop [c, c + hop) with span samples on
//                      each side from rings.analysis and repairs each
//                      accepted crackle in rings.output. Needs
//                      rings.written >= c + hop + span.
//   removeCrackle (a, H, coreStart, coreLength, rings, settings, floor)
//                      repairs one crackle peaking at a with half-width H,
//                      with an interpolated core when coreLength > 0
//   crackleDetectorWidth / crackleThreshold (settings)
//                      the detector's Gaussian width in samples and the
//                      detection threshold for the current settings
//
// Detection: a zero-phase 2 kHz high-pass (forward, then backward, each pass
// from zero state, so peaks stay where the crackle is) feeds the normalised
// third-derivative detector; two band detectors (1-4 kHz, 0.5-2 kHz) are
// max-combined with it. A peak above the threshold, the largest within +-h
// (an earlier equal value blocks it, a later one does not), is measured at
// the extent level, which bridges short dips; it is skipped when wider than
// Click Size, when it sits on a musical onset (Protect Transients) or when
// the material around it is periodic. Each peak is measured on the detector
// that found it: the band detectors ring for about +-17 samples around any
// impulse at 48 kHz (the lower band longer than the upper), so on the
// combined output every one-sample crackle would measure 0.7 ms, never get
// the narrow removal or the interpolated core, and be repaired over +-2.6 ms.
//
// Removal compares the short-time spectrum around the crackle (from the
// output ring, earlier repairs included) with four neighbour windows at
// +-N and +-2N (from the analysis ring, never repaired), keeps per band
// max(min(reference / crackle, 1)^2, 0.1), smooths, softens by Noise Level
// against the band floor, and by Affect Above; it then subtracts the excess
// in a tapered window, or, for a narrow main-detector crackle, replaces the
// core by an autoregressive interpolation filtered by the same attenuation.
// A core correction that would reach samples already handed on (below
// rings.readIndex) takes the tapered path instead.
//
// Every transform size (128 .. fftLength) has its own plan, periodic Hann
// window and bin-to-band map, made at init; re-renders are bit-identical
// whatever the block size.

#include "dsp/biquad.h"
#include "dsp/fft_plan.h"
#include "restoration/decrackle/biquad_pair.h"
#include "plugin/engine_settings.h"
#include "restoration/decrackle/band_floor_tracker.h"
#include "restoration/decrackle/crackle_core_solver.h"
#include "restoration/decrackle/crackle_filter_lanes.h"
#include "restoration/decrackle/crackle_geometry.h"
#include "restoration/decrackle/decrackle_tuning.h"
#include "restoration/decrackle/gaussian_d3_detector.h"
#include "restoration/lag_search.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace ktr {

// The channel's two rings as DeCrackle sees them: the sample at position p
// is at [p & mask]; `written` samples are in, and samples below readIndex
// have already been handed on.
struct CrackleRings {
    const double* analysis = nullptr;
    double* output = nullptr;
    std::int64_t mask = 0;
    std::int64_t written = 0;
    std::int64_t readIndex = 0;
};

// The autoregressive order of a crackle core of `length` samples: four
// times its length, at least 0.25 ms (and 8), at most 1 ms (and at least 16).
std::int32_t crackleCoreOrder(std::int32_t length, double rate);

struct DeCrackler {
    void init(double rate);

    void decrackleBlock(std::int64_t c, const CrackleRings& rings, const EngineSettings& settings,
                        const BandFloorTracker& floor);
    void removeCrackle(std::int64_t a, std::int32_t halfWidth, std::int64_t coreStart,
                       std::int32_t coreLength, const CrackleRings& rings, const EngineSettings& settings,
                       const BandFloorTracker& floor);
    double crackleDetectorWidth(const EngineSettings& settings) const;
    // The onset skip over block positions [first, last] of the current
    // block: true for a rise of the level after the crackle over the level
    // before it, with the crackle not far enough above what follows it
    // above 2 kHz; where next to nothing follows there, a crackle found by a
    // band detector (mark 1 or 2) is measured in that band instead.
    bool isOnset(std::int64_t first, std::int64_t last, std::uint8_t mark) const;
    double crackleThreshold(const EngineSettings& settings) const;

    DeCrackleTuning tuning;
    double sampleRate = 96000.0;
    CrackleGeometry geometry;

    Biquad crackleHighpass;
    Biquad midBandHighpass;
    Biquad midBandLowpass;
    Biquad lowBandHighpass;
    Biquad lowBandLowpass;
    // The five sections in four-lane form, run where the processor has AVX
    // (the same bits as the paired sections; false forces those).
    CrackleLaneTable laneTable{};
    bool useFilterLanes = false;

    // Detection work vectors.
    std::vector<double> block;
    std::vector<double> highpassed;
    std::vector<double> detector;
    // Each detector alone, before they are combined: a peak's extent is
    // measured on the one that found it.
    std::vector<double> mainDetector;
    std::vector<double> midDetector;
    std::vector<double> lowDetector;
    std::vector<std::uint8_t> marks; // 0 main detector, 1 the 1-4 kHz one, 2 the 0.5-2 kHz one
    std::vector<double> midFiltered; // the block through the 1-4 kHz band, zero phase
    std::vector<double> lowFiltered; // through the 0.5-2 kHz band
    // The three filters' running states (forward or backward), each from zero state.
    struct FilterState {
        explicit FilterState(const DeCrackler& d);
        CrackleFilterStates lanes() const;
        void setLanes(const CrackleFilterStates& s);
        Biquad high;
        BiquadPair highpasses;
        BiquadPair lowpasses;
    };
    // The forward passes over the first 2 span samples of the next hop's
    // block, made during this hop, with the input they saw.
    struct FilterHead {
        std::vector<double> input;
        std::vector<double> highpassed;
        std::vector<double> midFiltered;
        std::vector<double> lowFiltered;
        FilterState state;
        bool bands = false;
        bool ready = false;
    };
    FilterHead head{{}, {}, {}, {}, FilterState(*this)};
    DetectorWork detectorWork;
    DetectorWork midDetectorWork;
    DetectorWork lowDetectorWork;
    LagSearchWorkspace crackleLagSearch;

    // Removal state: one plan and window per power of two up to fftLength.
    std::vector<FftPlan> cracklePlans;
    std::vector<std::vector<double>> crackleWindows;
    std::vector<std::vector<std::uint8_t>> crackleBinBands; // per size: the band of bins 0 .. N/2
    AlignedVector<std::complex<double>> crackleClickSpectrum;
    AlignedVector<std::complex<double>> crackleNeighbourSpectrum;
    std::vector<double> neighbourPower[4];
    std::vector<double> crackleKeep;
    std::vector<double> keepCopy;
    AlignedVector<std::complex<double>> crackleCoreSpectrum;
    std::vector<double> crackleCoreSegment;
    std::vector<double> crackleCoreResult;
    CrackleRepairWorkspace crackleRepair;

private:
    void filterBlock();
    // Scales each band detector's values by its gain (in place, for the
    // extents) and max-combines them with mainDetector into the detector
    // over [from, to), marking where a band wins.
    void combineBandDetectors(std::int32_t from, std::int32_t to);
    bool isPeriodic(std::int64_t first, std::int64_t last);
    void crackleSpectrum(const double* ring, std::int64_t mask, std::int64_t centre, std::int32_t n,
                         AlignedVector<std::complex<double>>& out);
    bool interpolateCrackle(std::int64_t start, std::int32_t length, const CrackleRings& rings);
    std::int32_t sizeIndex(std::int32_t n) const;
};

} // namespace ktr
