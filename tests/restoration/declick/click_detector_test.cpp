// DeClicker::detect on analyses written by hand: the thresholds of a block,
// the run rules of every band, near-threshold regions and their trains,
// level candidates with their excess, periodicity and quiet tests,
// protection, widening, merging and the folding of loud neighbours.

#include "restoration/declick/declicker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace ktr {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A stage set up for the rate whose analyses the test writes itself.
struct Analyses {
    explicit Analyses(double rate = 48000.0, DeClickSettings s = {})
    {
        d = std::make_unique<DeClicker>();
        d->init(rate);
        d->setSettings(s);
        d->written = 60000;
        d->firstSignalPosition = 0;
        for (std::int32_t k = 0; k < d->levelBandCount; ++k) d->levelBands[k].blockMeanCount = 3500;
    }
    void bandValue(std::int32_t b, std::int64_t i, float v)
    {
        DetectionBand& band = d->detectionBands[b];
        band.normalizedRing[static_cast<std::size_t>(i & static_cast<std::int64_t>(band.normalizedRing.size() - 1))] = v;
    }
    // Band b above v at the decimated indices covering samples [from, to).
    void bandSpan(std::int32_t b, std::int64_t from, std::int64_t to, float v)
    {
        const std::int64_t D = d->detectionBands[b].decimation;
        for (std::int64_t i = from / D; i < (to + D - 1) / D; ++i) bandValue(b, i, v);
    }
    void level(std::int64_t from, std::int64_t to, float dB, std::uint8_t band = 0)
    {
        for (std::int64_t x = from; x < to; ++x) {
            d->levelRing[static_cast<std::size_t>(x & d->ringMask)] = dB;
            d->levelBandRing[static_cast<std::size_t>(x & d->ringMask)] = band;
        }
    }
    // A steady periodic pattern of level-band block means around block c
    // (period in blocks, the peak block at c).
    void periodicBlocks(std::int32_t k, std::int64_t c, double period)
    {
        LevelBand& band = d->levelBands[k];
        const auto mask = static_cast<std::int64_t>(band.blockMeans.size() - 1);
        for (std::int64_t i = c - 400; i < c + 400; ++i)
            band.blockMeans[static_cast<std::size_t>(i & mask)] =
                -40.0 + 10.0 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i - c) / period);
    }
    void quietBackground()
    {
        for (int i = 0; i < 6; ++i) d->backgroundHistory.pushBack(1e-6);
    }
    void loudSurroundings(std::int64_t from, std::int64_t to)
    {
        for (std::int64_t x = from; x < to; ++x) d->rawRing[static_cast<std::size_t>(x & d->ringMask)] = 0.3;
    }
    void detect(std::int64_t from = 20000, std::int64_t to = 40000) { d->detect(from, to); }
    std::unique_ptr<DeClicker> d;
};

DeClickSettings withThreshold(float t, float shift = 0.0f, std::int32_t singleBand = 0)
{
    DeClickSettings s;
    s.threshold = t;
    s.freqShift = shift;
    s.singleBand = singleBand;
    return s;
}

