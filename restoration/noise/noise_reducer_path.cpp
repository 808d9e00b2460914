// NoiseReducer signal path: the per-chunk entry with the transient divider
// and the output mix, the hop pipeline, the frame analysis and the
// resynthesis of the low-passed signal.

#include "restoration/noise/noise_reducer.h"

#include "dsp/bin_magnitudes.h"
#include "dsp/cpu_features.h"
#include "dsp/scaled_log10_float.h"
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

    const double c = dbToGain(settings.contentDb);
    const double g = dbToGain(settings.noiseDb);
    const double tg = dbToGain(settings.transientsDb);
    NoiseReducer* s = secondary.get();

    for (std::int32_t i = 0; i < count; ++i) {
        const double d = delayedChunk[i];
        const double b = divide ? transientChunk[i] : 0.0;
        const auto idx = static_cast<size_t>(written & mask);
        const auto inputIdx = static_cast<size_t>(written & inputMask);
        dryRing[idx] = d;
        transientRing[inputIdx] = b;
        analysisRing[inputIdx] = d - b;
        if (s != nullptr)
            s->pushSample(d - b, on);
        ++written;
        if (written >= hop * (frameCount + 1))
            runHop(on);

        const std::int64_t t = written - 1 - outputDelay;
        if (t < 0) {
            samples[i] = 0.0;
            continue;
        }
        const auto at = static_cast<size_t>(t & mask);
        const auto inputAt = static_cast<size_t>(t & inputMask);
        const bool resynthesised = resynthesisStart <= t && t < resynthesisEnd;
        if (!on) {
            samples[i] = resynthesised ? resynthesisRing[at] + resynthesisTransientRing[at] : dryRing[at];
            noiseRing[at] = 0.0;
            trebleRing[at] = 0.0;
            resynthesisRing[at] = 0.0;
            resynthesisTransientRing[at] = 0.0;
            if (s != nullptr) {
                s->takeNoiseSample(t);
                s->takeRecoverySample(t);
            }
            continue;
        }
        double noise = takeNoiseSample(t);
        double treble = takeRecoverySample(t);
        if (s != nullptr) {
            noise += s->takeNoiseSample(t);
            treble += s->takeRecoverySample(t);
        }
        double w = analysisRing[inputAt];
        double v = transientRing[inputAt];
        if (resynthesised) {
            w = resynthesisRing[at];
            v = resynthesisTransientRing[at];
        }
        resynthesisRing[at] = 0.0;
        resynthesisTransientRing[at] = 0.0;
        samples[i] = (w - noise) * c + noise * g + v * tg + treble;
    }
}

void NoiseReducer::pushSample(double x, bool on)
{
    analysisRing[static_cast<size_t>(written & inputMask)] = x;
    ++written;
    if (written >= hop * (frameCount + 1))
        runHop(on);
}

double NoiseReducer::takeNoiseSample(std::int64_t position)
{
    double& cell = noiseRing[static_cast<size_t>(position & mask)];
    const double x = cell;
    cell = 0.0;
    return x;
}

double NoiseReducer::takeRecoverySample(std::int64_t position)
{
    double& cell = trebleRing[static_cast<size_t>(position & mask)];
    const double x = cell;
    cell = 0.0;
    return x;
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
    // logarithms in lanes too.
    double* magnitude = magnitudeRow.data();
    binMagnitudes(spectrum, bins, scale, magnitude);
    runWide([power, magnitude, end = historyStride]() __attribute__((always_inline)) {
        float* const powers = power;
        const double* const magnitudes = magnitude;
        const std::int32_t count = end;
        for (std::int32_t i = 0; i < count; ++i)
            powers[i] = static_cast<float>(magnitudes[i] * magnitudes[i]);
    });
    // The energy is stored before the calls below, so that its sum stays in
    // a register (a value live across a call would be kept on the stack).
    double energy = 0.0;
    for (std::int32_t i = 0; i < bins; ++i)
        energy += static_cast<float>(magnitude[i] * magnitude[i]);
    rowEnergy[slot] = energy;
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
