// DeClick through the threaded engine with Invert Output on: the output is
// exactly what DeClick removed. Noise at -40 dBFS carries +0.5 impulses half
// a second or more apart; the other stages are off.

#include "engine/engine_host.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace ktr {
namespace {

using test::Channels;

// Standard deviation of the Gaussian noise. 20·log10(0.01) is -40 dB, so a 0.5 impulse stands 50
// deviations above it.
constexpr double kNoiseLevel = 0.01;

// Leaves DeClick as the only stage that can alter the signal, so each non-zero output sample can
// be put down to it.
EngineSettings removalSettings(bool singleBand, float clickSizeMs = 0.0f)
{
    EngineSettings s;
    // The output becomes the difference between the delayed input and the processed signal. Where
    // DeClick repairs nothing the two are equal and the difference is exactly 0.0, which is why
    // the tests compare with == and need no tolerance.
    s.invertOutput = true;
    s.deCrackleOn = false;
    s.noiseReduction.on = false;
    s.includeDeRumble = false;
    s.deClick.threshold = 0.0f;
    s.deClick.singleBand = singleBand ? 1 : 0;
    s.deClick.clickSizeMs = clickSizeMs;
    return s;
}

// Noise from `silence` on, impulses at the given positions (channel-wise).
Channels noisyClicks(std::int32_t channels, std::int64_t length, std::int64_t silence,
                     const std::vector<std::int64_t>& clicks, std::uint32_t seed = 11)
{
    // Samples before `silence` stay exactly zero, unless an impulse is placed there.
    Channels x(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(length), 0.0f));
    // One generator runs through all the channels in turn, so they carry different noise. Channel
    // 0 depends only on the seed, the length and `silence`: a mono call with the same values gives
    // the same noise as the first channel of a stereo call.
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, static_cast<float>(kNoiseLevel));
    for (auto& channel : x) {
        for (std::int64_t k = silence; k < length; ++k) channel[static_cast<std::size_t>(k)] = normal(random);
        // The impulse is added to the noise, not put in its place. Positions are not checked, so
        // each must be below `length`.
        for (std::int64_t c : clicks) channel[static_cast<std::size_t>(c)] += 0.5f;
    }
    return x;
}

// Uses a new engine for each render, so no state carries over from an earlier one. `maxBlock` is
// what the engine is prepared for, while `block` is what each call hands over. `block` may be the
// larger, as with 4096 against 512, because the engine sizes itself for at least 4096.
Channels renderFresh(double rate, const EngineSettings& s, const Channels& input, std::int64_t block,
                     std::int32_t maxBlock = 512)
{
    EngineHost engine;
    engine.prepare(rate, static_cast<std::int32_t>(input.size()), maxBlock, s);
    return test::render(engine, input, block);
}

// Prepares a throwaway engine just to read its latency. The tests need that number before
// rendering, since the input has to be longer by it for the last impulse to come out.
std::int32_t latencyOf(double rate, const EngineSettings& s, std::int32_t channels)
{
    EngineHost engine;
    engine.prepare(rate, channels, 512, s);
    return engine.latencySamples();
}

// Runs of non-zero output samples, in input positions.
std::vector<std::pair<std::int64_t, std::int64_t>> removedRuns(const std::vector<float>& out, std::int64_t latency)
{
    // Each run is half open, [first, second). With a latency of 100 and non-zero output at 150,
    // 151 and 153, the result is {50, 52} and {53, 54}.
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    for (std::int64_t k = latency; k < static_cast<std::int64_t>(out.size()); ++k) {
        if (out[static_cast<std::size_t>(k)] == 0.0f)
            continue;
        const std::int64_t p = k - latency;
        // A run grows only when the sample follows it directly, so a single sample whose
        // difference happens to be exactly zero splits a repair in two.
        if (!runs.empty() && runs.back().second == p)
            runs.back().second = p + 1;
        else
            runs.emplace_back(p, p + 1);
    }
    return runs;
}