TEST(ClickDetector, ThresholdsOfTheBlock)
{
    const struct {
        double threshold, u, m, feature;
    } cases[] = {{0, 21.746, 26, 4.946}, {5, 8, 16, 3}, {10, 4.756, 10.4, 1.820}, {kNaN, 21.746, 26, 4.946}};
    for (const auto& c : cases) {
        Analyses a(48000, withThreshold(static_cast<float>(c.threshold)));
        a.detect();
        const double gains[] = {1, 1, 0.55, 0.55};
        for (int b = 0; b < 4; ++b) EXPECT_NEAR(a.d->bandThresholds[b], c.u * gains[b], 2e-3) << c.threshold << b;
        EXPECT_EQ(a.d->bandZeroThreshold, a.d->bandThresholds[0]);
        EXPECT_NEAR(a.d->levelThreshold, c.m, 1e-9) << c.threshold;
        EXPECT_NEAR(a.d->thresholdFeature, c.feature, 1e-3) << c.threshold;
        EXPECT_FALSE(a.d->singleBandActive);
        EXPECT_EQ(a.d->maxRegionLength, 480);
    }

    Analyses single(48000, withThreshold(5, 10, 1));
    single.detect();
    EXPECT_DOUBLE_EQ(single.d->bandZeroThreshold, 4.8);
    EXPECT_TRUE(single.d->singleBandActive);
    EXPECT_EQ(single.d->maxRegionLength, 72);
    for (double f : single.d->shiftFactors) EXPECT_EQ(f, 1.0);  // single-band mode ignores the shift

    // Freq. Shift +10: bands 0 and 1 more sensitive, 2 and 3 less, level 2.5 dB lower.
    Analyses shifted(48000, withThreshold(5, 10));
    shifted.detect();
    const double ratios[] = {std::pow(2.0, -0.5), std::pow(2.0, -0.165), std::pow(2.0, 0.33), 2.0};
    const double base[] = {8, 8, 4.4, 4.4};
    for (int b = 0; b < 4; ++b) EXPECT_NEAR(shifted.d->bandThresholds[b], base[b] * ratios[b], 1e-9) << b;
    EXPECT_DOUBLE_EQ(shifted.d->levelThreshold, 13.5);
    const double factors[] = {std::pow(2.0, 10 / 3.0), std::pow(2.0, 2.5), std::pow(2.0, 1.25), std::pow(2.0, 10 / 15.0)};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(shifted.d->shiftFactors[i], factors[i]);
}

TEST(ClickDetector, ProtectAndClickSizeValues)
{
    const struct {
        double protect, rise, headroom, ratio, correlation, modelProtect, probability;
        std::int32_t bandCount;
    } cases[] = {
        {0, 9, 6, 1, 1.0, 1.0, 0.12, 3},
        {10, 1, 14, 4, 0.7, 0.3, 0.32, 4},
        {7.5, 3.0 * std::pow(3.0, -0.5), 12, 2.0 * std::sqrt(2.0), 0.775, 0.45, 0.27, 4},
        {7.4, 3.0 * std::pow(3.0, -0.48), 11.92, 2.0 * std::pow(2.0, 0.48), 0.778, 0.456, 0.268, 3},
        {kNaN, 9, 6, 1, 1.0, 1.0, 0.12, 3},
    };
    for (const auto& c : cases) {
        DeClickSettings s;
        s.protect = static_cast<float>(c.protect);
        Analyses a(48000, s);
        a.detect();
        EXPECT_NEAR(a.d->onsetRiseDb, c.rise, 1e-6) << c.protect;
        EXPECT_NEAR(a.d->onsetHeadroomDb, c.headroom, 1e-6) << c.protect;
        EXPECT_NEAR(a.d->protectBandRatio, c.ratio, 1e-6) << c.protect;
        EXPECT_NEAR(a.d->periodicCorrelationMin, c.correlation, 1e-6) << c.protect;
        EXPECT_NEAR(a.d->eventModelProtect, c.modelProtect, 1e-6) << c.protect;
        EXPECT_NEAR(a.d->protectProbability(), c.probability, 1e-6) << c.protect;
        EXPECT_EQ(a.d->protectBandCount, c.bandCount) << c.protect;
    }

    const struct {
        double ms;
        std::int32_t margin;
    } sizes[] = {{2.5, 120}, {4.0, 192}, {6.0, 192}, {0.0, 0}, {-1.0, 0}, {kNaN, 0}};
    for (const auto& c : sizes) {
        DeClickSettings s;
        s.clickSizeMs = static_cast<float>(c.ms);
        Analyses a(48000, s);
        a.detect();
        EXPECT_EQ(a.d->repairMargin, c.margin) << c.ms;
    }
}

