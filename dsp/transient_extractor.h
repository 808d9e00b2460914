#pragma once
// TransientExtractor: splits a signal into a transient part and the rest with
// two short-time Fourier analyses (coarse: about 1-4 kHz, fine: above 4 kHz)
// and hands back, sample by sample and aligned with each other, the input
// delayed by a fixed delay, an emphasised copy (delayed + (gain - 1) x
// emphasis x transient) and the transient part.
//
//   init (sampleRate, granule)   sizes everything (delay rounded up to a
//                                multiple of granule), then resets; rates
//                                outside 16..400 kHz leave it disabled
//                                (outputs = input, delay 0)
//   process (in, delayed, emphasised, count, transient)
//                                transient may be null; allocates nothing
//   setGainDb (dB)               gain 10^(clamp(dB, 0, 20) / 20); NaN gives 1
//   isActive ()                  enabled and (gain > 1 or forced): only then
//                                frames are analysed and synthesised
//   reset ()                     clears rings and histories, keeps sizes,
//                                gain, forced and emphasis
//   delay ()                     the delay when enabled, else 0
//
// Each resolution masks every bin by a logistic of how far its level rises
// above the bin's temporal median (sorted window per bin, one replacement per
// frame) and above the median of its neighbouring bins, then resynthesises
// by overlap-add of periodic Hann frames at a hop of N/4 with (2/3)/N.
// While enabled but inactive the rings advance but the histories keep what
// they held; a later rise of the gain continues from those values. A frame
// of digital silence (only zeros) is not transformed, and not synthesised
// (it would add only zeros); its rows take the values the transform would
// give (up to the signs of zeros).
//
// A forced owner that will not read the transient (nor the emphasised
// output) of a call sets transientUnread first: frames then fall due without
// being analysed or synthesised. Everything a frame leaves behind depends on
// a bounded stretch of input (the spectrum and level rows of the last
// frames, each bin's window as the sorted levels of its last frames, and the
// overlap-add of frames whose positions are not handed out yet), and the
// input ring holds that stretch; so the first call that reads the transient
// again rebuilds them from the ring, and hands out what an extractor that ran
// all along would have (for finite input: the sorted windows are then fixed
// by their values alone).

#include "dsp/aligned_vector.h"
#include "dsp/fft_plan.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace ktr {

struct TransientResolution {
    std::int32_t fftSize = 0;
    std::int32_t hop = 0;
    std::int32_t bins = 0;
    std::int32_t frames = 0;
    std::int32_t half = 0;
    std::int32_t medianWidth = 0;
    std::int32_t historyLength = 0;
    std::int32_t firstBin = 0;
    std::int32_t endBin = 0;
    std::int32_t spanBegin = 0;
    std::int32_t spanEnd = 0;
    double medianRiseWeight = 0.0;
    double levelRiseWeight = 0.0;
    double maskOffset = 0.0;
    FftPlan fft;
    std::vector<float> frequencyMedian;
    std::vector<float> percentileScratch;
    AlignedVector<double> window;
    std::vector<double> bandWeight;
    AlignedVector<double> overlapRing;
    std::vector<std::complex<double>> spectrumHistory;
    AlignedVector<std::complex<double>> frame;
    // fftSize values: the input of a frame that runs across the input
    // ring's end or starts before the input, in order.
    AlignedVector<double> frameInput;
    // bins values: the masked half spectrum of the frame being synthesised,
    // when the transform's first pass is formed while placing it.
    std::vector<std::complex<double>> halfSpectrum;
    std::vector<float> levelHistory;
    // bins values each: the exponent of the mask's logistic and its
    // exponential, for the band bins of the frame being synthesised.
    std::vector<float> maskArguments;
    std::vector<double> maskExponentials;
    // frames x windowStride values: entry k of the ascending temporal
    // window of bin firstBin + c sits at k * windowStride + c, so the
    // windows of neighbouring bins are updated side by side.
    AlignedVector<float> sortedWindows;
    // endBin - firstBin rounded up to a multiple of 8; the extra columns (and
    // those of bins with weight 0) only ever replace -180 dB by -180 dB.
    std::int32_t windowColumns = 0;
    // windowColumns rounded up to a multiple of 16: every row starts on a
    // cache line (the columns beyond windowColumns are never touched).
    std::int32_t windowStride = 0;
    // Every bin firstBin .. endBin - 1 has a positive weight (so every
    // column's window takes the bin's levels).
    bool wholeBandWeighted = false;
    // Per frame: the level leaving and the level entering every window
    // (read from the level rows instead where no column is padding).
    std::vector<float> leavingLevels;
    std::vector<float> enteringLevels;
    // frames values: one bin's window while the windows are rebuilt.
    std::vector<float> windowScratch;
    // historyLength flags: the frame of the row read only zeros, so its
    // span holds zero spectrum values and the level of a zero magnitude.
    std::vector<std::uint8_t> silentRows;
    // Every entry of every band column's window is the level of a zero
    // magnitude (only set while the whole band is weighted).
    bool windowsSilent = false;
    // Every window is ascending, holds the levels of its bin's last frames
    // (so each leaving level) and neither NaN nor -0, which lets it be
    // updated by replaceHeldSortedColumns.
    bool windowsHeld = true;
    std::int64_t frameCount = 0;
};

class TransientExtractor {
public:
    TransientExtractor() = default;
    TransientExtractor(TransientExtractor&&) noexcept = default;
    TransientExtractor& operator=(TransientExtractor&&) noexcept = default;
    TransientExtractor(const TransientExtractor&) = delete;
    TransientExtractor& operator=(const TransientExtractor&) = delete;

    void init(double sampleRate, std::int32_t granule);
    void process(const double* input, double* delayed, double* emphasised, std::int32_t count,
                 double* transient);
    bool isActive() const;
    void setGainDb(double dB);
    void reset();
    std::int32_t delay() const { return enabled ? delaySamples : 0; }

    double emphasis = 1.75;
    double sampleRate = 96000.0;
    double gain = 1.0;
    bool enabled = false;
    bool forced = false;
    // Set by a forced owner before process: this call's transient and
    // emphasised outputs are not read (they come out as 0 and the delayed
    // input), so its frames need not be analysed nor synthesised.
    bool transientUnread = false;
    std::int32_t delaySamples = 0;
    std::int32_t ringSize = 0;
    std::int64_t mask = 0;
    std::int64_t written = 0;
    AlignedVector<double> inputRing;
    TransientResolution resolutions[2];

private:
    void analyseFrame(TransientResolution& res, std::int64_t k);
    void measureFrame(TransientResolution& res, std::int64_t k);
    void slideWindows(TransientResolution& res, std::int64_t k);
    void synthesiseFrame(TransientResolution& res, std::int64_t t, std::int64_t from);
    void catchUp(TransientResolution& res);
    bool windowsStaySilent(TransientResolution& res, const float* leaving, const float* entering) const;

    // Frames have fallen due unanalysed since the last reset or catch-up.
    bool lapsed = false;
    // The position of the newest input sample that is not a zero (the
    // lowest value while there is none); a frame that starts after it reads
    // only zeros, before the start included.
    std::int64_t lastSound = 0;
    // 20 log10 (0 + 1e-9), the level of every bin of a frame of zeros.
    float silentLevel = 0.0f;
};

} // namespace ktr