// There is no tolerance: the sample at `position` must itself lie within a run.
bool removedNear(const std::vector<float>& out, std::int64_t latency, std::int64_t position)
{
    for (const auto& run : removedRuns(out, latency))
        if (run.first <= position && position < run.second)
            return true;
    return false;
}

// Two equal impulses differ only in when they come: 300 samples (6.25 ms) after the signal starts
// at 2000, and one second after that, at 50300. Only the later one may be repaired.
TEST(DeClickRemoval, NothingIsRepairedWithinTheHoldOffAfterTheFirstSignal)
{
    const double rate = 48000;
    const EngineSettings s = removalSettings(true);
    const std::int32_t latency = latencyOf(rate, s, 1);
    const std::int64_t first = 2000;
    const std::int64_t early = first + 300;
    const std::int64_t later = early + 48000;
    const Channels input = noisyClicks(1, latency + later + 30000, first, {early, later});
    const Channels out = renderFresh(rate, s, input, 512);
    EXPECT_FALSE(removedNear(out[0], latency, early));
    EXPECT_TRUE(removedNear(out[0], latency, later));
}

// The margin is clickSizeMs on each side in whole samples. At 48000 Hz, 2.5 ms is 120 samples, so
// a repair grows by 240. At 44100 Hz it is 110.25, taken as 110, so it grows by 220.
TEST(DeClickRemoval, ClickSizeWidensEveryRepairByItsMarginOnBothSides)
{
    const struct {
        double rate;
        std::int64_t extra;
    } cases[] = {{48000, 240}, {44100, 220}};
    for (const auto& c : cases) {
        const auto second = static_cast<std::int64_t>(c.rate);
        // Half a second apart, so that widened repairs cannot run into each other: 24000, 48000,
        // 72000 and 96000 at 48000 Hz.
        const std::vector<std::int64_t> clicks = {second / 2, second, 3 * second / 2, 2 * second};
        std::vector<std::pair<std::int64_t, std::int64_t>> runs[2];
        for (std::int32_t wide : {0, 1}) {
            const EngineSettings s = removalSettings(true, wide != 0 ? 2.5f : 0.0f);
            const std::int32_t latency = latencyOf(c.rate, s, 1);
            const Channels input = noisyClicks(1, latency + 2 * second + second / 2, 0, clicks);
            runs[wide] = removedRuns(renderFresh(c.rate, s, input, 1024)[0], latency);
        }
        // One run per impulse means no repair was split and the noise triggered none. It has to be
        // an ASSERT, because the loop below pairs the two lists by index.
        ASSERT_EQ(runs[0].size(), clicks.size()) << c.rate;
        ASSERT_EQ(runs[1].size(), runs[0].size()) << c.rate;
        for (std::size_t i = 0; i < runs[0].size(); ++i) {
            EXPECT_EQ((runs[1][i].second - runs[1][i].first) - (runs[0][i].second - runs[0][i].first), c.extra)
                << c.rate << " click " << i;
        }
    }
}

TEST(DeClickRemoval, StereoChannelsAreRepairedOnTheirOwn)
{
    const double rate = 48000;
    const std::int64_t length = 130000;
    const std::vector<std::int64_t> clicks = {40000, 70000, 100000};
    for (bool singleBand : {false, true}) {
        const EngineSettings s = removalSettings(singleBand);
        const std::int32_t latency = latencyOf(rate, s, 2);

        // Impulses in the left channel only: the right output is untouched.
        Channels leftOnly = noisyClicks(2, latency + length, 0, clicks);
        // Same seed and length as above, so this is the left channel's noise without the impulses.
        // The two channels then differ in nothing but the clicks.
        const Channels clean = noisyClicks(1, latency + length, 0, {});
        leftOnly[1] = clean[0];
        const Channels out = renderFresh(rate, s, leftOnly, 480);
        for (float v : out[1]) ASSERT_EQ(v, 0.0f) << singleBand;
        for (std::int64_t c : clicks) EXPECT_TRUE(removedNear(out[0], latency, c)) << singleBand;

        // Identical channels give identical outputs.
        Channels same = noisyClicks(1, latency + length, 0, clicks);
        same.push_back(same[0]);
        const Channels both = renderFresh(rate, s, same, 480);
        EXPECT_EQ(both[0], both[1]) << singleBand;
        // Equality with a mono render is asked for single band only. With it off, the test
        // requires just that the two channels agree with each other.
        if (singleBand) {
            const Channels mono = renderFresh(rate, s, Channels{same[0]}, 480);
            EXPECT_EQ(mono[0], both[0]);
        }
    }
}