TEST(ClickDetector, BandRunsJoinWithinTheGapAndTooLongRunsAreDropped)
{
    Analyses a;
    a.bandValue(0, 25000, 9.0f);
    a.bandValue(0, 25014, 9.0f);  // 14 indices later: the same run
    a.bandValue(0, 26000, 9.0f);
    a.bandValue(0, 26015, 9.0f);  // 15 later: a run of its own
    a.bandSpan(0, 30000, 30090, 9.0f);  // 90 + 10 = 100 <= 96 + 4: kept
    a.bandSpan(0, 32000, 32091, 9.0f);  // 101: dropped, not cut
    a.bandSpan(1, 34000, 34002, 9.0f);  // band 1 at 2: index 17000
    a.bandSpan(3, 35000, 35010, 9.0f);  // low-frequency band: indices 1093, 1094
    a.detect();
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
        {24995, 25020}, {25995, 26006}, {26010, 26021}, {29995, 30095}, {34000 - 7, 34002 + 7}};
    ASSERT_EQ(a.d->candidates.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(a.d->candidates[i].start, expected[i].first) << i;
        EXPECT_EQ(a.d->candidates[i].end, expected[i].second) << i;
        EXPECT_EQ(a.d->candidates[i].kind, i < 4 ? 0x1 : 0x2) << i;
    }
    // Candidates widen by the lead pad and 3 samples, to at least the shortest event.
    EXPECT_EQ(a.d->mergedRegions[0].start, 24995 - 4);
    EXPECT_EQ(a.d->mergedRegions[0].end, 25020 + 3);
    // Band 3 goes straight to the merge: [1093 * 32 - 67, 1095 * 32 + 67).
    const ClickRegion& low = a.d->mergedRegions.back();
    EXPECT_EQ(low.start, 1093 * 32 - 67);
    EXPECT_EQ(low.end, 1095 * 32 + 67);
    EXPECT_EQ(low.kind, 0x8);
    EXPECT_EQ(low.lowFrequency, 1);
    EXPECT_EQ(a.d->mergedHighRegions.size(), a.d->mergedRegions.size() - 1);
}

TEST(ClickDetector, SingleBandModePadsBandZeroRunsOnly)
{
    Analyses a(48000, withThreshold(5, 0, 1));
    a.bandValue(0, 25000, 5.0f);   // above 4.8
    a.bandSpan(1, 30000, 30010, 50.0f);
    a.level(33000, 33010, 40.0f);
    a.detect();
    ASSERT_EQ(a.d->mergedRegions.size(), 1u);
    EXPECT_EQ(a.d->mergedRegions[0].start, 25000 - 9);
    EXPECT_EQ(a.d->mergedRegions[0].end, 25000 + 9);
    EXPECT_EQ(a.d->mergedRegions[0].kind, 0x1);
}

TEST(ClickDetector, NearThresholdRegionsAndTheirTrains)
{
    for (bool extraPrecision : {false, true}) {
        DeClickSettings s;
        s.extraPrecision = extraPrecision;
        Analyses a(48000, s);
        // Three near-threshold regions 10 ms apart (the middle is a train member),
        // a fourth far away, and one that also exceeds the threshold.
        for (std::int64_t x : {25000, 25480, 25960, 30000}) a.bandValue(0, x, 5.0f);
        a.bandValue(0, 34000, 5.0f);
        a.bandValue(0, 34003, 9.0f);
        a.detect();
        std::vector<std::int64_t> near;
        std::vector<std::int32_t> kinds;
        for (const ClickRegion& r : a.d->candidates)
            if ((r.kind & ~0x8000) == 0x800) {
                near.push_back(r.start + 5);
                kinds.push_back(r.kind);
            }
        if (extraPrecision) {
            EXPECT_EQ(near, (std::vector<std::int64_t>{25000, 25480, 25960, 30000}));
            EXPECT_EQ(kinds, (std::vector<std::int32_t>{0x800, 0x8800, 0x800, 0x800}));
        } else {
            EXPECT_EQ(near, (std::vector<std::int64_t>{25000, 25960, 30000}));
        }
        // Near-threshold regions merge last, one per gap; the run that exceeded
        // the threshold is a band-0 region.
        ASSERT_EQ(a.d->mergedRegions.size(), extraPrecision ? 5u : 4u);
        EXPECT_EQ(a.d->mergedRegions.back().kind, 0x1);
    }
}

