// NoiseReducer signal path: the per-chunk entry with the transient divider
// and the output mix, the hop pipeline, the frame analysis and the
// resynthesis of the low-passed signal.

#include "restoration/noise/noise_reducer.h"

#include "dsp/bin_magnitudes.h"
#include "dsp/cpu_features.h"
#include "dsp/scaled_log10_float.h"
#include "restoration/noise/activity_energy.h"
#include "restoration/noise/db_to_gain.h"
#include "restoration/noise/frame_placement.h"
#include "restoration/noise/frame_placement_avx512.h"
#include "restoration/noise/wide_pass.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

constexpr double kOverlapScale = 2.0 / 3.0;

// p[k] := x[k] w[k] for k < count.
void windowRun(const double* x, const double* w, double* p, std::int32_t count)
{
    runWide([x, w, p, count]() __attribute__((always_inline)) {
        const double* const samples = x;
        const double* const weights = w;
        double* const products = p;
        const std::int32_t end = count;
        for (std::int32_t k = 0; k < end; ++k)
            products[k] = samples[k] * weights[k];
    });
}

// Consecutive stream positions from p on lie in consecutive cells of a ring
// up to its end.
std::int64_t untilWrap(std::int64_t p, std::int64_t ringMask)
{
    return ringMask + 1 - (p & ringMask);
}

struct MixGains {
    double content;
    double noise;
    double transients;
};

// A run of samples entering the rings, each pointer at the run's first cell;
// secondaryAnalysis is null without a secondary.
struct EnterRun {
    const double* delayed;
    const double* transient;
    double* dry;
    double* transientCells;
    double* analysis;
    double* secondaryAnalysis;
    std::int32_t count;
};

template <bool divide, bool withSecondary>
__attribute__((always_inline)) inline void
enterRun(const double* __restrict delayed, const double* __restrict transient, double* __restrict dry,
         double* __restrict transientCells, double* __restrict analysis, double* __restrict secondaryAnalysis,
         std::int32_t count)
{
    for (std::int32_t k = 0; k < count; ++k) {
        const double d = delayed[k];
        const double b = divide ? transient[k] : 0.0;
        dry[k] = d;
        transientCells[k] = b;
        analysis[k] = d - b;
        if constexpr (withSecondary)
            secondaryAnalysis[k] = d - b;
    }
}

template <bool divide, bool withSecondary>
void enterWide(const EnterRun& r)
{
    runWide([r]() __attribute__((always_inline)) {
        enterRun<divide, withSecondary>(r.delayed, r.transient, r.dry, r.transientCells, r.analysis,
                                        r.secondaryAnalysis, r.count);
    });
}

// A run of outputs, each pointer at the run's first cell; the secondary's
// are null without one.
struct MixRun {
    double* out;
    double* noise;
    double* treble;
    double* secondaryNoise;
    double* secondaryTreble;
    const double* dry;
    const double* analysis;
    const double* transient;
    double* resynthesis;
    double* resynthesisTransient;
    MixGains gains;
    std::int32_t count;
};

// While on: (w - noise) c + noise g + v tg + treble, w and v the analysed
// (or resynthesised) signal and transient; while off the dry (or
// resynthesised) signal. Every noise, treble and resynthesis cell read is
// cleared for the next lap of the ring.
template <bool on, bool withSecondary, bool resynthesised>
__attribute__((always_inline)) inline void
mixRun(double* __restrict out, double* __restrict noiseCells, double* __restrict trebleCells,
       double* __restrict secondaryNoise, double* __restrict secondaryTreble, const double* __restrict dry,
       const double* __restrict analysis, const double* __restrict transient, double* __restrict resynthesis,
       double* __restrict resynthesisTransient, double c, double g, double tg, std::int32_t count)
{
    for (std::int32_t k = 0; k < count; ++k) {
        if constexpr (on) {
            double noise = noiseCells[k];
            double treble = trebleCells[k];
            if constexpr (withSecondary) {
                noise += secondaryNoise[k];
                treble += secondaryTreble[k];
            }
            const double w = resynthesised ? resynthesis[k] : analysis[k];
            const double v = resynthesised ? resynthesisTransient[k] : transient[k];
            out[k] = (w - noise) * c + noise * g + v * tg + treble;
        } else {
            out[k] = resynthesised ? resynthesis[k] + resynthesisTransient[k] : dry[k];
        }
        noiseCells[k] = 0.0;
        trebleCells[k] = 0.0;
        if constexpr (withSecondary) {
            secondaryNoise[k] = 0.0;
            secondaryTreble[k] = 0.0;
        }
        resynthesis[k] = 0.0;
        resynthesisTransient[k] = 0.0;
    }
}

