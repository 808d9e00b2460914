// DeClicker::init: every length, band, filter, ring and the latency from the
// sample rate, with all work room reserved so that processing never allocates.

#include "restoration/declick/declicker.h"

#include "dsp/bandpass_fir_design.h"
#include "dsp/hann_window.h"
#include "dsp/power_of_two.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

std::int32_t roundToInt(double x)
{
    return static_cast<std::int32_t>(std::lround(x));
}

std::int32_t truncToInt(double x)
{
    return static_cast<std::int32_t>(std::trunc(x));
}

template <typename T>
void zeroFill(std::vector<T>& v, std::int64_t n)
{
    // Replaces both size and contents, so a second init carries no old samples over.
    v.assign(static_cast<std::size_t>(n), T{});
}

// Values for 96 kHz. Band 0 takes its decimation and order from the tuning instead of its row.
struct DetectionRow {
    std::int32_t decimationAt96k;
    std::int32_t lpcOrder;
    double maxRunMs;
    double shiftWeight;
    double gain;
    bool lowFrequency;
};

constexpr DetectionRow kDetectionRows[DeClicker::kDetectionBandCount] = {
    {1, 32, 2.0, -1.0, 1.0, false},
    {4, 24, 6.0, -0.33, 1.0, false},
    {16, 16, 15.0, 0.33, 0.55, true},
    {64, 12, 30.0, 1.0, 0.55, true},
};

// An upper edge of 1e9 stands for no edge of its own; init cuts it to levelBandUpperLimitHz.
struct LevelRow {
    double lowerHz;
    double upperHz;
    std::int32_t halfLengthAt96k;
    double windowMs;
    double offsetDb;
};

constexpr LevelRow kLevelRows[DeClicker::kMaxLevelBands] = {
    {1000.0, 4000.0, 192, 0.3, 0.0},
    {4000.0, 16000.0, 64, 0.12, 0.0},
    {16000.0, 1e9, 32, 0.08, 3.0},
};

} // namespace