TEST(ClickDetector, LevelRunsAreWeighedAgainstTheBandZeroError)
{
    // 2 dB over M: with the band-0 error at L0 / 3 the excess is -7.5 dB and
    // the run is rejected; at L0 / 2 (-4 dB) it becomes a level candidate.
    for (double fraction : {1.0 / 3.0, 0.5}) {
        Analyses a;
        a.level(28000, 28010, 18.0f, 1);
        a.bandSpan(0, 27990, 28020, static_cast<float>(8.0 * fraction));
        a.detect();
        if (fraction < 0.4) {
            EXPECT_TRUE(a.d->candidates.empty());
            EXPECT_TRUE(a.d->mergedRegions.empty());
        } else {
            ASSERT_EQ(a.d->candidates.size(), 1u);
            EXPECT_EQ(a.d->candidates[0].kind, 0x10 | (1 << 6));
            EXPECT_EQ(a.d->candidates[0].start, 28000);
            EXPECT_EQ(a.d->candidates[0].end, 28010);
        }
    }
}

TEST(ClickDetector, PeriodicLevelRunsAndTheirSurroundings)
{
    constexpr std::int64_t kPeak = 28000;
    const std::int64_t block = kPeak / 16;
    // Periodic and quiet: a candidate without the periodic mark.
    {
        Analyses a;
        a.level(kPeak, kPeak + 10, 30.0f);
        a.bandSpan(0, kPeak - 20, kPeak + 20, 3.0f);  // enough error for the excess, below near-threshold
        a.periodicBlocks(0, block, 10.0);
        a.quietBackground();
        a.detect();
        ASSERT_EQ(a.d->candidates.size(), 1u);
        EXPECT_EQ(a.d->candidates[0].kind, 0x10 | 0x20);
        EXPECT_TRUE(a.d->periodicLevelRegions.empty());
        EXPECT_LT(a.d->quietMeasure, 6.0);
    }
    // Periodic in loud surroundings: protected, and the band-0 run inside it goes.
    {
        Analyses a;
        a.level(kPeak, kPeak + 10, 30.0f);
        a.bandSpan(0, kPeak + 2, kPeak + 4, 9.0f);
        a.periodicBlocks(0, block, 10.0);
        a.quietBackground();
        a.loudSurroundings(kPeak - 15000, kPeak + 3000);
        a.d->bandZeroExcessRatioAt5 = 0.0;  // no band-0 override here
        a.detect();
        EXPECT_TRUE(a.d->candidates.empty());
        ASSERT_EQ(a.d->protectedRegions.size(), 1u);
        EXPECT_TRUE(a.d->mergedRegions.empty());
        EXPECT_GT(a.d->quietMeasure, 40.0);  // kept for the features
        // A strong band-0 error lifts the protection: a periodic-marked candidate.
        a.d->bandZeroExcessRatioAt5 = 1.0;
        a.detect();
        // ... and the band-0 run inside it is marked periodic as well.
        ASSERT_EQ(a.d->candidates.size(), 2u);
        EXPECT_EQ(a.d->candidates[0].kind, 0x1 | 0x100);
        EXPECT_EQ(a.d->candidates[1].kind, 0x10 | 0x20 | 0x100);
        EXPECT_EQ(a.d->periodicLevelRegions.size(), 1u);
    }
}

TEST(ClickDetector, TheBackwardPeriodicityScanNeedsRoom)
{
    // 48 kHz: lags 2..38 blocks, 152 blocks scanned from c -/+ 2.
    Analyses a;
    for (std::int64_t c : {152, 153}) {
        a.periodicBlocks(0, c, 10.0);
        EXPECT_EQ(a.d->levelPeriodicityScan(0, c, -1, -30.0), c == 153) << c;
        EXPECT_TRUE(a.d->levelPeriodicityScan(0, c, +1, -30.0)) << c;
        // A peak well above the pattern stands out of it.
        EXPECT_FALSE(a.d->levelPeriodicityScan(0, c, +1, -20.0)) << c;
    }
    // No pattern (a constant level): no best lag.
    LevelBand& band = a.d->levelBands[0];
    std::fill(band.blockMeans.begin(), band.blockMeans.end(), -50.0);
    EXPECT_FALSE(a.d->levelPeriodicityScan(0, 1000, +1, -50.0));
}

