// Region decision, event classification, the residual detector and the
// low-frequency tail repair, on a stage whose detector is off: the tests
// fill the region lists themselves and read what the repairs changed.

#include "restoration/declick/click_region.h"
#include "tests/restoration/declick/declick_fixture.h"
#include "tests/support/replaced_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace ktr {
namespace {

constexpr double kRate = 48000.0;
constexpr std::int64_t kLength = 48000;

// A stage that has taken in x with detection off (rings, bands and
// background level all filled, nothing decided).
std::unique_ptr<DeClicker> loaded(const std::vector<double>& x, bool singleBand)
{
    auto d = test::makeDeClicker(kRate);
    DeClickSettings s;
    s.on = false;
    s.singleBand = singleBand ? 1 : 0;
    d->setSettings(s);
    test::feed(*d, x);
    d->singleBandActive = singleBand;
    d->maxRegionLength = singleBand ? d->maxRegionSingleBand : d->maxRegionMultiBand;
    return d;
}

std::vector<double> ringSnapshot(const DeClicker& d)
{
    return d.processedRing;
}

// The positions in [from, to) whose processed sample differs from `before`.
std::vector<std::pair<std::int64_t, std::int64_t>> changedRuns(const DeClicker& d, const std::vector<double>& before,
                                                               std::int64_t from, std::int64_t to)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (std::int64_t p = from; p < to; ++p) {
        const auto i = static_cast<std::size_t>(p & d.ringMask);
        if (d.processedRing[i] == before[i])
            continue;
        if (!runs.empty() && runs.back().second == p)
            runs.back().second = p + 1;
        else
            runs.emplace_back(p, p + 1);
    }
    return runs;
}

std::vector<double> steadyNoise()
{
    return test::gaussianNoise(kLength, 0.01, 3);
}

// Quiet noise, then a note-like loud noise from `onset` on.
std::vector<double> noteAt(std::int64_t onset)
{
    std::vector<double> x = test::gaussianNoise(kLength, 0.0005, 5);
    const std::vector<double> loud = test::gaussianNoise(kLength, 0.05, 6);
    for (std::int64_t k = onset; k < kLength; ++k) x[static_cast<std::size_t>(k)] = loud[static_cast<std::size_t>(k)];
    return x;
}

TEST(RegionDecision, ARegionIsDecidedOnceInTheBlockItStartsIn)
{
    auto d = loaded(steadyNoise(), true);
    const std::int64_t a = 30000;
    const std::int64_t holdOffEnd = d->firstSignalPosition + d->residualHoldOff;
    ASSERT_LT(holdOffEnd, a);
    d->mergedRegions = {{a - 40, a - 10, 0, 1}, {a + 100, a + 130, 0, 1}, {a + d->blockSize, a + d->blockSize + 30, 0, 1}};
    const std::vector<double> before = ringSnapshot(*d);
    d->decide(a);
    // Only the region that starts inside [a, a + blockSize) is repaired.
    const auto runs = changedRuns(*d, before, a - 1000, a + 2 * d->blockSize + 1000);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], std::make_pair(a + 100, a + 130));
    EXPECT_EQ(d->decideEnd, a + 130);

    // The next detector scan sees the region again: nothing more changes.
    const std::vector<double> once = ringSnapshot(*d);
    d->decide(a);
    EXPECT_TRUE(changedRuns(*d, once, a - 1000, a + 2 * d->blockSize).empty());

    // A region inside the hold-off after the first signal is left alone.
    auto early = loaded(steadyNoise(), true);
    const std::int64_t b = early->firstSignalPosition;
    early->mergedRegions = {{b + early->residualHoldOff - 1, b + early->residualHoldOff + 20, 0, 1}};
    const std::vector<double> untouched = ringSnapshot(*early);
    early->decide(b);
    EXPECT_TRUE(changedRuns(*early, untouched, 0, early->written).empty());
}

