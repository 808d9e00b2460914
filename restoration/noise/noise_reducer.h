#pragma once
// NoiseReducer: spectral broadband noise reduction of one channel, with the
// Content / Noise / Transients mix, treble recovery towards a match target
// and a low-pass that also works with noise reduction off.
//
//   init (sampleRate)     sizes everything for the rate (allocates), builds
//                         the secondary reducer and ends with reset; rates
//                         outside 16..400 kHz leave it inactive (latency 0,
//                         process passes the chunk through)
//   reset ()              clears rings, histories and counters; keeps sizes,
//                         settings and the low-pass mask
//   applySettings (s)     copies the settings into this reducer and its
//                         secondary and rebuilds the low-pass mask on change
//   latency ()            delay of process's output behind its input
//   process (x, count)    in place: the chunk comes back `latency` samples
//                         later in stream time; allocates nothing for
//                         chunks up to kMaxChunk samples
//
// Two reducers share the work: this one (the main reducer, a frame of about
// 85 ms) keeps the frequencies below the 2 kHz crossover, an owned secondary
// with a quarter-length frame the frequencies above it. Both analyse the
// same signal (delayed input minus the divided transient) at a hop of a
// quarter frame. Per hop a noise floor and a per-bin noise probability are
// estimated, the complementary presence is shaped over time, turned into a
// noise fraction and the noise part and the treble boost are resynthesised by
// overlap-add; the main reducer also resynthesises the low-passed signal. The
// output is (signal - noise) x Content + noise x Noise + transient x
// Transients + treble boost, or the dry (or low-passed) signal while off.
// The delay never depends on the settings.
//
// Work that cannot reach the output is skipped: the main reducer's per-bin
// estimate and gain work runs only over the bins below the crossover plus
// the reach of every frequency neighbourhood; while off neither reducer
// analyses for the estimate (the rows a switch-on reads are made up then);
// the low-passed resynthesis is skipped while no output position can read
// it (and made up when the low-pass comes on), and so are the inverse
// transforms of noise and treble frames of zeros; the logistic probability is
// not computed where the decision-directed term certainly exceeds it, as the
// maximum of the two then takes that term; histories and rings keep the
// rows and samples that are read. skipUnreadWork = false before init does
// all of that work and keeps the full histories, with the same output.

#include "dsp/aligned_vector.h"
#include "dsp/exp_lanes.h"
#include "dsp/fft_plan.h"
#include "dsp/low_order_statistics.h"
#include "dsp/transient_extractor.h"
#include "plugin/engine_settings.h"
#include "restoration/noise/db_power_cache.h"
#include "restoration/noise/frame_extreme.h"
#include "restoration/noise/frame_placement.h"
#include "restoration/noise/repeat_cache.h"
#include "restoration/noise/noise_reducer_tuning.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace ktr {

struct NoiseReducer {
    using Complex = std::complex<double>;

    // Room reserved in the chunk buffers.
    static constexpr std::int32_t kMaxChunk = 16384;
    // Rows kept of the log-domain presence used by the time smoothing.
    static constexpr std::int32_t kLogRows = 16;

    NoiseReducer();
    NoiseReducer(NoiseReducer&&) noexcept = default;
    NoiseReducer& operator=(NoiseReducer&&) noexcept = default;
    NoiseReducer(const NoiseReducer&) = delete;
    NoiseReducer& operator=(const NoiseReducer&) = delete;

    void init(double rate);
    void reset();
    void applySettings(const NoiseReductionSettings& s);
    void updateLowpassMask();
    std::int32_t latency() const { return latencySamples; }

    void process(double* samples, std::int32_t count);
    void pushSample(double x, bool on);
    void runHop(bool on);
    void analyzeFrame(std::int64_t k);
    // The two halves of the analysis: the spectrum row, then the power and
    // level rows from it.
    void transformFrame(std::int64_t k);
    void measureFrame(std::int64_t k);
    // The n ring samples from stream position start times the window, at
    // framePlaces in f; positions before 0 read as 0 (times the window where
    // windowZeros). Returns whether any product of ring samples is not zero.
    bool placeWindowedFrame(const std::vector<double>& ring, std::int64_t start, Complex* f, bool windowZeros);
    // On switching on at frame k: the rows the pipeline reads of frames
    // analysed while off.
    void catchUpAnalysis(std::int64_t k);
    void resynthesize(std::int64_t u, const Complex* row);
    // Frame u's signal and transient, through the low-pass mask when masked,
    // overlap-added into the resynthesis rings at positions from `from` on.
    void overlapAddResynthesis(std::int64_t u, const Complex* row, bool masked, std::int64_t from);