TEST(ClickDetector, ARememberedPeriodicityScanEqualsAFreshOne)
{
    // Block means with a period, a drift and noise in two bands: every scan
    // the detector can remember must give what a fresh scan gives.
    Analyses a;
    std::uint32_t seed = 5;
    for (std::int32_t k = 0; k < 2; ++k) {
        LevelBand& band = a.d->levelBands[k];
        for (std::size_t i = 0; i < band.blockMeans.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / 16777216.0;
            band.blockMeans[i] = -40.0 + 6.0 * std::cos(0.61 * static_cast<double>(i) + k) +
                                 0.002 * static_cast<double>(i) + (k == 0 ? 2.0 : 6.0) * noise;
        }
    }
    const auto same = [](const LevelScanEntry& x, const LevelScanEntry& y) {
        return x.bestLag == y.bestLag && x.bestCorrelation == y.bestCorrelation &&
               (x.bestLag < 0 || x.highest == y.highest);
    };
    std::int32_t periodic = 0;
    for (std::int32_t k = 0; k < 2; ++k)
        for (std::int64_t c = 100; c < 3400; c += 3)
            for (const std::int32_t direction : {-1, +1})
                for (const double pk : {-40.0, -30.0}) {
                    const bool first = a.d->levelPeriodicityScan(k, c, direction, pk);
                    LevelScanEntry remembered{};
                    for (const LevelScanEntry& e : a.d->levelScanCache)
                        if (e.band == k && e.c == c && e.direction == direction) remembered = e;
                    const bool again = a.d->levelPeriodicityScan(k, c, direction, pk);  // from the cache
                    for (LevelScanEntry& e : a.d->levelScanCache) e.band = -1;
                    const bool fresh = a.d->levelPeriodicityScan(k, c, direction, pk);
                    LevelScanEntry recomputed{};
                    for (const LevelScanEntry& e : a.d->levelScanCache)
                        if (e.band == k && e.c == c && e.direction == direction) recomputed = e;
                    EXPECT_EQ(first, fresh) << k << " " << c << " " << direction;
                    EXPECT_EQ(again, fresh) << k << " " << c << " " << direction;
                    EXPECT_TRUE(same(remembered, recomputed)) << k << " " << c << " " << direction;
                    periodic += fresh ? 1 : 0;
                }
    EXPECT_GT(periodic, 0);  // both outcomes occur
    EXPECT_LT(periodic, 2 * 1100 * 2 * 2);

    // Reset forgets every scan.
    a.d->reset();
    for (const LevelScanEntry& e : a.d->levelScanCache) EXPECT_EQ(e.band, -1);
}

TEST(ClickDetector, QuietSurroundingsAgainstTheBackgroundMinimum)
{
    // 48 kHz: 1 ms gap, at least 30 ms before (up to 250 ms), 20 ms after
    // (at least 5 ms of it written).
    Analyses a;
    a.d->written = 40000;
    EXPECT_FALSE(a.d->hasQuietSurroundings(30000, 30010));  // fewer than 4 background entries
    a.quietBackground();
    for (std::int64_t x = 0; x < 40000; ++x) a.d->rawRing[static_cast<std::size_t>(x)] = 0.0015;  // +3.5 dB
    EXPECT_TRUE(a.d->hasQuietSurroundings(30000, 30010));
    EXPECT_NEAR(a.d->quietMeasure, 10 * std::log10(0.0015 * 0.0015 / 1e-6), 1e-9);
    const double measured = a.d->quietMeasure;

    const struct {
        std::int64_t start, end, firstSignal;
    } tooLittle[] = {
        {1400, 1410, 0},       // 1352 samples before the gap: below 30 ms
        {31000, 31010, 30000},  // the signal started just before
        {39800, 39810, 0},     // 142 samples after the gap: below 240
    };
    for (const auto& c : tooLittle) {
        a.d->firstSignalPosition = c.firstSignal;
        EXPECT_FALSE(a.d->hasQuietSurroundings(c.start, c.end)) << c.start;
        EXPECT_EQ(a.d->quietMeasure, measured) << c.start;  // the last measured value stays
    }
    a.d->firstSignalPosition = 0;
    // A loud second after the event.
    for (std::int64_t x = 30100; x < 31000; ++x) a.d->rawRing[static_cast<std::size_t>(x)] = 0.01;
    EXPECT_FALSE(a.d->hasQuietSurroundings(30000, 30010));
    EXPECT_NEAR(a.d->quietMeasure, 20.0, 1e-9);
}

