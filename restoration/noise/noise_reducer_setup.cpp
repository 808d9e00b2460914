// NoiseReducer set-up: sizes for the rate, the secondary, the crossover
// weights, the low-pass mask, the bin ranges of the per-bin work, and reset.

#include "restoration/noise/noise_reducer.h"

#include "dsp/hann_window.h"
#include "dsp/power_of_two.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace ktr {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSilenceDb = -180.0f;
constexpr float kEmptyFloor = 1e9f;
// Entries the floor lists keep beyond the highest rank read.
constexpr std::int32_t kFloorListSlack = 16;
// Factors 2^(-1/6) and 2^(1/6): the +-1/6-octave neighbourhood of a bin.
constexpr double kSixthOctaveDown = 0.8908987181403393;
constexpr double kSixthOctaveUp = 1.122462048309373;

template <typename T>
void fillAll(std::vector<T>& v, T value)
{
    std::fill(v.begin(), v.end(), value);
}

} // namespace

NoiseReducer::NoiseReducer()
{
    settings.on = false;
    settings.recoveryAboveHz = 1000.0f;
    settings.transientDivider = true;
}

void NoiseReducer::init(double rate)
{
    sampleRate = rate;
    active = rate >= 16000.0 && rate <= 400000.0;

    transientExtractor.init(rate, 1);
    transientExtractor.gain = 1.0;
    transientExtractor.forced = true;

    const double target = 8192.0 * rate / 96000.0 / ratio;
    std::int32_t n = isSecondary ? 256 : 1024;
    while (n < std::lround(target))
        n *= 2;
    if (n / target > 1.414)
        n /= 2;
    fftSize = n;
    hop = n / 4;
    bins = n / 2 + 1;
    fft.init(n);
    window.resize(static_cast<size_t>(n));
    computePeriodicHannWindow(n, window.data());

    medianHalfWidth = std::max(static_cast<std::int32_t>(std::lround(400.0 * n / rate)) / 2, 1);
    historyFrames = std::max(static_cast<std::int32_t>(1.5 * rate / hop), 3);
    octaveOffset.resize(static_cast<size_t>(bins));
    binOctave.resize(static_cast<size_t>(bins));
    for (std::int32_t i = 0; i < bins; ++i) {
        octaveOffset[i] = std::log2(std::max(i * rate / n, 20.0) * 0.001);
        binOctave[i] = std::log2(std::max(i * rate / n, 1.0));
    }

    frameUnit = (isSecondary && tuning.scaleSecondaryDelays != 0) ? ratio : 1;
    erodeDelay = 2 * frameUnit;
    lookAhead = 3 * frameUnit;
    closeDelay = tuning.closeRadius * frameUnit;
    historyLength = frameUnit == 1 ? 32 : (ratio + frameUnit * (tuning.closeRadius + 5)) * 2 + 40;
    settleFrames = 2 * erodeDelay + 2 * closeDelay + lookAhead - 2;

    const size_t b = static_cast<size_t>(bins);
    for (std::vector<float>* w : {&openedFloor, &minFloor, &floorDeviation, &meanFloor, &medianBuffer,
                                  &gainWeight, &noiseFraction, &smoothedPresence})
        w->assign(b, 0.0f);
    percentileScratch.reserve(static_cast<size_t>(2 * medianHalfWidth + 1));
    for (std::vector<double>* w : {&cleanPower, &inputPower, &noisePower, &outputPower, &smoothingSum,
                                   &smoothingChange, &magnitudeRow, &trebleMix, &trebleLimit, &trebleRamp,
                                   &trebleExponent, &trebleBoost})
        w->assign(b, 0.0);
    trebleRampAbove = std::numeric_limits<double>::quiet_NaN();
    for (std::vector<double>* w : {&inputPowerSum, &noisePowerSum, &outputPowerSum})
        w->assign(b + 1, 0.0);
    bandLow.resize(b);
    bandHigh.resize(b);
    for (std::int32_t i = 0; i < bins; ++i) {
        bandLow[i] = std::max(static_cast<std::int32_t>(std::floor(i * kSixthOctaveDown)), 1);
        bandHigh[i] =
            std::min(std::max(static_cast<std::int32_t>(std::ceil(i * kSixthOctaveUp)), bandLow[i]), bins - 1);
    }
    trebleDecay = std::exp(-hop / (rate * trebleTimeConstant));
    lowBandCapEnd = 0;
    while (lowBandCapEnd < bins && lowBandCapEnd * rate / n < tuning.lowBandCapHz)
        ++lowBandCapEnd;
    floorFilterRadius = std::max(static_cast<std::int32_t>(std::lround(n * tuning.floorFilterHz / rate)), 1);
    frame.assign(static_cast<size_t>(n), {});
    windowedFrame.assign(static_cast<size_t>(n), 0.0);
    naturalPlaces.clear();
    if (fft.reversal.empty()) {
        naturalPlaces.resize(static_cast<size_t>(n));
        std::iota(naturalPlaces.begin(), naturalPlaces.end(), 0);
    }
    openedFloorPower.resize(bins);
    floorPower.resize(bins);

    const std::int32_t k = lookAhead + 2 * (closeDelay + erodeDelay);
    outputDelay = (k + 2) * hop + n + 64;
    latencySamples = active ? outputDelay + transientExtractor.delay() : 0;

    if (skipUnreadWork) {
        // A hop reads rows from the newest frame back to the oldest that the
        // time smoothing reads, F frames behind the gain frame; the main
        // reducer also makes up skipped resynthesis from frames as far back
        // as the output: no more rows are kept.
        std::int32_t rows = 2 + 2 * erodeDelay + 2 * closeDelay + 2 * lookAhead + 1;
        if (!isSecondary)
            rows = std::max(rows, (outputDelay + 1 + hop - 1) / hop);
        historyLength = std::min(historyLength, rows);
    }
    spectrumHistory.assign(static_cast<size_t>(historyLength) * b, {});
    spectrumFrame.assign(static_cast<size_t>(historyLength), -1);
    measuredFrame.assign(static_cast<size_t>(historyLength), -1);

    // The rings hold what is still read: the output reads outputDelay
    // samples behind the newest input, and a frame whose analysis or
    // resynthesis was skipped is made up from up to a frame further back.
    ringSize = nextPowerOfTwo(outputDelay + 1);
    while (ringSize < minRingSize)
        ringSize *= 2;
    mask = ringSize - 1;
    inputRingSize = std::max(ringSize, nextPowerOfTwo(outputDelay + n + 1));
    inputMask = inputRingSize - 1;

    crossoverWeights.clear();
    if (isSecondary || (tuning.secondaryEnabled != 0 && active)) {
        crossoverWeights.resize(b);
        const double edge = std::log2(tuning.crossoverHz);
        for (std::int32_t i = 0; i < bins; ++i) {
            const double octave = binOctave[i];
            const double d = 2.0 * (octave - edge);
            double w;
            if (d <= -1.0)
                w = 0.0;
            else if (d >= 0.0)
                w = 1.0;
            else
                w = 0.5 - 0.5 * std::cos(2.0 * kPi * (octave - edge) + kPi);
            crossoverWeights[i] = isSecondary ? w : 1.0 - w;
        }
    }

    // The main reducer's output carries only bins of non-zero weight; the
    // bins that feed them reach further by the treble neighbourhood, the
    // floor's mean, minimum, maximum and median filters and the level median.
    // There is no such limit at the low end: the treble band ratios take
    // differences of running-power sums from bin 0 up, whose bits depend on
    // every bin below, and those powers take the whole estimate and gain
    // chain of each bin.
    weightEnd = powerEnd = levelEnd = floorEnd = bins;
    weightStart = 0;
    if (skipUnreadWork)
        while (weightStart < bins && !crossoverWeights.empty() && crossoverWeights[weightStart] == 0.0)
            ++weightStart;
    if (skipUnreadWork && !isSecondary && !crossoverWeights.empty()) {
        weightEnd = 0;
        for (std::int32_t i = 0; i < bins; ++i)
            if (crossoverWeights[i] != 0.0)
                weightEnd = i + 1;
        powerEnd = weightEnd > 0 ? std::min(bandHigh[weightEnd - 1] + 1, bins) : 0;
        levelEnd = std::min(powerEnd + medianHalfWidth, bins);
        floorEnd = std::min(powerEnd + medianHalfWidth + 2 * floorFilterRadius + tuning.floorMeanRadius, bins);
    }

    // Per-frame histories keep the floorEnd bins that are computed; the
    // activity test's sum over all bins is kept per row.
    historyStride = floorEnd;
    const size_t stride = static_cast<size_t>(historyStride);
    const size_t cells = static_cast<size_t>(historyLength) * stride;
    levelHistory.assign(cells, kSilenceDb);
    floorHistory.assign(cells, kSilenceDb);
    for (std::vector<float>* h : {&powerHistory, &noiseProbability, &erodedPresence, &openedPresence,
                                  &dilatedPresence, &closedPresence})
        h->assign(cells, 0.0f);
    rowEnergy.assign(static_cast<size_t>(historyLength), 0.0);
    floorEntry.assign(stride, 0.0f);
    for (std::vector<double>* w : {&scratchSum, &scratchArgument, &scratchXi, &scratchTerm})
        w->assign(stride, 0.0);
    // The floor reads rank lround((fill - 1) x 0.05) at most; the lists keep
    // room beyond it, so that they rarely run short and need a rescan.
    const auto topRank = static_cast<std::int32_t>(std::lround((historyFrames - 1) * 0.05));
    floorOrder.init(historyStride, historyFrames, (topRank + 1 + kFloorListSlack + 7) / 8 * 8);
    logPresence.assign(static_cast<size_t>(kLogRows) * stride, 0.0);
    presenceLog.resize(historyStride);
    smoothedExp.resize(historyStride);
    // Blocks gain over reading 2r + 1 rows from r = 2 on.
    blockExtremes = skipUnreadWork && erodeDelay >= 2 && closeDelay >= 2;
    if (blockExtremes) {
        erodeExtreme.init(erodeDelay, historyStride);
        openExtreme.init(erodeDelay, historyStride);
        dilateExtreme.init(closeDelay, historyStride);
        closeExtreme.init(closeDelay, historyStride);
        neighbourExtreme.init(frameUnit, historyStride);
        neighbourPresence.assign(static_cast<size_t>(historyStride), 0.0f);
    }

    secondary.reset();
    if (tuning.secondaryEnabled != 0 && active && !isSecondary) {
        secondary = std::make_unique<NoiseReducer>();
        NoiseReducer& s = *secondary;
        const std::int32_t keep = s.tuning.secondaryEnabled;
        s.tuning = tuning;
        s.tuning.secondaryEnabled = keep;
        s.isSecondary = true;
        s.skipUnreadWork = skipUnreadWork;
        s.ratio = tuning.secondaryRatio;
        s.minRingSize = ringSize;
        s.tuning.decisionSmoothing = std::pow(tuning.decisionSmoothing, 1.0 / s.ratio);
        s.init(rate);
        updateLowpassMask();
        s.applySettings(settings);
    }

    const size_t r = static_cast<size_t>(ringSize);
    const size_t inputR = static_cast<size_t>(inputRingSize);
    analysisRing.assign(inputR, 0.0);
    noiseRing.assign(r, 0.0);
    trebleRing.assign(r, 0.0);
    // The secondary is fed the analysed signal alone and its output is read
    // from its noise and treble rings: it keeps no dry, transient or
    // resynthesis ring.
    transientRing.assign(isSecondary ? 0 : inputR, 0.0);
    for (std::vector<double>* ring : {&dryRing, &resynthesisRing, &resynthesisTransientRing})
        ring->assign(isSecondary ? 0 : r, 0.0);
    transientFrame.assign(static_cast<size_t>(n), {});
    // Sized here so that a later cutoff change on the worker thread does not allocate.
    lowpassMask.assign(b, 1.0);
    lowpassEnd = bins;
    lastCutoff = -1.0;
    updateLowpassMask();

    for (std::vector<double>* chunk : {&inputChunk, &delayedChunk, &emphasisedChunk, &transientChunk})
        chunk->reserve(kMaxChunk);
    reset();
}