template <bool on, bool withSecondary, bool resynthesised>
void mixWide(const MixRun& r)
{
    runWide([r]() __attribute__((always_inline)) {
        mixRun<on, withSecondary, resynthesised>(r.out, r.noise, r.treble, r.secondaryNoise,
                                                 r.secondaryTreble, r.dry, r.analysis, r.transient,
                                                 r.resynthesis, r.resynthesisTransient, r.gains.content,
                                                 r.gains.noise, r.gains.transients, r.count);
    });
}

// Samples from .. to - 1 of the chunk into the rings of both reducers.
void enterSamples(NoiseReducer& e, std::int32_t from, std::int32_t to, bool divide)
{
    NoiseReducer* s = e.secondary.get();
    for (std::int32_t i = from; i < to;) {
        const std::int64_t p = e.written;
        std::int64_t run =
            std::min({static_cast<std::int64_t>(to - i), untilWrap(p, e.mask), untilWrap(p, e.inputMask)});
        if (s != nullptr)
            run = std::min(run, untilWrap(s->written, s->inputMask));
        const EnterRun r{e.delayedChunk.data() + i,
                         e.transientChunk.data() + i,
                         e.dryRing.data() + (p & e.mask),
                         e.transientRing.data() + (p & e.inputMask),
                         e.analysisRing.data() + (p & e.inputMask),
                         s != nullptr ? s->analysisRing.data() + (s->written & s->inputMask) : nullptr,
                         static_cast<std::int32_t>(run)};
        if (divide)
            s != nullptr ? enterWide<true, true>(r) : enterWide<true, false>(r);
        else
            s != nullptr ? enterWide<false, true>(r) : enterWide<false, false>(r);
        e.written += run;
        if (s != nullptr)
            s->written += run;
        i += static_cast<std::int32_t>(run);
    }
}

// The outputs of samples from .. to - 1 of the chunk, from position t on.
void mixOut(NoiseReducer& e, double* samples, std::int32_t from, std::int32_t to, std::int64_t t, bool on,
            const MixGains& gains)
{
    NoiseReducer* s = e.secondary.get();
    for (std::int32_t i = from; i < to;) {
        std::int64_t run = to - i;
        if (t < 0) {
            run = std::min(run, -t);
            std::fill(samples + i, samples + i + run, 0.0);
            i += static_cast<std::int32_t>(run);
            t += run;
            continue;
        }
        run = std::min({run, untilWrap(t, e.mask), untilWrap(t, e.inputMask)});
        if (s != nullptr)
            run = std::min(run, untilWrap(t, s->mask));
        bool resynthesised = false;
        if (t < e.resynthesisStart) {
            run = std::min(run, e.resynthesisStart - t);
        } else if (t < e.resynthesisEnd) {
            run = std::min(run, e.resynthesisEnd - t);
            resynthesised = true;
        }
        const auto at = static_cast<size_t>(t & e.mask);
        const auto inputAt = static_cast<size_t>(t & e.inputMask);
        const MixRun r{samples + i,
                       e.noiseRing.data() + at,
                       e.trebleRing.data() + at,
                       s != nullptr ? s->noiseRing.data() + (t & s->mask) : nullptr,
                       s != nullptr ? s->trebleRing.data() + (t & s->mask) : nullptr,
                       e.dryRing.data() + at,
                       e.analysisRing.data() + inputAt,
                       e.transientRing.data() + inputAt,
                       e.resynthesisRing.data() + at,
                       e.resynthesisTransientRing.data() + at,
                       gains,
                       static_cast<std::int32_t>(run)};
        if (on) {
            if (s != nullptr)
                resynthesised ? mixWide<true, true, true>(r) : mixWide<true, true, false>(r);
            else
                resynthesised ? mixWide<true, false, true>(r) : mixWide<true, false, false>(r);
        } else {
            if (s != nullptr)
                resynthesised ? mixWide<false, true, true>(r) : mixWide<false, true, false>(r);
            else
                resynthesised ? mixWide<false, false, true>(r) : mixWide<false, false, false>(r);
        }
        i += static_cast<std::int32_t>(run);
        t += run;
    }
}

} // namespace

