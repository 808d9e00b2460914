// Click features and the event tests behind them: onset, periodicity with
// its cache, the stereo record and the two model vectors.

#include "restoration/declick/declicker.h"
#include "tests/support/replaced_allocator.h"
#include "restoration/declick/tree_models.h"
#include "tests/restoration/declick/declick_fixture.h"
#include "tests/restoration/declick/gap_repair_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace ktr {
namespace {

using test::feed;
using test::gaussianNoise;
using test::harmonicTone;
using test::makeDeClicker;

// Sample counts in the tests follow from this rate: 48 samples are 1 ms, so an event of 24 samples
// lasts 0.5 ms and the 240 in the stereo test is 5 ms.
constexpr double kRate = 48000.0;

// A stage with DeClick off that has analysed x (bands and rings filled).
std::unique_ptr<DeClicker> analysed(const std::vector<double>& x)
{
    auto d = makeDeClicker(kRate);
    d->settings.on = false;
    feed(*d, x);
    return d;
}

std::vector<double> steadyTone(std::int64_t length)
{
    // The tone is scaled to 0.3 and lies far above the 1e-4 noise. Length and seed fix the noise,
    // so tests asking for the same length work on the same signal.
    std::vector<double> x = harmonicTone(length, kRate, 440.0, 12);
    const std::vector<double> n = gaussianNoise(length, 1e-4, 3);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.3 * x[i] + n[i];
    return x;
}

TEST(EventPeriodicity, ASteadyToneIsPeriodicAndAClickInItIsNot)
{
    const std::int64_t at = 30000;
    const std::int64_t width = 24;
    std::vector<double> x = steadyTone(48000);
    auto tone = analysed(x);
    // The call leaves its measures in periodicMeasures, which the next lines read. Entries 0 and 2
    // are band 0's correlation and ratio, entries 1 and 3 those of band 1.
    ASSERT_TRUE(tone->isPeriodic(at, at + width));
    EXPECT_GT(tone->periodicMeasures[0], 0.95);
    EXPECT_LT(tone->periodicMeasures[2], 0.5 * tone->periodicRatioMax);
    EXPECT_GT(tone->periodicityScore(at, at + width), 0.95);

    // The sign flips on each sample, so the 24 added values sum to zero and lie at the top of the
    // spectrum, where nothing repeats at the tone's period. The first stage has already taken in
    // x, so changing it in place affects only the second one.
    for (std::int64_t i = 0; i < width; ++i) x[static_cast<std::size_t>(at + i)] += (i % 2 == 0 ? 0.6 : -0.6);
    auto clicked = analysed(x);
    EXPECT_FALSE(clicked->isPeriodic(at, at + width));
    EXPECT_GE(clicked->periodicMeasures[2], clicked->periodicRatioMax);
    // Band 0 ended the test: band 1 was not searched.
    EXPECT_EQ(clicked->periodicMeasures[1], -1.0);
    EXPECT_EQ(clicked->periodicMeasures[3], -1.0);
}

TEST(EventPeriodicity, CachedSearchesEqualFreshOnesAndTheCacheIndexStaysInRange)
{
    auto d = analysed(steadyTone(48000));
    LagSearchWorkspace fresh;
    d->lagCacheNext = 7;
    // 20000 comes twice in a row and again after two other positions, so a search is repeated both
    // at once and after other entries were stored. Whether the cache answers or searches anew, the
    // result must be the same.
    for (std::int64_t at : {20000, 20000, 26000, 31000, 20000}) {
        const auto w = d->periodicityWindow(at, at + 30);
        for (std::int32_t b = 0; b < w.bandCount; ++b) {
            const std::vector<double>& ring = d->levelBands[b].bandRing;
            const std::int64_t mask = d->ringMask;
            // The direct search has a workspace of its own and reads the same ring, window and
            // lags. The comparison below is exact, so an argument changed in only one of the two
            // searches would show.
            const LagSearchResult direct = findPeriodicLag(
                fresh, [&](std::int64_t p) { return ring[static_cast<std::size_t>(p & mask)]; }, w.start, w.end,
                w.minLag, w.maxLag, 3);
            const LagSearchResult cached = d->cachedLagSearch(b, w.start, w.end, w.minLag, w.maxLag);
            EXPECT_EQ(cached.correlation, direct.correlation) << at;
            EXPECT_EQ(cached.ratio, direct.ratio) << at;
            EXPECT_GE(d->lagCacheNext, 0);
            EXPECT_LT(d->lagCacheNext, DeClicker::kLagCacheSize);
        }
    }
}

TEST(TransientOnset, ANoteAfterQuietIsAnOnsetAClickInSteadyMaterialIsNot)
{
    const std::int64_t at = 24000;
    std::vector<double> note = gaussianNoise(48000, 1e-4, 5);
    const std::vector<double> tone = harmonicTone(48000, kRate, 440.0, 12);
    for (std::int64_t i = at; i < 48000; ++i) {
        // The gain climbs from 0 to 1 over 96 samples (2 ms). The event tested below covers the
        // first 48 of them, where it stays under one half.
        const double ramp = std::min(1.0, static_cast<double>(i - at) / 96.0);
        note[static_cast<std::size_t>(i)] += 0.3 * ramp * tone[static_cast<std::size_t>(i)];
    }
    std::vector<double> clicked = steadyTone(48000);
    // Unlike the note, this offset ends after 24 samples and the tone around it goes on at the
    // same level.
    for (std::int64_t i = 0; i < 24; ++i) clicked[static_cast<std::size_t>(at + i)] += 0.5;

    const struct {
        const char* name;
        const std::vector<double>* signal;
        bool onset;
    } cases[] = {{"note attack", &note, true}, {"click in a tone", &clicked, false}};
    for (const auto& c : cases) {
        auto d = analysed(*c.signal);
        EXPECT_EQ(d->isTransientOnset(at, at + 48), c.onset) << c.name;
        // reset() leaves this at 0.0, so another value shows that the rise was measured and that
        // "no onset" is a verdict, not a test that gave up.
        EXPECT_NE(d->onsetRise, 0.0) << c.name;
    }
}

TEST(ClickFeatures, EventRecordAndTheMeasuresItLeaves)
{
    auto d = analysed(steadyTone(48000));
    d->settings.threshold = 3.0f;
    d->settings.protect = 7.0f;
    float f[DeClicker::kEventFeatureCount];
    // Threshold and protect are read at the time of this call, after the analysis. The event has
    // 96 samples: at 48 kHz (value 2) that makes 2 ms (value 3).
    d->eventFeatures(30000, 30096, f);
    EXPECT_EQ(f[0], 3.0f);
    EXPECT_EQ(f[1], 7.0f);
    EXPECT_EQ(f[2], 48.0f);
    EXPECT_EQ(f[3], 2.0f);
    EXPECT_EQ(f[13], 1.0f);
    // The record groups the periodicity measures by band, correlation then ratio, while the member
    // array holds both correlations first. Hence the order 0, 2, 1, 3.
    EXPECT_EQ(f[14], static_cast<float>(d->periodicMeasures[0]));
    EXPECT_EQ(f[15], static_cast<float>(d->periodicMeasures[2]));
    EXPECT_EQ(f[16], static_cast<float>(d->periodicMeasures[1]));
    EXPECT_EQ(f[17], static_cast<float>(d->periodicMeasures[3]));
    EXPECT_EQ(f[8], static_cast<float>(d->quietMeasure));
    EXPECT_EQ(f[10], static_cast<float>(d->onsetRise));
    EXPECT_EQ(f[11], static_cast<float>(d->onsetRatio));

    // At the newest samples the quiet and onset tests cannot measure: values
    // 8, 10 and 11 keep what the last measuring call left.
    d->quietMeasure = 1.5;
    // The three markers differ, so a measure that was overwritten or stored in another's slot
    // would show in the record.
    d->onsetRise = 2.5;
    d->onsetRatio = 3.5;
    // Only 52 samples, just over 1 ms, follow this event in the rings.
    d->eventFeatures(d->written - 100, d->written - 52, f);
    EXPECT_EQ(f[7], 0.0f);
    EXPECT_EQ(f[8], 1.5f);
    EXPECT_EQ(f[9], 0.0f);
    EXPECT_EQ(f[10], 2.5f);
    EXPECT_EQ(f[11], 3.5f);
}

TEST(ClickFeatures, ResetRestoresTheKeptMeasures)
{
    auto d = analysed(steadyTone(48000));
    d->quietMeasure = 4.0;
    d->onsetRise = 5.0;
    d->onsetRatio = 6.0;
    d->eventKind = 0x1200;
    // The reset value is -1, not 0, because -1 marks a band that was not searched, while 0 could
    // be a real measure.
    d->periodicMeasures[0] = 0.5;
    d->reset();
    EXPECT_EQ(d->quietMeasure, 0.0);
    EXPECT_EQ(d->onsetRise, 0.0);
    EXPECT_EQ(d->onsetRatio, 0.0);
    EXPECT_EQ(d->eventKind, 0);
    EXPECT_EQ(d->periodicMeasures[0], -1.0);
}

TEST(ClickFeatures, ModelVectors)
{
    auto d = makeDeClicker(kRate);
    // Each value is its index plus one, so a shifted copy shows at once: slot 17 must hold 18.
    for (std::int32_t i = 0; i < DeClicker::kEventFeatureCount; ++i) d->eventFeatureValues[i] = static_cast<float>(i + 1);
    d->thresholdFeatureValue = 2.5f;
    const float stereo[] = {0.5f, std::numeric_limits<float>::quiet_NaN(), 3.0f, std::numeric_limits<float>::infinity(),
                            -1.0f};
    std::copy(std::begin(stereo), std::end(stereo), d->stereoFeatureValues);

    float e[kClickEventFeatureCount];
    // The vector is laid out as 18 event values, the threshold at 18, ten kind flags from 19 and
    // five stereo values from 29. The three bits set here must give exactly three ones.
    d->eventVector(0x8000 | 0x800 | 0x1, e);
    EXPECT_EQ(e[0], 1.0f);
    EXPECT_EQ(e[17], 18.0f);
    EXPECT_EQ(e[18], 2.5f);
    const float kindBits[] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(e[19 + i], kindBits[i]) << i;
    // The models get finite numbers only: NaN becomes 0 and infinity becomes 1e6, while ordinary
    // values, negative ones included, pass unchanged.
    const float stereoOut[] = {0.5f, 0.0f, 3.0f, 1e6f, -1.0f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(e[29 + i], stereoOut[i]) << i;

    // The band vector takes the detected kind, not the one passed to the event model.
    d->rawEventKind = 0x4000 | 0x10;
    d->bandLevelRatio[2] = 7.0;
    // Event error over context error gives 6 / 2 = 3 in slot 20. The correction of 1 over a
    // context of 0 has no finite quotient, so slot 21 holds the limit 1e6.
    d->bandErrorEvent[2] = 6.0;
    d->bandErrorContext[2] = 2.0;
    d->bandCorrection[2] = 1.0;
    d->bandContext[2] = 0.0;
    float v[kBandRepairFeatureCount];
    d->bandVector(2, true, v);
    EXPECT_EQ(v[18], 2.5f);
    EXPECT_EQ(v[19], 7.0f);
    EXPECT_FLOAT_EQ(v[20], 3.0f);
    EXPECT_EQ(v[21], 1e6f);
    EXPECT_EQ(v[22], 1.0f);
    const float rawBits[] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(v[23 + i], rawBits[i]) << i;
    // The band number is passed as six flags with a single one set, here the third for band 2.
    for (int m = 0; m < 6; ++m) EXPECT_EQ(v[33 + m], m == 2 ? 1.0f : 0.0f) << m;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[39 + i], stereoOut[i]) << i;
}

TEST(ClickFeatures, MaxNormalizedCrossCorrelation)
{
    const std::vector<double> a = gaussianNoise(200, 1.0, 9);
    std::vector<double> negated(a.size());
    std::vector<double> delayed(a.size(), 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        negated[i] = -a[i];
        // The copy runs two samples late and its first two samples stay zero. They lie outside the
        // compared ranges, which start at 10 and end at 190, leaving room for the lags at both
        // ends.
        if (i >= 2) delayed[i] = a[i - 2];
    }
    const std::vector<double> silent(a.size(), 0.0);
    const struct {
        const char* name;
        const std::vector<double>* b;
        std::int32_t maxLag;
        // A negated copy scores 1 because the sign is ignored. A silent partner has no energy to
        // normalise by and must give 0, not NaN.
        double expected;
    } cases[] = {{"identical", &a, 0, 1.0}, {"negated", &negated, 1, 1.0}, {"delayed within the lags", &delayed, 2, 1.0},
                 {"silent partner", &silent, 2, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(maxNormalizedCrossCorrelation(c.maxLag, a.data(), c.b->data(), 10, 90, 110, 190), c.expected,
                    1e-12)
            << c.name;
    // Beyond the lags the delayed copy no longer matches.
    EXPECT_LT(maxNormalizedCrossCorrelation(1, a.data(), delayed.data(), 10, 90, 110, 190), 0.5);
}

TEST(ClickFeatures, StereoRecord)
{
    const std::int64_t delay = 100;
    const std::int64_t at = 10000;
    auto d = makeDeClicker(kRate);
    // Partner position p - 100 belongs to this channel's position p. The loop below stores the
    // same float in both places, so the two channels agree exactly once the delay is taken off.
    d->partnerDelay = static_cast<std::int32_t>(delay);
    std::vector<float> history(65536, 0.0f);
    const std::vector<double> noise = gaussianNoise(20000, 0.1, 11);
    for (std::int64_t p = 0; p < 20000; ++p) {
        const float v = static_cast<float>(noise[static_cast<std::size_t>(p)] + (p >= at && p < at + 24 ? 0.5 : 0.0));
        d->rawRing[static_cast<std::size_t>(p)] = v;
        if (p >= delay) history[static_cast<std::size_t>(p - delay)] = v;
    }
    std::atomic<std::int64_t> written{20000 - delay};
    // This count is 9924, the partner position where the event ends. The record also needs samples
    // after the event, so it must fall back.
    std::atomic<std::int64_t> tooFew{at + 24 - delay};
    // The first sample read (5 ms and a little before the event) is within
    // 8 samples of being overwritten.
    const std::int64_t firstRead = at - 5 - 2 - 240 - 1 - delay;
    // With firstRead at 9652 the count is 75180, and a ring of 65536 then still holds positions
    // from 9644 on. The first sample is present but only 8 above the oldest, which already has to
    // count as lost.
    std::atomic<std::int64_t> overwritten{firstRead + 65536 - 8};

    // A normalised correlation cannot reach -2, so the models can tell a missing partner from an
    // uncorrelated one.
    const float defaults[] = {-2.0f, -2.0f, -1.0f, -1.0f, 0.0f};
    const struct {
        const char* name;
        PartnerInput partner;
    } fallbacks[] = {{"mono", PartnerInput{}}, {"partner not far enough", PartnerInput{&history, &tooFew}},
                     {"partner history overwritten", PartnerInput{&history, &overwritten}}};
    for (const auto& c : fallbacks) {
        d->partnerInput = c.partner;
        float out[5];
        d->stereoFeatures(at, at + 24, out);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], defaults[i]) << c.name << " " << i;
    }

    d->partnerInput = PartnerInput{&history, &written};
    float out[5];
    d->stereoFeatures(at, at + 24, out);
    EXPECT_NEAR(out[0], 1.0f, 1e-6);
    EXPECT_NEAR(out[1], 1.0f, 1e-6);
    EXPECT_GT(out[3], 0.0f);
    // Exact equality is right here, since both values come from identical samples.
    EXPECT_EQ(out[2], out[3]);
    EXPECT_EQ(out[4], 0.0f);
}

TEST(ClickFeatures, NothingAllocatesOnceSetUp)
{
    // A long event (the periodicity window of the longest region) and a
    // stereo partner: the largest work the features meet.
    auto d = analysed(steadyTone(48000));
    std::vector<float> history(65536, 0.0f);
    std::atomic<std::int64_t> written{40000};
    d->partnerInput = PartnerInput{&history, &written};
    float f[DeClicker::kEventFeatureCount];
    float stereo[5];
    // The count is taken after the stage, history and partner are set up, but before any feature
    // call, so a buffer that grows on first use would be caught too. The lengths are 0.5, 10 and
    // 32 ms.
    const long before = test::allocationCount();
    for (std::int64_t length : {24, 480, 1536}) {
        d->eventFeatures(30000, 30000 + length, f);
        d->stereoFeatures(30000, 30000 + length, stereo);
    }
    EXPECT_EQ(test::allocationCount() - before, 0);
}

} // namespace
} // namespace ktr
