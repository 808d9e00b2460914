// The click detector on real signals through the band analyses: the exact
// region of one impulse, recall and precision per click shape and
// background, identical lists whatever the chunking, and no allocation.

#include "restoration/declick/declicker.h"
#include "tests/support/replaced_allocator.h"
#include "tests/restoration/declick/click_scenes.h"

#include <gtest/gtest.h>

#include <memory>

namespace ktr {
namespace {

// Feeds synthetic signals through the whole detector and judges the region lists it leaves behind.
// Scenes with known click positions are scored for hits and false regions, while a single impulse
// is checked to the sample. Another test runs one signal through fresh stages with different chunk
// sizes and demands equal lists, and the last counts allocations during process. Settings have to
// be applied before the first samples, since they shape the thresholds and margins the regions
// come from.
constexpr double kRate = 48000.0;

std::unique_ptr<DeClicker> makeDeClicker()
{
    return test::makeDeClicker(kRate);
}

TEST(ClickDetection, OneImpulseGivesOneExactRegionInSingleBandMode)
{
    constexpr std::int64_t kAt = 70001;
    std::vector<double> x = test::gaussianNoise(100000, 0.01, 21);
    x[kAt] += 30 * 0.01;
    DeClickSettings s;
    s.singleBand = 1;
    auto d = makeDeClicker();
    const std::vector<ClickRegion> found = test::detectAll(*d, x, s);
    std::vector<ClickRegion> near;
    // The noise may set off regions of its own elsewhere, so those overlapping the 2000 samples
    // around the impulse are kept. Regions are half-open, which is why both comparisons are
    // strict.
    for (const ClickRegion& r : found)
        if (r.end > kAt - 2000 && r.start < kAt + 2000) near.push_back(r);
    ASSERT_EQ(near.size(), 1u);
    // The region is [kAt - 9, kAt + 9), 18 samples: nine before the impulse, the impulse itself
    // and eight after it.
    EXPECT_EQ(near[0].start, kAt - 9);
    EXPECT_EQ(near[0].end, kAt + 9);
    EXPECT_EQ(near[0].kind, 0x1);
    EXPECT_EQ(near[0].lowFrequency, 0);
}

TEST(ClickDetection, RecallAndPrecisionPerShapeAndBackground)
{
    // Threshold 5, clicks from 24 dB over the background RMS: at least 95 %
    // of the short shapes and 90 % of the thumps (which carry the
    // low-frequency flag) are found, and at least 95 % of the regions that
    // are not near-threshold lie within 1 ms of a click.
    const test::Background backgrounds[] = {test::Background::White, test::Background::Pink, test::Background::Tone};
    const test::Shape shapes[] = {test::Shape::Spike, test::Shape::Burst, test::Shape::Tick, test::Shape::Thump};
    for (test::Background bg : backgrounds) {
        for (test::Shape shape : shapes) {
            for (double level : {24.0, 40.0}) {
                // The seed depends on the level alone, 27 for 24 dB and 43 for 40 dB, so a failing
                // combination can be reproduced.
                const test::Scene scene = test::clickScene(bg, shape, level, 24, kRate, 3 + static_cast<std::uint64_t>(level));
                auto d = makeDeClicker();
                const test::Score s = test::score(test::detectAll(*d, scene.signal, DeClickSettings{}), scene.clicks, kRate);
                const std::string label = std::string(test::name(bg)) + " " + test::name(shape) + " " +
                                          std::to_string(static_cast<int>(level));
                const double recall = static_cast<double>(s.hits) / s.clicks;
                // For 24 scored clicks, 0.95 demands 23 hits and the 0.90 for thumps demands 22.
                EXPECT_GE(recall, shape == test::Shape::Thump ? 0.90 : 0.95) << label;
                ASSERT_GT(s.regions, 0) << label;
                EXPECT_GE(static_cast<double>(s.trueRegions) / s.regions, 0.95) << label;
                if (shape == test::Shape::Thump) {
                    // Measured against the thumps that were found, so a missed one counts against
                    // recall and not a second time here.
                    EXPECT_GE(s.lowFrequencyHits, 0.9 * s.hits) << label;
                }
            }
        }
    }
}

TEST(ClickDetection, ListsDoNotDependOnTheChunking)
{
    test::Scene scene = test::clickScene(test::Background::Tone, test::Shape::Burst, 20.0, 12, kRate, 5);
    // Near-threshold material and level runs too.
    test::TestNoise random(4);
    // The step of 2011 is odd, so the spikes fall at changing offsets within the 1024-sample
    // chunks of the reference.
    for (std::int64_t at = 50000; at < static_cast<std::int64_t>(scene.signal.size()); at += 2011)
        test::addClick(scene.signal, test::Shape::Spike, at, 0.04, kRate, random);
    DeClickSettings s;
    s.extraPrecision = true;
    s.clickSizeMs = 1.5f;
    // A fresh stage for each run keeps state from leaking between chunkings; it is returned whole
    // so that its lists can be compared.
    const auto run = [&](const std::function<std::int32_t()>& chunking) {
        auto d = makeDeClicker();
        d->setSettings(s);
        test::feed(*d, scene.signal, chunking);
        return d;
    };
    const auto reference = run([] { return 1024; });
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(reference->mergedRegions.empty());
    std::uint32_t seed = 5;
    const std::function<std::int32_t()> chunkings[] = {[] { return 1; }, [] { return 7; }, [&seed] {
        // The unsigned product wraps modulo 2^32, and the shift by 22 keeps the top ten bits, a
        // size from 0 to 1023. The seed is captured by reference so that the sizes vary from call
        // to call.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::int32_t>(seed >> 22);
    }};
    const auto same = [](const std::vector<ClickRegion>& a, const std::vector<ClickRegion>& b) {
        // Has to come first, as the loop indexes b with the length of a.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].start != b[i].start || a[i].end != b[i].end || a[i].kind != b[i].kind ||
                a[i].lowFrequency != b[i].lowFrequency)
                return false;
        return true;
    };
    for (const auto& chunking : chunkings) {
        const auto d = run(chunking);
        EXPECT_EQ(d->blockStart, reference->blockStart);
        EXPECT_TRUE(same(d->candidates, reference->candidates));
        EXPECT_TRUE(same(d->expandedRegions, reference->expandedRegions));
        EXPECT_TRUE(same(d->mergedRegions, reference->mergedRegions));
        EXPECT_TRUE(same(d->mergedHighRegions, reference->mergedHighRegions));
        EXPECT_TRUE(same(d->protectedRegions, reference->protectedRegions));
        // Exact equality of a floating-point value: the same samples must be summed in the same
        // order however they arrived.
        EXPECT_EQ(d->quietMeasure, reference->quietMeasure);
        // 1.5 ms at 48 kHz is 72 samples.
        EXPECT_EQ(d->repairMargin, 72);
    }
}

TEST(ClickDetection, DetectionAllocatesNothing)
{
    // 1000 impulses a second of every size, on music, in both modes.
    std::vector<double> x = test::music(static_cast<std::int64_t>(2 * kRate), kRate);
    test::TestNoise random(8);
    // 48 samples are 1 ms at this rate, which gives the 1000 impulses a second.
    for (std::int64_t at = 1000; at < static_cast<std::int64_t>(x.size()); at += 48)
        x[static_cast<std::size_t>(at)] += 0.5 * random.next();
    for (std::int32_t singleBand : {0, 1}) {
        auto d = makeDeClicker();
        DeClickSettings s;
        s.singleBand = singleBand;
        s.extraPrecision = singleBand == 0;
        d->setSettings(s);
        // Allocated before the count is taken, so that the test's own buffers stay out of it.
        std::vector<double> processed(1024), dry(1024);
        const long before = test::allocationCount();
        // Whole chunks only: 96000 samples give 93 chunks, and the last 768 samples are left out.
        for (std::size_t at = 0; at + 1024 <= x.size(); at += 1024)
            d->process(x.data() + at, processed.data(), dry.data(), 1024, nullptr);
        EXPECT_EQ(test::allocationCount() - before, 0) << singleBand;
        // Shows that regions were really built while allocations were counted.
        EXPECT_FALSE(d->mergedRegions.empty());
    }
}

} // namespace
} // namespace ktr