void NoiseReducer::process(double* samples, std::int32_t count)
{
    if (!active)
        return;
    const auto n = static_cast<size_t>(count);
    inputChunk.assign(samples, samples + n);
    delayedChunk.resize(n);
    emphasisedChunk.resize(n);
    transientChunk.resize(n);
    const bool on = settings.on;
    const bool divide = on && settings.transientDivider;
    // Only the divider reads the transient; the extractor makes up its
    // frames when the divider next does.
    transientExtractor.transientUnread = skipUnreadWork && !divide;
    transientExtractor.process(inputChunk.data(), delayedChunk.data(), emphasisedChunk.data(), count,
                               transientChunk.data());

    const MixGains gains{dbToGain(settings.contentDb), dbToGain(settings.noiseDb),
                         dbToGain(settings.transientsDb)};
    NoiseReducer* s = secondary.get();
    // Sample i enters the rings at stream position written + i and leaves
    // from position first + i, the hops of both reducers running between its
    // entry and its output. Between two hops the samples are independent: a
    // hop reads what entered up to its sample and writes the cells read from
    // its sample on. An output reads the cell entered outputDelay samples
    // earlier, which no sample of its stretch up to it enters again (a
    // stretch is at most a hop, shorter than the delay, and every ring is
    // longer than the delay); a later sample of the stretch may, after the
    // read. So each stretch is mixed out first, then entered, then the hop
    // runs.
    const std::int64_t first = written - outputDelay;
    std::int32_t mixed = 0;
    std::int32_t entered = 0;
    while (entered < count) {
        std::int64_t steps = hop * (frameCount + 1) - written;
        if (s != nullptr)
            steps = std::min(steps, s->hop * (s->frameCount + 1) - s->written);
        const auto last =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(entered + steps - 1, entered, count - 1));
        mixOut(*this, samples, mixed, last, first + mixed, on, gains);
        mixed = last;
        enterSamples(*this, entered, last + 1, divide);
        entered = last + 1;
        if (s != nullptr && s->written >= s->hop * (s->frameCount + 1))
            s->runHop(on);
        if (written >= hop * (frameCount + 1))
            runHop(on);
    }
    mixOut(*this, samples, mixed, count, first + mixed, on, gains);
}

void NoiseReducer::pushSample(double x, bool on)
{
    analysisRing[static_cast<size_t>(written & inputMask)] = x;
    ++written;
    if (written >= hop * (frameCount + 1))
        runHop(on);
}

void NoiseReducer::runHop(bool on)
{
    const std::int64_t k = frameCount;
    if (on && !lastHopOn) {
        onFrame = k;
        catchUpAnalysis(k);
    }
    lastHopOn = on;
    // While off only the main reducer's resynthesis reads the analysis (its
    // spectrum, when the resynthesis can reach the output); it transforms
    // the frames it needs itself.
    if (on || !skipUnreadWork)
        analyzeFrame(k);

    const std::int32_t d = erodeDelay;
    const std::int32_t e = closeDelay;
    std::int64_t t = k - 2;
    if (on) {
        if (t >= 0)
            estimateNoise(t);
        if (t - d >= 0)
            erodeMaskOverTime(t - d);
        if (t - 2 * d >= 0)
            openMaskOverTime(t - 2 * d);
    }
    t -= 2 * d;
    if (on && e > 0) {
        if (t - e >= 0)
            dilateMaskOverTime(t - e);
        if (t - 2 * e >= 0)
            closeMaskOverTime(t - 2 * e);
    }
    const std::int64_t u = t - 2 * e - lookAhead;
    if (u >= 0) {
        // Gain frames whose presence reaches back before the switch-on are
        // passed through like frames while off.
        if (on && u >= onFrame + settleFrames)
            computeGains(u);
        else if (!isSecondary)
            resynthesize(u, spectrumHistory.data() + spectrumRowOf(u));
    }
    frameCount = k + 1;
}