    void estimateNoise(std::int64_t t);
    void erodeMaskOverTime(std::int64_t a);
    void openMaskOverTime(std::int64_t a);
    void dilateMaskOverTime(std::int64_t a);
    void closeMaskOverTime(std::int64_t a);
    const std::vector<float>& smoothedMask() const { return closeDelay > 0 ? closedPresence : openedPresence; }

    void computeGains(std::int64_t u);
    void smoothGains(std::int64_t u, double smoothing, const std::vector<float>& presence, const float* rowU);
    void recoverTreble(std::int64_t u, const Complex* row);
    // Places value(i) of every bin i < weightEnd (0 above) times the crossover
    // weight and the low-pass mask into `frame` at framePlaces, with its
    // mirror, in one pass; returns whether any placed value is not zero.
    // value is called only for bins whose weight and mask can be non-zero,
    // and must give finite values.
    template <typename BinValue>
    bool placeWeighted(BinValue value);
    // The bins placeWeighted calls value for: [placedFirst, placedPast).
    std::int32_t placedFirst() const { return skipUnreadWork ? weightStart : 0; }
    std::int32_t placedPast() const
    {
        return skipUnreadWork && lowpassActive ? std::min(weightEnd, lowpassEnd) : weightEnd;
    }
    // `frame` (as placeWeighted leaves it) inverse-transformed and
    // overlap-added for frame u. A frame of zeros (`placed` false) is
    // skipped: it transforms to zeros of either sign, and adding those
    // leaves every ring cell's bits, as no cell holds -0 (cells start at +0,
    // and a sum is -0 only where both terms are).
    void overlapAddWeighted(std::int64_t u, std::vector<double>& ring, bool placed);

    // Row offset of frame a in every per-frame history (frames below 0 read
    // frame 0), and in the spectrum history, whose rows hold every bin.
    std::size_t rowOf(std::int64_t a) const
    {
        return static_cast<std::size_t>((a < 0 ? 0 : a) % historyLength) *
               static_cast<std::size_t>(historyStride);
    }
    std::size_t spectrumRowOf(std::int64_t a) const
    {
        return static_cast<std::size_t>((a < 0 ? 0 : a) % historyLength) * static_cast<std::size_t>(bins);
    }

    // Frames are written straight to the places framePlaces gives: the bit
    // reversal of each index where the plan has that table, so transformPlaced
    // runs the butterflies alone (execute's bits without its permutation
    // pass); the identity where it has not, and execute permutes as before.
    const std::int32_t* framePlaces() const
    {
        return fft.reversal.empty() ? naturalPlaces.data() : fft.reversal.data();
    }
    void transformPlaced(AlignedVector<Complex>& data, bool inverse);

    NoiseReducerTuning tuning;
    double trebleMaxBoostDb = 12.0;
    double trebleTimeConstant = 5.0;
    double lowpassTaperHz = 6000.0;