void NoiseReducer::reset()
{
    transientExtractor.reset();
    if (secondary)
        secondary->reset();
    for (std::vector<double>* ring : {&analysisRing, &dryRing, &transientRing, &noiseRing, &trebleRing,
                                      &resynthesisRing, &resynthesisTransientRing})
        fillAll(*ring, 0.0);
    lastResynthesisFrame = -1;
    resynthesisStart = 0;
    resynthesisEnd = -1;
    skippedFrom = -1;
    fillAll(spectrumFrame, std::int64_t{-1});
    fillAll(measuredFrame, std::int64_t{-1});
    fillAll(floorHistory, kSilenceDb);
    fillAll(levelHistory, kSilenceDb);
    for (std::vector<float>* h : {&powerHistory, &noiseProbability, &erodedPresence, &openedPresence,
                                  &dilatedPresence, &closedPresence})
        fillAll(*h, 0.0f);
    fillAll(spectrumHistory, Complex{});
    fillAll(rowEnergy, 0.0);
    for (std::vector<double>* p : {&inputPower, &noisePower, &outputPower, &cleanPower})
        fillAll(*p, 0.0);
    trebleFrames = 0;
    floorOrder.reset(kEmptyFloor);
    written = 0;
    frameCount = 0;
    historyCount = 0;
    activeRun = 0;
    onFrame = std::numeric_limits<std::int64_t>::min() / 2;
    lastHopOn = true;
    for (std::int32_t row = 0; row < kLogRows; ++row)
        logFrame[row] = -1;
    erodeExtreme.reset();
    openExtreme.reset();
    dilateExtreme.reset();
    closeExtreme.reset();
    neighbourExtreme.reset();
}