TEST(RegionDecision, ALongRegionIsClassifiedInGroupsOfItsCandidates)
{
    auto d = loaded(steadyNoise(), true);
    const std::int64_t s = 30000;
    const std::int64_t lead = d->eventLeadPad;
    const std::int64_t minLength = d->minEventLength;
    d->mergedRegions = {{s, s + 300, 0, 1}};
    d->mergedHighRegions = {{s, s + 300, 0, 1}};
    // Two detector candidates far apart, a level-only one between them
    // (never classified), and a second band-0 one close enough to the first
    // to join its group.
    d->candidates = {{s + 10, s + 20, 0, 1},
                     {s + 30, s + 36, 0, 2},
                     {s + 100, s + 110, 0, kKindLevelRun},
                     {s + 200, s + 210, 0, 1}};
    const std::vector<double> before = ringSnapshot(*d);
    d->decide(s);
    const auto runs = changedRuns(*d, before, s - 1000, s + 1300);
    const std::int64_t firstEnd = std::max(s + 36, s + 30 + minLength) + 3;
    const std::int64_t lastEnd = std::max(s + 210, s + 200 + minLength) + 3;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(s + 10 - lead, firstEnd));
    EXPECT_EQ(runs[1], std::make_pair(s + 200 - lead, lastEnd));
    EXPECT_EQ(d->decideEnd, s + 300);
}

// One event through the classification; the stage's tuning and block values
// as the case sets them.
struct KindCase {
    const char* name;
    bool modelPath;
    bool quiet;        // stationary noise with the quiet test on, else the test off
    bool onset;        // a loud note starts right after the event
    std::int32_t kind;
    std::int32_t length;
    std::int32_t expectedKind;  // -1: the event ends before a kind is set
    bool decideEndMoves;
};

TEST(EventClassification, KindBitsAndOutcomesOfBothPaths)
{
    const std::int64_t at = 30000;
    const KindCase cases[] = {
        {"rule, quiet band 0", false, true, false, 0x1, 100, 0x1001, true},
        {"rule, quiet short", false, true, false, 0x1, 30, 0x5001, true},
        {"rule, quiet near-threshold", false, true, false, 0x800, 100, 0x1001, true},
        {"rule, near-threshold", false, false, false, 0x800, 30, 0x800, true},
        {"rule, onset", false, false, true, 0x2, 30, 0x202, true},
        {"rule, near-threshold onset", false, false, true, 0x800, 30, -1, false},
        {"rule, too long", false, true, false, 0x1, 481, -1, false},
        {"model, quiet near-threshold", true, true, false, 0x800, 100, 0x1001, false},
        {"model, near-threshold onset", true, false, true, 0x800, 30, 0xA00, false},
        {"model, quiet mixed kind", true, true, false, 0x803, 100, 0x1803, false},
        {"model, too long", true, true, false, 0x1, 481, -1, false},
    };
    for (const KindCase& c : cases) {
        auto d = loaded(c.onset ? noteAt(at + c.length + 2) : steadyNoise(), false);
        d->eventModelMode = c.modelPath ? 1 : 0;
        // The kind bits, whatever the trained event model makes of these events.
        d->eventModelScope = 0;
        if (!c.quiet) d->quietGateDb = 0.0;
        d->eventModelProtect = 1.0;
        ASSERT_EQ(d->hasQuietSurroundings(at, at + c.length), c.quiet) << c.name;
        d->eventKind = -1;
        d->eventLoud = true;
        d->classifyAndRepairEvent(at, at + c.length, c.kind, false);
        EXPECT_EQ(d->eventKind, c.expectedKind) << c.name;
        if (c.modelPath && c.expectedKind != -1) {
            EXPECT_EQ(d->rawEventKind, c.kind) << c.name;
        }
        if (!c.modelPath) {
            EXPECT_EQ(d->decideEnd, c.decideEndMoves ? at + c.length : 0) << c.name;
        }
        EXPECT_FALSE(d->eventLoud) << c.name;
        EXPECT_FALSE(d->modelDecision) << c.name;
    }
}

TEST(EventClassification, RepairSpansWidenByTheMarginAndStopAtTheFloor)
{
    auto d = loaded(steadyNoise(), true);
    d->repairMargin = 50;
    const std::int64_t at = 30000;
    std::vector<double> before = ringSnapshot(*d);
    d->classifyAndRepairEvent(at, at + 40, 1, false);
    EXPECT_EQ(changedRuns(*d, before, at - 500, at + 500), (std::vector<std::pair<std::int64_t, std::int64_t>>{{at - 50, at + 90}}));
    // A second event inside the first repair starts where that one ended.
    before = ringSnapshot(*d);
    d->classifyAndRepairEvent(at + 20, at + 60, 1, false);
    EXPECT_EQ(changedRuns(*d, before, at - 500, at + 500), (std::vector<std::pair<std::int64_t, std::int64_t>>{{at + 90, at + 110}}));
    // A residual event is bounded by the block start instead.
    before = ringSnapshot(*d);
    d->blockStart = at + 100;
    d->classifyAndRepairEvent(at + 60, at + 80, 1, true);
    EXPECT_EQ(changedRuns(*d, before, at - 500, at + 500), (std::vector<std::pair<std::int64_t, std::int64_t>>{{at + 100, at + 130}}));
    EXPECT_EQ(d->decideEnd, at + 110);
}