void NoiseReducer::catchUpAnalysis(std::int64_t k)
{
    if (!skipUnreadWork)
        return;
    // The estimate of frame k - 2 reads powers from frame k - 4 on, the
    // opening two erosion delays further back reads levels; the gain step
    // reads only rows of frames estimated after the switch.
    for (std::int64_t a = std::max<std::int64_t>(k - 2 - 2 * erodeDelay, 0); a < k; ++a) {
        const size_t slot = static_cast<size_t>(a % historyLength);
        if (spectrumFrame[slot] != a)
            transformFrame(a);
        if (measuredFrame[slot] != a)
            measureFrame(a);
    }
}

void NoiseReducer::analyzeFrame(std::int64_t k)
{
    transformFrame(k);
    measureFrame(k);
}

void NoiseReducer::transformPlaced(AlignedVector<Complex>& data, bool inverse)
{
    if (fft.reversal.empty())
        fft.execute(data, inverse);
    else
        fft.runButterflies(data.data(), inverse);
}

bool NoiseReducer::placeWindowedFrame(const std::vector<double>& ring, std::int64_t start, Complex* f,
                                      bool windowZeros)
{
    const std::int32_t n = fftSize;
    const std::int32_t* place = framePlaces();
    // Bit-reversal places in 512-bit lanes: a frame from position 0 on whose
    // runs of eight positions never cross the ring's end straight from the
    // ring, else from its products.
    static const bool useAvx512 = cpuHasAvx512();
    const bool reversedLanes = useAvx512 && !fft.reversal.empty() && n >= 256;
    if (reversedLanes && start >= 0 && start % 8 == 0 && inputRingSize % 8 == 0)
        return placeWindowedReversedAvx512(ring.data(), start, inputMask, window.data(), place, f, n);
    // Positions before 0 read 0; the rest in runs of consecutive ring cells.
    // A frame placed in tiles or in lanes takes its products in index order
    // first.
    const bool tiled = reversedLanes || placedInTiles(place, n);
    double* p = windowedFrame.data();
    bool nonZero = false;
    std::int32_t i = 0;
    for (; i < n && start + i < 0; ++i) {
        const double zero = windowZeros ? 0.0 * window[i] : 0.0;
        if (tiled)
            p[i] = zero;
        else
            f[place[i]] = {zero, 0.0};
    }
    while (i < n) {
        const auto at = static_cast<std::int32_t>((start + i) & inputMask);
        const std::int32_t run = std::min(n - i, inputRingSize - at);
        if (tiled)
            windowRun(ring.data() + at, window.data() + i, p + i, run);
        else
            nonZero |= placeWindowed(ring.data() + at, window.data() + i, place + i, f, run);
        i += run;
    }
    if (reversedLanes)
        nonZero = placeReversedAvx512(p, place, f, n);
    else if (tiled)
        nonZero = placeProducts(p, place, f, n);
    return nonZero;
}

void NoiseReducer::transformFrame(std::int64_t k)
{
    placeWindowedFrame(analysisRing, (k + 1) * hop - fftSize, frame.data(), true);
    transformPlaced(frame, false);
    std::copy(frame.data(), frame.data() + bins, spectrumHistory.data() + spectrumRowOf(k));
    spectrumFrame[static_cast<size_t>(k % historyLength)] = k;
}

void NoiseReducer::measureFrame(std::int64_t k)
{
    const size_t row = rowOf(k);
    const Complex* spectrum = spectrumHistory.data() + spectrumRowOf(k);
    float* power = powerHistory.data() + row;
    float* level = levelHistory.data() + row;
    const double scale = 2.0 / fftSize;
    const auto slot = static_cast<size_t>(k % historyLength);
    measuredFrame[slot] = k;
    // Passes over the bins, the same steps per bin: the magnitudes and the
    // powers vectorise, the energy sums in bin order, the levels take their
    // logarithms in lanes too. The rows keep historyStride bins; the bins
    // above feed only the activity sum, which mostly needs none of them.
    double* magnitude = magnitudeRow.data();
    binMagnitudes(spectrum, historyStride, scale, magnitude);
    runWide([power, magnitude, end = historyStride]() __attribute__((always_inline)) {
        float* const powers = power;
        const double* const magnitudes = magnitude;
        const std::int32_t count = end;
        for (std::int32_t i = 0; i < count; ++i)
            powers[i] = static_cast<float>(magnitudes[i] * magnitudes[i]);
    });
    rowEnergy[slot] = activityEnergy(spectrum, magnitude, historyStride, bins, scale);
    runWide([magnitude, end = levelEnd]() __attribute__((always_inline)) {
        double* const magnitudes = magnitude;
        const std::int32_t count = end;
        for (std::int32_t i = 0; i < count; ++i)
            magnitudes[i] += 1e-12;
    });
    scaledLog10ToFloat(magnitude, levelEnd, 20.0, level);
}