TEST(ClickDetector, UpperBandsRiseAtTwoLevelBands)
{
    // 32 kHz has two level bands: the rise of band 1 over band 0 lifts the protection.
    Analyses a(32000);
    ASSERT_EQ(a.d->levelBandCount, 2);
    constexpr std::int64_t kPeak = 20000;
    a.level(kPeak, kPeak + 8, 30.0f);
    a.bandSpan(0, kPeak - 20, kPeak + 20, 3.0f);
    a.periodicBlocks(0, kPeak / 16, 8.0);
    a.quietBackground();
    a.loudSurroundings(kPeak - 9000, kPeak + 2000);
    LevelBand& upper = a.d->levelBands[1];
    for (std::int64_t x = kPeak - 5; x < kPeak + 13; ++x) upper.levelDb[static_cast<std::size_t>(x)] = 20.0f;
    a.d->detect(14000, 26000);
    ASSERT_EQ(a.d->candidates.size(), 1u);
    EXPECT_EQ(a.d->candidates[0].kind, 0x10 | 0x20 | 0x100);
}

TEST(ClickDetector, LoudNeighboursFold)
{
    for (bool loud : {false, true}) {
        Analyses a;
        a.bandSpan(0, 28000, 28004, 20.0f);
        a.bandSpan(0, 28144, 28148, 20.0f);  // 3 ms later
        a.level(28000, 28004, loud ? 36.0f : 0.0f);
        a.detect();
        ASSERT_EQ(a.d->mergedRegions.size(), loud ? 1u : 2u) << loud;
        EXPECT_EQ(a.d->mergedRegions[0].start, 28000 - 5 - 4);
        EXPECT_EQ(a.d->mergedRegions[0].kind, loud ? 0x1 | 0x10 | 0x20 : 0x1);
    }
}

TEST(ClickDetector, TheFoldCountsTheRegionsItJoins)
{
    // Band-0 spans 3 ms apart; the first one loud or none.
    const struct {
        std::int32_t spans;
        bool loud;
        std::vector<std::int32_t> folded;  // per merged region
    } cases[] = {
        {2, true, {2}},
        {3, true, {3}},
        {3, false, {1, 1, 1}},
        {4, true, {4}},
    };
    for (const auto& c : cases) {
        Analyses a;
        for (std::int32_t k = 0; k < c.spans; ++k) a.bandSpan(0, 28000 + 144 * k, 28004 + 144 * k, 20.0f);
        a.level(28000, 28004, c.loud ? 36.0f : 0.0f);
        a.detect();
        ASSERT_EQ(a.d->mergedRegions.size(), c.folded.size()) << c.spans << c.loud;
        for (std::size_t i = 0; i < c.folded.size(); ++i)
            EXPECT_EQ(a.d->mergedRegions[i].foldedRegions, c.folded[i]) << c.spans << c.loud << i;
    }
}

TEST(ClickDetector, ReadsBeforeTheResetAreLeftOut)
{
    // A level run at the very start: the band-0 reads before position 0 hold
    // audio of an earlier run (the ring is not cleared by reset).
    Analyses a;
    a.level(0, 6, 18.0f);
    a.bandSpan(0, 0, 20, 2.0f);
    const auto mask = static_cast<std::int64_t>(a.d->detectionBands[0].normalizedRing.size() - 1);
    for (std::int64_t i = -20; i < 0; ++i) a.bandValue(0, i & mask, 100.0f);
    a.d->detect(0, 4000);
    EXPECT_TRUE(a.d->candidates.empty());  // 2 + 20 log10(2 / 8) < -6: not lifted by the stale 100
}

} // namespace
} // namespace ktr
