// Noise reducer signal path: the output mix of Content, Noise and
// Transients, the pass-through and the low-pass while off, and renders that
// keep their bits across chunk sizes and with the work that cannot reach the
// output skipped.

#include "tests/restoration/noise/reducer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace ktr {
namespace {

using test::makeReducer;
using test::Signal;

constexpr double kRate = 48000.0;

// Music-like test input: two tones, a click train and noise.
Signal programme(std::int64_t length, double rate)
{
    Signal x = test::sum(test::sine(length, 440.0, rate, -12.0), test::sine(length, 3100.0, rate, -24.0));
    x = test::sum(x, test::whiteNoise(length, -40.0, 11));
    for (std::int64_t k = 4000; k < length; k += 9001)
        x[k] += 0.4;
    return x;
}

double worstDeviation(const Signal& out, const Signal& reference, std::int64_t from, double scale)
{
    double worst = 0.0;
    for (std::size_t k = static_cast<std::size_t>(from); k < out.size(); ++k)
        worst = std::max(worst, std::abs(out[k] - scale * reference[k]));
    return worst;
}

TEST(NoiseReducerPath, AtUnityGainsTheOutputIsTheDelayedInput)
{
    for (float treble : {0.0f, 100.0f}) {
        NoiseReductionSettings s = test::reductionOn();
        s.trebleRecoveryPercent = treble;
        const auto r = makeReducer(kRate, s);
        const Signal x = programme(2 * 48000, kRate);
        const Signal out = test::renderReducer(*r, x, 1024);
        const Signal expected = test::delayed(x, r->latency());
        EXPECT_LE(worstDeviation(out, expected, 0, 1.0), 1e-12 * test::peak(x, 0, std::ssize(x))) << treble;
    }
}

TEST(NoiseReducerPath, EqualGainsScaleTheWholeSignal)
{
    for (bool divider : {true, false}) {
        NoiseReductionSettings s = test::reductionOn();
        s.contentDb = s.noiseDb = s.transientsDb = -10.0f;
        s.transientDivider = divider;
        const auto r = makeReducer(kRate, s);
        const Signal x = programme(2 * 48000, kRate);
        const Signal out = test::renderReducer(*r, x, 700);
        const Signal expected = test::delayed(x, r->latency());
        EXPECT_LE(worstDeviation(out, expected, 0, std::pow(10.0, -0.5)), 1e-7 * test::peak(x, 0, std::ssize(x)))
            << divider;
    }
}

TEST(NoiseReducerPath, WithoutTheDividerTheTransientsGainDoesNothing)
{
    NoiseReductionSettings s = test::reductionOn();
    s.transientDivider = false;
    s.noiseDb = -6.0f;
    s.smoothing = 3.0f;
    const Signal x = programme(2 * 48000, kRate);
    s.transientsDb = -10.0f;
    const Signal quiet = test::renderReducer(*makeReducer(kRate, s), x, 1024);
    s.transientsDb = 10.0f;
    EXPECT_EQ(test::renderReducer(*makeReducer(kRate, s), x, 1024), quiet);
}

TEST(NoiseReducerPath, WhileOffWithoutLowPassTheInputPassesDelayedBitForBit)
{
    for (float treble : {0.0f, 200.0f}) {
        NoiseReductionSettings s;
        s.trebleRecoveryPercent = treble;
        s.noiseDb = -10.0f;
        const auto r = makeReducer(kRate, s);
        const Signal x = programme(2 * 48000, kRate);
        EXPECT_EQ(test::renderReducer(*r, x, 333), test::delayed(x, r->latency())) << treble;
    }
}

TEST(NoiseReducerPath, WhileOffTheLowPassTapersOverSixKilohertz)
{
    const struct {
        double rate;
        float cutoff;
        double frequency, expectedDb;
    } cases[] = {
        {44100, 4000.0f, 1000.0, 0.0},   {44100, 4000.0f, 5500.0, -1.38}, {44100, 4000.0f, 7000.0, -6.02},
        {44100, 4000.0f, 9000.0, -23.48}, {44100, 4000.0f, 11000.0, -200.0}, {48000, 20000.0f, 21000.0, -0.60},
        {48000, 20000.0f, 23000.0, -6.02},
    };
    for (const auto& c : cases) {
        NoiseReductionSettings s;
        s.lowpassHz = c.cutoff;
        const auto r = makeReducer(c.rate, s);
        const std::int64_t length = r->latency() + 16384;
        const Signal out = test::renderReducer(*r, test::sine(length, c.frequency, c.rate, 0.0), 1024);
        const double level = 20.0 * std::log10(test::peak(out, length - 8192, length) + 1e-300);
        if (c.expectedDb < -100.0)
            EXPECT_LT(level, -80.0) << c.frequency;
        else
            EXPECT_NEAR(level, c.expectedDb, 0.05) << c.rate << " " << c.frequency;
    }
}

// Every feature at once, with settings changes on the way.
std::vector<test::ReducerChange> busyChanges()
{
    NoiseReductionSettings a = test::reductionOn();
    a.noiseDb = -10.0f;
    a.smoothing = 5.0f;
    a.trebleRecoveryPercent = 100.0f;
    a.matchTargetPercent = 50.0f;
    a.lowpassHz = 12000.0f;
    NoiseReductionSettings b = a;
    b.smoothing = 10.0f;
    b.trebleRecoveryPercent = 200.0f;
    b.contentDb = -3.0f;
    b.weighing = 2.0f;
    NoiseReductionSettings off = b;
    off.on = false;
    NoiseReductionSettings plain = a;
    plain.smoothing = 0.0f;
    plain.lowpassHz = 0.0f;
    return {{0, a}, {40000, b}, {60000, off}, {75000, b}, {100000, plain}};
}

TEST(NoiseReducerPath, RendersKeepTheirBitsAcrossChunkSizes)
{
    const Signal x = programme(120000, kRate);
    const std::vector<test::ReducerChange> changes = busyChanges();
    const Signal reference = test::renderReducer(*makeReducer(kRate, {}), x, 1024, changes);
    for (std::int32_t chunk : {1, 64, 1000, 16384}) {
        EXPECT_EQ(test::renderReducer(*makeReducer(kRate, {}), x, chunk, changes), reference) << chunk;
    }
    // A reset starts the same render again.
    const auto r = makeReducer(kRate, {});
    test::renderReducer(*r, programme(30000, kRate), 512, changes);
    r->reset();
    EXPECT_EQ(test::renderReducer(*r, x, 4096, changes), reference);
}

TEST(NoiseReducerPath, SkippedWorkKeepsTheOutput)
{
    // The programme, and once with a stretch of digital silence, whose noise
    // and treble frames are all zeros.
    struct Case {
        double rate;
        bool silence;
    };
    for (const Case c : {Case{44100.0, false}, Case{96000.0, false}, Case{48000.0, true}}) {
        Signal x = programme(static_cast<std::int64_t>(c.rate * 2.5), c.rate);
        if (c.silence)
            std::fill(x.begin() + static_cast<std::ptrdiff_t>(c.rate * 0.9),
                      x.begin() + static_cast<std::ptrdiff_t>(c.rate * 1.7), 0.0);
        const std::vector<test::ReducerChange> changes = busyChanges();
        const auto skipping = makeReducer(c.rate, {}, true);
        const auto full = makeReducer(c.rate, {}, false);
        EXPECT_LT(skipping->powerEnd, skipping->bins / 4);
        EXPECT_EQ(full->powerEnd, full->bins);
        EXPECT_EQ(test::renderReducer(*skipping, x, 1024, changes), test::renderReducer(*full, x, 1024, changes))
            << c.rate;
    }
}

// The boost and noise values of bins that the crossover or the low-pass
// weigh by 0 are not computed: a cutoff moving up and down, on and off,
// with the widest treble reach, at each rate.
TEST(NoiseReducerPath, LowpassMovesKeepTheOutput)
{
    NoiseReductionSettings wide = test::reductionOn();
    wide.noiseDb = -10.0f;
    wide.smoothing = 5.0f;
    wide.trebleRecoveryPercent = 200.0f;
    wide.recoveryAboveHz = 500.0f;
    wide.matchTargetPercent = 30.0f;
    wide.lowpassHz = 16000.0f;
    NoiseReductionSettings low = wide;
    low.lowpassHz = 3000.0f;
    low.trebleRecoveryPercent = 100.0f;
    NoiseReductionSettings open = wide;
    open.lowpassHz = 0.0f;
    NoiseReductionSettings off = low;
    off.on = false;
    // Changes at the same moments in seconds at every rate; the last one
    // reaches the output (less than 0.5 s later) before the end.
    const std::vector<std::pair<double, NoiseReductionSettings>> moments = {
        {0.0, wide}, {0.3, low}, {0.45, open}, {0.6, wide}, {0.7, off}, {0.8, low}, {1.0, wide}};
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        std::vector<test::ReducerChange> changes;
        for (const auto& [seconds, settings] : moments)
            changes.push_back({static_cast<std::int64_t>(seconds * rate), settings});
        const Signal x = programme(static_cast<std::int64_t>(rate * 1.6), rate);
        const auto skipping = makeReducer(rate, wide, true);
        const auto full = makeReducer(rate, wide, false);
        ASSERT_NE(skipping->secondary, nullptr);
        EXPECT_GT(skipping->secondary->weightStart, 0);
        EXPECT_LT(skipping->secondary->lowpassEnd, skipping->secondary->bins);
        ASSERT_LT(skipping->latency(), 0.5 * rate);
        EXPECT_EQ(test::renderReducer(*skipping, x, 1024, changes), test::renderReducer(*full, x, 1024, changes))
            << rate;
    }
}