void NoiseReducer::overlapAddResynthesis(std::int64_t u, const Complex* row, bool masked, std::int64_t from)
{
    const std::int32_t n = fftSize;
    const std::int64_t q = (u + 1) * hop - n;
    const std::int32_t* place = framePlaces();
    const bool anyTransient = placeWindowedFrame(transientRing, q, transientFrame.data(), false);
    if (anyTransient)
        transformPlaced(transientFrame, false);

    // Z = S + jX in the lower half and conj(S) + j conj(X) mirrored: the
    // inverse transform carries the signal in its real and the transient in
    // its imaginary part.
    // Without a transient (its frame not transformed) X is zero.
    const Complex* transient = anyTransient ? transientFrame.data() : nullptr;
    const double* factors = masked ? lowpassMask.data() : nullptr;
    static const bool useAvx512 = cpuHasAvx512();
    if (useAvx512 && !fft.reversal.empty() && n >= 256 && bins == n / 2 + 1)
        placeSignalAndTransientAvx512(row, transient, factors, place, frame.data(), n);
    else
        placeSignalAndTransient(row, transient, factors, place, frame.data(), bins, n);
    transformPlaced(frame, true);
    // n is a power of two: multiplying by its exact reciprocal rounds the
    // same real number as dividing by it, so the bits are the same.
    const double inverseSize = 1.0 / n;
    // The positions from max(from, 0) on, in runs of consecutive ring cells
    // (two where the frame wraps around the ring's end).
    const std::int64_t lowest = std::max<std::int64_t>(from, 0);
    for (std::int32_t i = static_cast<std::int32_t>(std::clamp<std::int64_t>(lowest - q, 0, n)); i < n;) {
        const auto at = static_cast<std::int32_t>((q + i) & mask);
        const std::int32_t run = std::min(n - i, ringSize - at);
        runWide([signal = resynthesisRing.data() + at, transient = resynthesisTransientRing.data() + at,
                 w = window.data() + i, x = frame.data() + i, run,
                 inverseSize]() __attribute__((always_inline)) {
            double* const signals = signal;
            double* const transients = transient;
            const double* const weights = w;
            const Complex* const values = x;
            const double scale = inverseSize;
            const std::int32_t count = run;
            for (std::int32_t k = 0; k < count; ++k) {
                signals[k] += weights[k] * values[k].real() * kOverlapScale * scale;
                transients[k] += weights[k] * values[k].imag() * kOverlapScale * scale;
            }
        });
        i += run;
    }
}

void NoiseReducer::resynthesize(std::int64_t u, const Complex* row)
{
    const std::int32_t n = fftSize;
    const std::int64_t q = (u + 1) * hop - n;
    if (skipUnreadWork && !lowpassActive && q >= resynthesisEnd) {
        // No position of the frame is read unless the low-pass comes on
        // while it is still ahead of the output; it is made up then.
        if (skippedFrom < 0)
            skippedFrom = u;
    } else {
        if (skippedFrom >= 0) {
            // The skipped frames, unmasked as they would have been, from the
            // next output position on: the cells behind it are read already.
            const std::int64_t from = written - 1 - outputDelay;
            for (std::int64_t a = std::max(skippedFrom, from > 0 ? from / hop : 0); a < u; ++a) {
                if (spectrumFrame[static_cast<size_t>(a % historyLength)] != a)
                    transformFrame(a);
                overlapAddResynthesis(a, spectrumHistory.data() + spectrumRowOf(a), false, from);
            }
            skippedFrom = -1;
        }
        if (spectrumFrame[static_cast<size_t>(u % historyLength)] != u)
            transformFrame(u);
        overlapAddResynthesis(u, row, lowpassActive, 0);
    }

    if (u != lastResynthesisFrame + 1)
        resynthesisStart = hop * (u + n / hop - 1);
    lastResynthesisFrame = u;
    if (lowpassActive)
        resynthesisEnd = (u + 1) * hop;
}

} // namespace ktr