    NoiseReductionSettings settings;
    TransientExtractor transientExtractor;
    FftPlan fft;
    double sampleRate = 96000.0;
    bool active = false;
    std::int32_t fftSize = 8192;
    std::int32_t hop = 2048;
    std::int32_t bins = 4097;
    std::int32_t medianHalfWidth = 1;
    std::int32_t floorFilterRadius = 1;
    std::int32_t historyFrames = 3;
    std::int32_t historyLength = 32;
    std::int32_t latencySamples = 0;
    std::int32_t outputDelay = 0;
    // ringSize and mask: the dry, noise, treble and resynthesis rings, read
    // by the output. inputRingSize and inputMask: the analysis and transient
    // rings, which skipped frames are also made up from.
    std::int32_t ringSize = 1;
    std::int64_t mask = 0;
    std::int32_t inputRingSize = 1;
    std::int64_t inputMask = 0;
    std::int64_t written = 0;
    std::int64_t frameCount = 0;
    std::int64_t historyCount = 0;
    std::int64_t activeRun = 0;
    std::vector<double> window;
    std::vector<double> octaveOffset;
    // log2 of every bin's frequency (1 Hz at the least).
    std::vector<double> binOctave;
    std::vector<double> analysisRing, dryRing, transientRing, noiseRing, trebleRing;
    std::vector<double> inputChunk, delayedChunk, emphasisedChunk, transientChunk;
    std::vector<double> inputPower, noisePower, outputPower;
    std::vector<double> inputPowerSum, noisePowerSum, outputPowerSum;
    std::vector<std::int32_t> bandLow, bandHigh;
    double trebleDecay = 1.0;
    std::int64_t trebleFrames = 0;
    std::vector<Complex> spectrumHistory;
    AlignedVector<Complex> frame;
    // A frame's windowed samples in index order, before they are placed.
    std::vector<double> windowedFrame;
    // 0 .. fftSize - 1 when the plan has no reversal table, else empty.
    std::vector<std::int32_t> naturalPlaces;
    std::vector<float> openedFloor, minFloor, floorDeviation, meanFloor;
    std::vector<double> cleanPower;
    std::vector<float> medianBuffer, percentileScratch;
    // Rows of per-bin intermediates (historyStride bins) of the passes over
    // the bins: the floor's new five-frame levels, and sums (also any pass's
    // scratch), the logistic's argument, the decision-directed estimate and
    // the probability of the noise estimate.
    std::vector<float> floorEntry;
    // The analysed frame's magnitudes (every bin).
    std::vector<double> magnitudeRow;
    std::vector<double> scratchSum, scratchArgument, scratchXi, scratchTerm;
    std::vector<float> levelHistory;
    std::vector<float> powerHistory;
    // Per row the sum over all bins of its powers, for the activity test, or
    // a partial sum with the same answer (activity_energy.h).
    std::vector<double> rowEnergy;
    std::vector<float> noiseProbability;
    std::vector<float> floorHistory;
    std::vector<float> erodedPresence, openedPresence;
    std::vector<float> gainWeight;
    // The floor history: per bin the five-frame levels of the last M entered
    // frames (1e9 where none entered yet), and the least few of them.
    LowOrderStatistics floorOrder;
    std::vector<float> noiseFraction;
    std::vector<float> smoothedPresence;
    // Per-bin weighted sums and frame-to-frame changes of the time smoothing.
    std::vector<double> smoothingSum, smoothingChange;
    std::vector<float> dilatedPresence, closedPresence;
    std::vector<double> crossoverWeights;
    std::unique_ptr<NoiseReducer> secondary;
    std::vector<double> lowpassMask;
    std::vector<double> resynthesisRing, resynthesisTransientRing;
    AlignedVector<Complex> transientFrame;
    double lastCutoff = -1.0;
    bool lowpassActive = false;
    std::int64_t lastResynthesisFrame = -1;
    std::int64_t resynthesisStart = 0;
    std::int64_t resynthesisEnd = -1;
    bool isSecondary = false;
    std::int32_t ratio = 1;
    std::int32_t minRingSize = 0;
    std::int32_t frameUnit = 1;
    std::int32_t erodeDelay = 2;
    std::int32_t lookAhead = 3;
    std::int32_t closeDelay = 1;

    // Switching on: gain frames before onFrame + settleFrames are treated
    // as while off, because their presence rows were not all estimated in
    // this on-run.
    std::int32_t settleFrames = 7;
    std::int64_t onFrame = 0;
    bool lastHopOn = true;

    // Work that cannot reach the output is skipped: bins that carry none,
    // and while off the analysis that nothing reads (made up on switching
    // on). false before init does all of it, with the same output.
    bool skipUnreadWork = true;
    // The frame whose spectrum, and whose powers and levels, each history
    // row holds (-1: none since reset).
    std::vector<std::int64_t> spectrumFrame, measuredFrame;
    // First of the frames whose resynthesis is skipped since the last one
    // done (-1: none).
    std::int64_t skippedFrom = -1;
    // Bins of the per-bin work: weightEnd bins carry output, powerEnd bins
    // feed their treble neighbourhoods (and take the whole gain chain),
    // levelEnd and floorEnd bins feed the frequency filters of those.
    std::int32_t weightEnd = 0;
    // Bins below weightStart have crossover weight 0, bins from lowpassEnd
    // on a low-pass factor of 0 (while the low-pass is active).
    std::int32_t weightStart = 0;
    std::int32_t lowpassEnd = 0;
    std::int32_t powerEnd = 0;
    std::int32_t levelEnd = 0;
    std::int32_t floorEnd = 0;
    // Bins kept per row of the per-frame histories (floorEnd).
    std::int32_t historyStride = 0;
    // Bins below the low-band cap frequency.
    std::int32_t lowBandCapEnd = 0;