// Switching on after a stretch off reads rows analysed while off, and a
// low-pass coming on reads frames resynthesised while it was off: short and
// long stretches, a start while off, low-pass changes while on and off.
TEST(NoiseReducerPath, SwitchingOnAfterAnyStretchOffKeepsTheOutput)
{
    NoiseReductionSettings on = test::reductionOn();
    on.noiseDb = -12.0f;
    on.smoothing = 6.0f;
    on.trebleRecoveryPercent = 150.0f;
    NoiseReductionSettings off = on;
    off.on = false;
    NoiseReductionSettings offLowpass = off;
    offLowpass.lowpassHz = 9000.0f;
    NoiseReductionSettings onLowpass = on;
    onLowpass.lowpassHz = 7000.0f;
    const std::vector<std::vector<test::ReducerChange>> schedules = {
        {{0, off}, {30000, on}},
        {{0, on}, {50000, off}, {50700, on}, {53000, off}, {55800, on}, {70000, off}, {80000, on}},
        {{0, on}, {40000, off}, {45000, offLowpass}, {60000, off}, {61000, on}},
        {{0, on}, {30000, onLowpass}, {50000, on}, {52000, onLowpass}, {70000, on}, {90000, onLowpass}},
    };
    const Signal x = programme(100000, kRate);
    for (std::size_t k = 0; k < schedules.size(); ++k) {
        const auto skipping = makeReducer(kRate, {}, true);
        const auto full = makeReducer(kRate, {}, false);
        EXPECT_EQ(test::renderReducer(*skipping, x, 700, schedules[k]),
                  test::renderReducer(*full, x, 700, schedules[k]))
            << k;
    }
}

} // namespace
} // namespace ktr