// Host blocks of varying sizes from a fixed seed.
Channels renderRandomBlocks(EngineHost& engine, const Channels& input, std::uint32_t seed)
{
    // The engine works in place, so the copy serves as input and output at once. The caller must
    // have prepared the engine.
    Channels output = input;
    std::mt19937 random(seed);
    // Sizes go well past the 512 the callers prepare for, but stay below the engine's least block
    // of 4096.
    std::uniform_int_distribution<std::int32_t> size(1, 3000);
    std::vector<float*> pointers(output.size());
    const auto length = static_cast<std::int64_t>(output[0].size());
    for (std::int64_t start = 0; start < length;) {
        const std::int64_t end = std::min<std::int64_t>(start + size(random), length);
        for (std::size_t c = 0; c < output.size(); ++c) pointers[c] = output[c].data() + start;
        engine.processBlock(pointers.data(), static_cast<std::int32_t>(pointers.size()),
                            static_cast<std::int32_t>(end - start));
        start = end;
    }
    return output;
}

TEST(DeClickRemoval, RendersAreBitIdenticalAcrossInstancesBlocksAndTransportJumps)
{
    const double rate = 48000;
    for (bool singleBand : {false, true}) {
        const EngineSettings s = removalSettings(singleBand, 1.0f);
        const std::int32_t latency = latencyOf(rate, s, 2);
        // The impulses at 45000 and 45300 are close together, so the comparison also covers
        // neighbouring repairs, and the first 500 samples are silent.
        const Channels input = noisyClicks(2, latency + 100000, 500, {20000, 45000, 45300, 80000}, 21);
        const Channels reference = renderFresh(rate, s, input, 512);
        // Without this check an all-zero reference would let every comparison below pass without a
        // single repair.
        bool removedAny = false;
        for (float v : reference[0]) removedAny = removedAny || v != 0.0f;
        EXPECT_TRUE(removedAny) << singleBand;
        EXPECT_EQ(renderFresh(rate, s, input, 512), reference) << singleBand;
        for (std::int64_t block : {32, 480, 4096})
            EXPECT_EQ(renderFresh(rate, s, input, block), reference) << singleBand << " block " << block;
        // Host blocks longer than the engine's least block: the rings and
        // the partner's input history are sized for them.
        EXPECT_EQ(renderFresh(rate, s, input, 20000, 20000), reference) << singleBand;
        EngineHost engine;
        engine.prepare(rate, 2, 512, s);
        EXPECT_EQ(renderRandomBlocks(engine, input, 5), reference) << singleBand;

        // After a jump (a reset with other audio before it) the render equals
        // a fresh instance's.
        engine.reset();
        // At 48000 Hz the latency is 49790 samples, so 60000 samples are enough for this audio to
        // have travelled right through the engine before the reset.
        const Channels other = noisyClicks(2, 60000, 0, {10000, 30000}, 99);
        test::render(engine, other, 1000);
        engine.reset();
        EXPECT_EQ(test::render(engine, input, 700), reference) << singleBand;
    }

    // DeClick off removes nothing.
    EngineSettings off = removalSettings(false);
    // With every stage off, the processed signal is the delayed input itself, so the difference
    // must be exactly zero even at the impulses.
    off.deClick.on = false;
    const Channels input = noisyClicks(2, 90000, 0, {20000, 50000});
    for (const auto& channel : renderFresh(rate, off, input, 512))
        for (float v : channel) ASSERT_EQ(v, 0.0f);
}

} // namespace
} // namespace ktr
