#pragma once
// BandFloorTracker: a running estimate of the background noise in 17 fixed
// bands, a minimum statistic over about 1.5 s.
//
//   tracker.init (rate)    sizes the transform (N = 128 at 44.1/48 kHz, 256
//                          at 96 kHz), the periodic Hann window and the bin
//                          map; ends with reset. The only call that allocates.
//   tracker.reset ()       forgets every frame
//   tracker.track (ring, mask, written)
//                          called once per sample after the sample at
//                          written - 1 is in ring[position & mask]; every N/2
//                          samples it analyses the last N
//   tracker.bandIndexOf (f) the band holding frequency f (an edge belongs to
//                          the band above; below 0 Hz band 0, from 20 kHz band 16)
//
// A frame's band power is the mean |X|^2 of the unscaled FFT of the windowed
// samples over the band's bins (0 Hz excluded, N/2 included); a band without
// bins has power 0. Frames whose total power is at most 1e-20 change nothing,
// and neither do frames that still reach back into the silence before the
// first non-zero sample since reset (a stream always starts with the
// latency's zeros: a frame holding a few signal samples after them would
// set the minimum far below the noise for 1.5 s).
// The first frame after reset sets the powers, later ones smooth them 0.7 /
// 0.3. Minima are kept in eight rotating sections of sectionFrames frames;
// bandFloor is 1.5 x the lowest minimum, so a rising noise level is followed
// only once the lower minima have left all sections, a falling one at once.
// Consumers compare bandFloor with powers of the same window family and
// length (or rescaled by fftSize / their own length) and wait for a few
// frames (frameCount).

#include "dsp/fft_plan.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace ktr {

struct BandFloorTracker {
    static constexpr std::int32_t kBandCount = 17;
    static constexpr std::int32_t kSectionCount = 8;
    static constexpr double bandEdges[kBandCount + 1] = {0,    250,   500,   750,   1000,  1500,
                                                         2000, 2500,  3000,  4000,  5000,  6500,
                                                         8000, 10000, 13000, 16000, 20000, 1e9};

    void init(double rate);
    void reset();
    void track(const double* ring, std::int64_t mask, std::int64_t written)
    {
        if (written - lastFrameEnd < fftSize / 2 || written < fftSize) return;
        analyseFrame(ring, mask, written);
    }
    static std::int32_t bandIndexOf(double frequency);

    double sampleRate = 96000.0;
    std::int32_t fftSize = 0;
    std::int32_t bandCount = kBandCount;
    std::int32_t sectionFrames = 8;
    FftPlan fft;
    std::vector<double> window;
    // For each transform input place, the frame index written there; the
    // windowed frame in natural order on its way there.
    std::vector<std::int32_t> placedIndex;
    std::vector<double> windowedFrame;
    AlignedVector<std::complex<double>> spectrum;
    std::vector<std::int32_t> binBand; // band of bins 0 .. N/2
    std::int32_t binsInBand[kBandCount] = {};

    double bandPower[kBandCount] = {};
    double runningMin[kBandCount] = {};
    double sections[kSectionCount][kBandCount] = {};
    std::int32_t framesInSection = 0;
    std::int32_t sectionIndex = 0;
    std::int64_t lastFrameEnd = 0;
    std::int64_t frameCount = 0;
    std::int64_t signalStart = -1; // position of the first non-zero sample since reset, -1 before it
    double bandFloor[kBandCount] = {};
    double framePower[kBandCount] = {};

private:
    void analyseFrame(const double* ring, std::int64_t mask, std::int64_t written);
};

} // namespace ktr