TEST(RegionDecision, AChainOfImpulsesInQuietSurroundingsKeepsTheMusicBetweenThem)
{
    // Steady noise (quiet by the background test) with a soft 600 Hz swell
    // over an 8 ms region, as music between dense impulses: its 250 Hz-1 kHz
    // level stands above the quiet ratio without any error above the band's
    // threshold. The same region folded from two regions is one loud event
    // with its neighbour; from three it is a chain.
    const std::int64_t s = 30000;
    const std::int64_t n = 384;
    std::vector<double> x = steadyNoise();
    for (std::int64_t k = 0; k < n; ++k)
        x[static_cast<std::size_t>(s + k)] +=
            0.006 * std::sin(3.141592653589793 * static_cast<double>(k) / static_cast<double>(n)) *
            std::sin(2.0 * 3.141592653589793 * 600.0 * static_cast<double>(k) / kRate);
    for (std::int32_t folded : {1, 2, 3, 5}) {
        auto d = loaded(x, false);
        d->eventModelScope = 0;
        ASSERT_TRUE(d->hasQuietSurroundings(s, s + n));
        ClickRegion region{s, s + n, 0, 1};
        region.foldedRegions = folded;
        d->mergedRegions = {region};
        d->decide(s);
        ASSERT_GE(d->bandLevelRatio[1], d->quietLimitRatio) << folded;
        ASSERT_LE(d->bandErrorEvent[1] / d->bandErrorContext[1], d->thresholdFeature * d->protectBandRatio) << folded;
        EXPECT_EQ(d->acceptedBands >> 1 & 1, folded > 2 ? 0 : 1) << folded;
        EXPECT_FALSE(d->eventChained) << folded;
    }
}

// A low-frequency thump over noise.
std::vector<double> thumpAt(std::int64_t from, std::int64_t length)
{
    std::vector<double> x = steadyNoise();
    for (std::int64_t k = 0; k < length; ++k)
        x[static_cast<std::size_t>(from + k)] += 0.3 * std::exp(-static_cast<double>(k) / 400.0) *
                                                 std::sin(2.0 * 3.141592653589793 * 80.0 * static_cast<double>(k) / kRate);
    return x;
}

TEST(LowFrequencyTail, ShortRegionsAndRegionsNearTheStartGetTheGapRepairOnly)
{
    const std::int64_t head = static_cast<std::int64_t>(0.006 * kRate);
    const struct {
        std::int64_t start, length;
    } cases[] = {{30000, head}, {6000, 900}};
    for (const auto& c : cases) {
        const std::vector<double> x = thumpAt(c.start, c.length);
        auto tail = loaded(x, false);
        auto plain = loaded(x, false);
        tail->repairLowFrequencyTail(c.start, c.start + c.length);
        plain->repairRegion(c.start, c.start + std::min(c.length, head));
        EXPECT_EQ(tail->processedRing, plain->processedRing) << c.start;
        EXPECT_EQ(tail->lastRepairMark, plain->lastRepairMark) << c.start;
    }
}

TEST(LowFrequencyTail, TheCorrectionStaysOnTheGuardedRegionAndRemovesTheThump)
{
    const std::int64_t start = 30000;
    const std::int64_t length = 1200;
    const std::int64_t end = start + length;
    const std::vector<double> x = thumpAt(start, length);
    auto d = loaded(x, false);
    const std::vector<double> before = ringSnapshot(*d);
    d->repairLowFrequencyTail(start, end);
    const std::int64_t guard = static_cast<std::int64_t>(0.0015 * kRate);
    const std::int64_t e = (start - guard) / 16;  // positive: truncation is the floor
    const std::int64_t g = (end + guard + 15) / 16;
    const auto runs = changedRuns(*d, before, 0, d->written);
    ASSERT_FALSE(runs.empty());
    EXPECT_GE(runs.front().first, 16 * e - 160);
    EXPECT_LE(runs.back().second, 16 * g + 160);
    // Beyond the head the low band was replaced: most of the thump is gone.
    const std::vector<double> noise = steadyNoise();
    double energyBefore = 0.0;
    double energyAfter = 0.0;
    for (std::int64_t p = start + static_cast<std::int64_t>(0.006 * kRate); p < end; ++p) {
        const auto i = static_cast<std::size_t>(p & d->ringMask);
        const double thump = x[static_cast<std::size_t>(p)] - noise[static_cast<std::size_t>(p)];
        const double left = d->processedRing[i] - noise[static_cast<std::size_t>(p)];
        energyBefore += thump * thump;
        energyAfter += left * left;
    }
    EXPECT_LT(energyAfter, 0.5 * energyBefore);
}