void NoiseReducer::applySettings(const NoiseReductionSettings& s)
{
    for (NoiseReducer* r = this; r != nullptr; r = r->secondary.get()) {
        r->settings = s;
        r->updateLowpassMask();
    }
}

void NoiseReducer::updateLowpassMask()
{
    const double cutoff = settings.lowpassHz;
    if (!(active && bins > 0 && cutoff > 0.0 && cutoff < sampleRate / 2.0)) {
        lowpassActive = false;
        return;
    }
    lowpassActive = true;
    if (cutoff == lastCutoff && lowpassMask.size() == static_cast<size_t>(bins))
        return;
    lastCutoff = cutoff;
    lowpassMask.resize(static_cast<size_t>(bins));
    for (std::int32_t i = 0; i < bins; ++i) {
        const double f = i * sampleRate / fftSize;
        if (f <= cutoff)
            lowpassMask[i] = 1.0;
        else if (f >= cutoff + lowpassTaperHz)
            lowpassMask[i] = 0.0;
        else
            lowpassMask[i] = 0.5 + 0.5 * std::cos((f - cutoff) * kPi / lowpassTaperHz);
    }
    lowpassEnd = bins;
    while (lowpassEnd > 0 && lowpassMask[lowpassEnd - 1] == 0.0)
        --lowpassEnd;
}

} // namespace ktr