    // ln(x (1 - r) + r) of recent presence rows, with the frame and the r
    // each row was computed for.
    std::vector<double> logPresence;
    // 10^(dB / 10) of the opened floor (decision-directed step) and of the
    // floor (running noise power of the treble recovery).
    DbPowerCache openedFloorPower, floorPower;
    // The treble recovery's rows of output gains (then the gains it adds)
    // and of limited band ratios, and its ramp over the bins for the
    // Recovery Above it was made for, with the first bin the ramp reaches.
    std::vector<double> trebleMix, trebleLimit, trebleRamp;
    // The boosts' exponents of 10 and the boosts, a row each.
    std::vector<double> trebleExponent, trebleBoost;
    double trebleRampAbove = 0.0;
    std::int32_t trebleRampFirst = 0;
    // Per bin, ln(x (1 - r) + r) of the last presence x and e^v of the last
    // log-domain mean v: most bins repeat their value from frame to frame.
    struct PresenceLog {
        static double compute(float x, double r) { return std::log(x * (1.0 - r) + r); }
    };
    struct MeanExp {
        static double compute(double v, double) { return std::exp(v); }
        static void computeRow(const double* v, std::int32_t count, double, double* out)
        {
            expLanes(v, count, out);
        }
    };
    RepeatCache<PresenceLog, float> presenceLog;
    RepeatCache<MeanExp, double> smoothedExp;
    std::int64_t logFrame[kLogRows] = {};
    double logRatio[kLogRows] = {};
    // The time shaping's extremes over 2r + 1 rows from blocks of rows,
    // where r is large enough to gain (sized at init, else empty and the rows
    // are read one by one).
    bool blockExtremes = false;
    FrameExtreme<true> erodeExtreme, openExtreme, dilateExtreme;
    FrameExtreme<false> closeExtreme;
    // The largest smoothed presence of the gain frame's neighbours.
    FrameExtreme<true> neighbourExtreme;
    std::vector<float> neighbourPresence;
};

template <typename BinValue>
bool NoiseReducer::placeWeighted(BinValue value)
{
    const std::int32_t n = fftSize;
    const bool weighted = !crossoverWeights.empty();
    const std::int32_t* place = framePlaces();
    Complex* f = frame.data();
    // The factors apply in the order of the separate passes they replace:
    // the value, then the crossover weight, then the low-pass mask.
    const std::int32_t half = n / 2;
    const auto put = [&](std::int32_t i, Complex v) {
        f[place[i]] = v;
        if (i > 0 && i < half)
            f[place[n - i]] = std::conj(v);
    };
    // The bits of every placed value ored together: a value other than +-0
    // sets one besides the sign. In SSE2 lanes where the processor has them
    // (the value is in a register pair already).
#if defined(__SSE2__)
    __m128d seenLanes = _mm_setzero_pd();
#else
    std::uint64_t seen = 0;
#endif
    // Bins whose crossover weight or low-pass factor is 0 place a zero: a
    // finite value times 0 is a zero of either sign, and the sign of a zero
    // input changes no bit of what overlapAddWeighted adds (see there).
    const std::int32_t first = placedFirst();
    const std::int32_t past = placedPast();
    // Where zeros fill most of the frame, clearing it in order first is
    // cheaper than writing them at their scattered places. Their mirrors then
    // hold (0, +0) in place of conj(0) = (0, -0): a frame that differs only
    // in the signs of zeros transforms to values that differ only in the
    // signs of zeros, which change no ring cell (see overlapAddWeighted).
    const std::int32_t zeroBins = first + std::max(bins - std::max(first, past), 0);
    const bool cleared = 4 * zeroBins > n;
    if (cleared)
        std::fill(f, f + n, Complex{});
    else
        placeZeros(place, f, 0, first, n);
    // The members in locals: the stores into the frame could otherwise
    // alias them, and they would be loaded again for every bin.
    const double* weights = crossoverWeights.data();
    const double* lowpass = lowpassMask.data();
    const bool masked = lowpassActive;
    const auto weigh = [&](std::int32_t i) {
        Complex v = value(i);
        if (weighted)
            v *= weights[i];
        if (masked)
            v *= lowpass[i];
#if defined(__SSE2__)
        seenLanes = _mm_or_pd(seenLanes, _mm_set_pd(v.imag(), v.real()));
#else
        seen |= std::bit_cast<std::uint64_t>(v.real()) | std::bit_cast<std::uint64_t>(v.imag());
#endif
        return v;
    };
    // Bins 0 and n / 2 have no mirror: the bins between run without the test.
    const std::int32_t innerFirst = std::max(first, 1);
    const std::int32_t innerPast = std::max(innerFirst, std::min(past, half));
    for (std::int32_t i = first; i < std::min(innerFirst, past); ++i)
        put(i, weigh(i));
    for (std::int32_t i = innerFirst; i < innerPast; ++i)
        placeMirrored(place, f, i, n, weigh(i));
    for (std::int32_t i = innerPast; i < past; ++i)
        put(i, weigh(i));
    // Above: zeros, mirrored as conj(0) = (0, -0).
    if (!cleared)
        placeZeros(place, f, std::max(first, past), bins, n);
#if defined(__SSE2__)
    const __m128d seenBoth = _mm_or_pd(seenLanes, _mm_unpackhi_pd(seenLanes, seenLanes));
    const auto seen = std::bit_cast<std::uint64_t>(_mm_cvtsd_f64(seenBoth));
#endif
    return (seen << 1) != 0;
}

} // namespace ktr