// The order of the sections matters: the lengths set the bands, the bands set the latency, the
// latency sets the ring length, and the work room depends on all of them. It allocates, so it
// belongs to set-up and not to processing.
void DeClicker::init(double rate)
{
    sampleRate = rate;
    // Written as a negated range because NaN fails both comparisons and so ends up here too.
    if (!(rate >= 16000.0 && rate <= 400000.0)) {
        active = false;
        latencySamples = 0;
        for (auto* ring : {&rawRing, &processedRing, &detectionRing}) ring->clear();
        levelRing.clear();
        levelBandRing.clear();
        for (DetectionBand& band : detectionBands) {
            band.decimatedRing.clear();
            band.errorRing.clear();
            band.rmsRing.clear();
            band.normalizedRing.clear();
        }
        for (LevelBand& band : levelBands) {
            for (auto* ring : {&band.bandRing, &band.blockMeans, &band.floorTrack, &band.clippedMeans, &band.floor})
                ring->clear();
            band.levelDb.clear();
        }
        levelBandCount = 0;
        return;
    }

    active = true;
    // The rate relative to 96 kHz, so lengths given at that rate keep their duration: 48 kHz gives
    // 0.5 and halves them.
    scale = rate * 1.0416666666666666e-05;
    const double sr = rate;

    hopSize = std::max({roundToInt(sr * 0.005333333333333333), 1, 64});
    blockSize = std::max(roundToInt(scale * 2048), 1);
    lookAhead = std::max(roundToInt(scale * 4096), 1);
    lookBack = std::max(roundToInt(scale * 4096), 1);
    bandRepairContext = std::max(roundToInt(scale * bandRepairContextAt96k), 1);
    bandMeasureSpan = std::max(roundToInt(scale * 1024), 1);
    crossoverFftSize = nextPowerOfTwo(std::max(roundToInt(scale * 4096), 1));
    minMeasureSpan = std::max(roundToInt(scale * 64), 1);
    minArOrder = std::max({roundToInt(scale * 128), 1, 32});
    // The upper order can never drop below the lower one, whatever the rounding does.
    maxArOrder = std::max(minArOrder, std::max(roundToInt(scale * 512), 1));
    detectMargin = truncToInt(sr * 0.008);
    minEventLength = truncToInt(sr * 0.0004);
    eventLeadPad = 3 + truncToInt(sr * 3e-05);
    mergeGap = truncToInt(sr * 0.0003);
    maxRegionMultiBand = truncToInt(sr * 0.01);
    maxRegionSingleBand = truncToInt(sr * 0.0015);
    lowFrequencyMaxLength = truncToInt(sr * 0.032);
    lowFrequencyPad = roundToInt(sr * 0.004);
    residualHoldOff = std::max(roundToInt(scale * residualHoldOffAt96k), 1);
    floorWindowBlocks = std::max(truncToInt(sr * 0.0075), 5);

    // Detection bands.
    for (std::int32_t b = 0; b < kDetectionBandCount; ++b) {
        const DetectionRow& row = kDetectionRows[b];
        DetectionBand& band = detectionBands[b];
        std::int32_t d = 1;
        if (b == 0) {
            // With the default reference of 96 kHz, band 0 is decimated only above 144 kHz: 192
            // kHz gives 2, while 96 kHz and below stay at 1.
            if (bandZeroReferenceRate > 0.0 && sr > 1.5 * bandZeroReferenceRate)
                d = roundToInt(sr / bandZeroReferenceRate);
        } else {
            // At least 2, so these bands always have a filter and a decimated ring. At 16 kHz the
            // second band would otherwise round to 1.
            d = std::max(roundToInt(scale * row.decimationAt96k), 2);
        }
        band.decimation = d;
        if (b == 0) {
            // Dividing by d gives the rate the band really runs at: 192 kHz decimated by 2 yields
            // order 32 again, and 44.1 kHz yields 15.
            band.lpcOrder = std::min(std::max(roundToInt(scale / d * bandZeroLpcOrderAt96k), 12), 128);
            band.windowLength = std::max(roundToInt(scale / d * bandZeroWindowAt96k), 128);
        } else {
            band.lpcOrder = row.lpcOrder;
            // Decimation already follows the rate, so these windows stay fixed in decimated
            // samples: 512, 128 and 128, the last one raised from 32.
            band.windowLength = std::max(2048 / row.decimationAt96k, 128);
        }
        const double rmsSeconds = b == 0 ? bandZeroRmsSeconds : 0.02;
        // Counted in decimated samples. The 20 ms of the slowest band would be 30 values at 96 kHz
        // and are raised to 64.
        band.rmsLength = std::max(truncToInt(rmsSeconds * sr / d), 64);
        band.joinGap = std::max(truncToInt(sr * 0.0003 / d), 2);
        band.shiftWeight = row.shiftWeight;
        band.gain = row.gain;
        band.lowFrequency = row.lowFrequency;
        // In full-rate samples, with four decimated steps of slack for the coarser grid: 192 + 4 =
        // 196 for band 0 at 96 kHz.
        band.maxRunLength = sr * row.maxRunMs * 0.001 + 4.0 * d;
        if (d >= 2) {
            // Ten decimated steps on each side of the centre tap. Edges are fractions of Nyquist,
            // so 1/d is the Nyquist frequency after decimation.
            band.firHalfLength = 10 * d;
            band.decimationFir = designBandpassFir(2 * 10 * d + 1, {{0.0, 1.0 / d}}, 5.0);
        } else {
            // The band reads the detection ring directly; a filter left from an
            // earlier rate would make a re-initialised stage differ from a fresh one.
            band.firHalfLength = 0;
            band.decimationFir.clear();
        }
    }

    // Level bands: a row whose lower edge lies too close to Nyquist is left out.
    levelBandCount = 0;
    for (const LevelRow& row : kLevelRows) {
        // At 32 kHz the limit is 14400 Hz and the 16 kHz row drops out. Kept rows fill levelBands
        // from the front, so the first levelBandCount entries are the valid ones.
        if (row.lowerHz >= 0.45 * sr)
            continue;
        LevelBand& band = levelBands[levelBandCount++];
        band.firHalfLength = std::max(roundToInt(scale * row.halfLengthAt96k), 8);
        const double upper = std::min(row.upperHz, levelBandUpperLimitHz);
        const std::int32_t taps = 2 * band.firHalfLength + 1;
        // An upper edge at or past Nyquist becomes an open top: at 44.1 kHz the last row is a
        // plain high-pass.
        if (upper >= sr / 2)
            band.bandPassFir = designBandpassFir(taps, {{row.lowerHz * 2 / sr, 1.0}}, 6.0);
        else
            band.bandPassFir = designBandpassFir(taps, {{row.lowerHz * 2 / sr, upper * 2 / sr}}, 6.0);
        band.levelWindow = std::max(truncToInt(sr * 0.001 * row.windowMs), 1);
        band.offsetDb = row.offsetDb;
    }
    // Slots left from an earlier rate go back to defaults, which also drops their rings.
    for (std::int32_t k = levelBandCount; k < kMaxLevelBands; ++k)
        levelBands[k] = LevelBand{};

    // Latency: the slower of the level and the detection analyses, then the
    // look-ahead, the block, the margins and the repair context.
    const std::int32_t x = floorWindowBlocks;
    std::int32_t levelDelay = 0;
    for (std::int32_t k = 0; k < levelBandCount; ++k) {
        const LevelBand& band = levelBands[k];
        // Two floor averages each wait x - x / 2 blocks of 16 samples, hence the 32. With the
        // default tuning at 96 kHz, x is 720 and the slowest band needs 11520 + 16 + 28 + 192 =
        // 11756 samples.
        levelDelay = std::max(levelDelay, 32 * (x - x / 2) + 16 + band.levelWindow + band.firHalfLength);
    }
    std::int32_t detectionDelay = 0;
    for (const DetectionBand& band : detectionBands) {
        const std::int32_t d = band.decimation;
        const std::int32_t w = band.windowLength;
        const std::int32_t h = band.rmsLength;
        // Decimated lengths are multiplied by d to get samples, and two centred averages of length
        // h each wait h - h / 2. At 96 kHz the slowest band is the last: 704 + 64 * (128 + 64 +
        // 64) = 17088.
        const std::int32_t delay = (d >= 2 ? d + band.firHalfLength : 0) +
                                   d * (w + std::max(w / 2, 2 * band.lpcOrder) + 2 * (h - h / 2));
        detectionDelay = std::max(detectionDelay, delay);
    }
    // Two hops are added because the analyses run only at hop boundaries. The terms above give
    // 27522 samples at 96 kHz with the default tuning; shortening any of them could let samples
    // leave before their block is decided.
    latencySamples = std::max(levelDelay, detectionDelay) + lowFrequencyPad + detectMargin + bandRepairContext +
                     lookAhead + blockSize + 2 * hopSize + 66;

    // Rings.
    historyLength = nextPowerOfTwo(roundToInt(scale * 65536) + 2 * latencySamples);
    ringMask = historyLength - 1;
    zeroFill(rawRing, historyLength);
    zeroFill(processedRing, historyLength);
    zeroFill(detectionRing, historyLength);
    zeroFill(levelRing, historyLength);
    zeroFill(levelBandRing, historyLength);
    std::int32_t longestEnvelopeWindow = 0;
    std::int32_t highestOrder = 0;
    for (DetectionBand& band : detectionBands) {
        // Rounded up because a decimation such as 7 does not divide the history into a power of
        // two, which the band's mask needs.
        const std::int32_t n = nextPowerOfTwo(historyLength / band.decimation);
        if (band.decimation >= 2)
            zeroFill(band.decimatedRing, n);
        else
            band.decimatedRing.clear();
        zeroFill(band.errorRing, n);
        zeroFill(band.rmsRing, n);
        zeroFill(band.normalizedRing, n);
        longestEnvelopeWindow = std::max(longestEnvelopeWindow, band.windowLength);
        highestOrder = std::max(highestOrder, band.lpcOrder);
    }
    for (std::int32_t k = 0; k < levelBandCount; ++k) {
        LevelBand& band = levelBands[k];
        zeroFill(band.bandRing, historyLength);
        zeroFill(band.levelDb, historyLength);
        // One entry for each 16-sample block, covering the same time as the sample rings.
        for (auto* ring : {&band.blockMeans, &band.floorTrack, &band.clippedMeans, &band.floor})
            zeroFill(*ring, historyLength / 16);
    }

    // Transform plans, slot k for size 2^k.
    const std::int32_t largestPlan = nextPowerOfTwo(std::max(crossoverFftSize, 17 * maxArOrder + 1));
    for (std::int32_t size = 256; size <= largestPlan; size *= 2)
        fftPlans[static_cast<std::size_t>(ceilLog2(size))].init(size);

    // Crossover weights and the bins each band covers.
    crossoverWeights(crossoverFftSize, crossoverWeightsMain);
    const std::int32_t bins = crossoverFftSize / 2 + 1;
    for (std::int32_t m = 0; m < kCrossoverBandCount; ++m) {
        // Starts as an empty range, first above end, so a band without any non-zero weight stays
        // empty. The end is exclusive.
        crossoverFirstBin[m] = bins;
        crossoverEndBin[m] = 0;
        for (std::int32_t i = 0; i < bins; ++i) {
            if (crossoverWeightsMain[static_cast<std::size_t>(m * bins + i)] != 0.0) {
                crossoverFirstBin[m] = std::min(crossoverFirstBin[m], i);
                crossoverEndBin[m] = i + 1;
            }
        }
    }
    // Room for the context on both sides and one more sample: 4097 becomes 8192 at 96 kHz.
    bandRepairFftSize = nextPowerOfTwo(2 * bandRepairContext + 1);
    crossoverWeights(bandRepairFftSize, crossoverWeightsRepair);
    crossoverWeights(2 * bandRepairFftSize, crossoverWeightsRepairDouble);
    FftPlan& doublePlan = fftPlans[static_cast<std::size_t>(ceilLog2(2 * bandRepairFftSize))];
    // The loop above may already have built this size; a plan of size 0 has not been set up.
    if (doublePlan.size == 0)
        doublePlan.init(2 * bandRepairFftSize);

    // Low-frequency tail filters: a 1 kHz low-pass and the 16:1 decimator.
    lowPassHalfLength = roundToInt(sr * 0.0025);
    lowPassFir = designBandpassFir(2 * lowPassHalfLength + 1, {{0.0, 2000 / sr}}, 6.0);
    decimatorHalfLength = 160;
    // 321 taps are 2 * 160 + 1, and 0.0625 is 1/16, the Nyquist edge after 16:1 decimation.
    decimatorFir = designBandpassFir(321, {{0.0, 0.0625}}, 5.0);
    for (double& tap : decimatorFir) tap *= 16.0;

    // Work room of the analyses: the envelope windows (the first window of a
    // band is shorter, the others span 2 W), the filters' linear copies and
    // the 1-ms blocks of the longest energy median.
    envelopeWork.reserve(2 * longestEnvelopeWindow, highestOrder);
    envelopeWork.clearWindows();
    // Each band needs both window lengths prepared here, since the first one appears only after a
    // reset; for W = 2048 they are 3072 and 4096.
    for (const DetectionBand& band : detectionBands) {
        const std::int32_t w = band.windowLength;
        envelopeWork.prepareWindow(w / 2 + w);
        envelopeWork.prepareWindow(2 * (w / 2) + w);
    }
    std::int32_t longestFir = 0;
    // The decimation is added because a hop may start partway through a decimated step.
    for (const DetectionBand& band : detectionBands) longestFir = std::max(longestFir, band.firHalfLength + band.decimation);
    for (std::int32_t k = 0; k < levelBandCount; ++k) longestFir = std::max(longestFir, levelBands[k].firHalfLength);
    analysisScratch.reserve(static_cast<std::size_t>(hopSize + 2 * longestFir + 64));
    envelopeScratch.reserve(static_cast<std::size_t>(std::max(hopSize, longestEnvelopeWindow) + 64));
    const std::int32_t msBlock = std::max(roundToInt(sr * 0.001), 1);
    medianScratch.reserve(static_cast<std::size_t>(historyLength / msBlock + 64));
    // Twenty entries for each second, so 30 seconds give 600, and never fewer than one.
    backgroundHistory.init(truncToInt(std::max(backgroundHistorySeconds * 20, 1.0)));
    // These four read the lengths, orders and rate set above, so they cannot move further up.
    prepareGapRepair();
    prepareBandRepair();
    prepareResidualDetector();
    prepareLowFrequencyTail();

    // Region lists for the densest block: runs of every band, near-threshold
    // and level runs, each at least a merge gap apart over the scan span.
    const std::int64_t span = lookBack + blockSize + lookAhead + 2 * detectMargin;
    // At 96 kHz the span is 11776 and the merge gap 28, so each list gets 6 * (406 + 16) = 2532
    // places.
    const auto regionRoom = static_cast<std::size_t>(6 * (span / (mergeGap + 1) + 16));
    for (auto* list : {&candidates, &expandedRegions, &mergedRegions, &mergedHighRegions, &nearThresholdRegions,
                       &protectedRegions, &periodicLevelRegions})
        list->reserve(regionRoom);
    // Remembered level scans: eight slots for each block of a detection range.
    levelScanCache.assign(static_cast<std::size_t>(8 * nextPowerOfTwo(static_cast<std::int32_t>(span / 16) + 1)),
                          LevelScanEntry{});
    // The block means of one scan and their squares.
    levelScratch.reserve(static_cast<std::size_t>(10 * std::lround(periodMaxMs * 6.25e-05 * sr) + 16));

    // Comes last because it clears the rings at their new sizes and puts every position back to
    // the start.
    reset();
}

} // namespace ktr