TEST(LowFrequencyTail, TheDecisionSetsTheRegionsKindBeforeTheTailRepair)
{
    // A long low-frequency region: a stale onset mark left by an earlier
    // event must not change the tail repair.
    const std::int64_t start = 30000;
    const std::vector<double> x = thumpAt(start, 900);
    std::vector<double> results[2];
    for (std::int32_t stale : {0, 1}) {
        auto d = loaded(x, false);
        d->onsetRiseDb = 0.0;
        d->eventKind = stale != 0 ? kOnsetMark : 0x1;
        d->mergedRegions = {{start, start + 900, 1, 0x1}};
        d->decide(start);
        results[stale] = d->processedRing;
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST(ResidualDetector, ClassifiesWhatNoRegionExplainsAfterARecentRepair)
{
    std::vector<double> x = steadyNoise();
    const std::int64_t a = 30000;
    const std::int64_t click = a + 400;
    for (std::int64_t k = 0; k < 3; ++k) x[static_cast<std::size_t>(click + k)] += 0.5;
    const struct {
        const char* name;
        bool recentRepair;
        bool coveredByRegion;
        bool singleBand;
        bool classified;
    } cases[] = {
        {"after a repair", true, false, false, true},
        {"no repair near the block", false, false, false, false},
        {"overlaps a merged region", true, true, false, false},
        {"single-band", true, false, true, false},
    };
    for (const auto& c : cases) {
        auto d = loaded(x, c.singleBand);
        d->lastRepairMark = c.recentRepair ? a - 100 : DeClicker::kNoRepairMark;
        // A covering region that started in the block before: not decided here.
        if (c.coveredByRegion) d->mergedRegions = {{a - 10, click + 20, 0, 1}};
        d->rawEventKind = 0;
        const std::vector<double> before = ringSnapshot(*d);
        d->decide(a);
        // The band-wise repair decides whether it replaces anything; the
        // residual event reaches it with its own kind.
        EXPECT_EQ(d->rawEventKind == 0x401, c.classified) << c.name;
        if (!c.classified) {
            EXPECT_TRUE(changedRuns(*d, before, a - 2000, a + 4000).empty()) << c.name;
        }
    }
}

TEST(RegionDecision, NothingAllocatesOnceSetUp)
{
    // Every path of the decision: tail repairs (long and short regions), the
    // split, both classification paths and the residual detector.
    for (double rate : {44100.0, 96000.0}) {
        const auto length = static_cast<std::int64_t>(rate);
        std::vector<double> x = test::gaussianNoise(length, 0.01, 3);
        const std::int64_t a = length / 2;
        x[static_cast<std::size_t>(a + 900)] += 0.5;
        for (std::int32_t mode : {0, 1}) {
            auto d = test::makeDeClicker(rate);
            DeClickSettings s;
            s.on = false;
            d->setSettings(s);
            test::feed(*d, x);
            d->eventModelMode = mode;
            d->eventModelScope = 2;
            d->onsetRiseDb = 0.0;
            const std::int64_t longRegion = d->lowFrequencyMaxLength;
            d->mergedRegions = {{a, a + longRegion, 1, 0x1}, {a + longRegion + 200, a + longRegion + 240, 1, 0x1}};
            d->mergedHighRegions = {{a, a + longRegion, 0, 0x1}};
            d->candidates = {{a + 10, a + 20, 0, 1}, {a + 600, a + 640, 0, 2}};
            d->levelThreshold = -100.0;
            const long before = test::allocationCount();
            d->decide(a);
            EXPECT_EQ(test::allocationCount() - before, 0) << rate << " mode " << mode;
            EXPECT_GE(d->decideEnd, a + longRegion) << rate;
        }
    }
}

} // namespace
} // namespace ktr
