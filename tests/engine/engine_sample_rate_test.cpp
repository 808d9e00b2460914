// Rates the engine cannot be sized for (a few hertz, gigahertz, infinities,
// NaN) are refused by the channel and by the host before anything changes;
// inside the range every ring holds what is written into it at once, down to
// the lowest rate with the longest blocks.

#include "engine/engine_host.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace ktr {
namespace {

using test::Channels;
using test::delayMismatch;
using test::render;
using test::testSignal;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kRefusedRates[] = {0.0,      1.0, 10.0, 999.0, 768001.0, 1e9, kInf, -kInf,
                                std::nan(""), -48000.0};

TEST(EngineSampleRate, ChannelRefusesRatesOutsideItsRangeAndKeepsItsState)
{
    ChannelEngine channel;
    channel.init(48000.0);
    const std::int32_t delay = channel.processingDelay();
    const std::size_t history = channel.inputHistory.data.size();
    const std::int32_t rings = channel.ringLength;
    for (double rate : kRefusedRates) {
        SCOPED_TRACE(rate);
        EXPECT_THROW(channel.init(rate), std::invalid_argument);
        EXPECT_EQ(channel.sampleRate, 48000.0);
        EXPECT_EQ(channel.processingDelay(), delay);
        EXPECT_EQ(channel.inputHistory.data.size(), history);
        EXPECT_EQ(channel.ringLength, rings);
    }
}

// Every stage switched on; the stages that do not run at a rate pass the
// signal through, and what comes out is finite and not silent.
TEST(EngineSampleRate, ChannelAtTheEdgesOfItsRangeGivesFiniteAudio)
{
    for (double rate : {kMinEngineSampleRate, 8000.0, kMaxEngineSampleRate}) {
        SCOPED_TRACE(rate);
        ChannelEngine channel;
        channel.init(rate);
        EngineSettings s;
        s.noiseReduction.on = true;
        channel.applySettings(s);
        const std::int32_t chunk = 1024;
        const std::int64_t length = channel.processingDelay() + 8 * chunk;
        const Channels input = testSignal(1, length);
        std::vector<double> processed(chunk), dry(chunk);
        std::vector<float> out(static_cast<std::size_t>(length));
        for (std::int64_t at = 0; at < length; at += chunk) {
            const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(chunk, length - at));
            channel.processFirstStage(input[0].data() + at, processed.data(), dry.data(), n);
            channel.processSecondStage(processed.data(), dry.data(), out.data() + at, n);
        }
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
        EXPECT_TRUE(std::any_of(out.end() - chunk, out.end(), [](float v) { return v != 0.0f; }));
    }
}

TEST(EngineSampleRate, HostRefusesTheRateBeforeChangingAnything)
{
    EngineHost engine;
    engine.prepare(48000.0, 2, 512, test::bypassSettings());
    const std::int32_t latency = engine.latencySamples();
    for (double rate : kRefusedRates) {
        SCOPED_TRACE(rate);
        EXPECT_THROW(engine.setup(rate, 2, 4096), std::invalid_argument);
        EXPECT_EQ(engine.sampleRate, 48000.0);
        EXPECT_EQ(engine.latencySamples(), latency);
        EXPECT_EQ(engine.threadCount(), 4);
    }

    // A refused prepare leaves the engine unprepared: audio passes through.
    EXPECT_THROW(engine.prepare(kInf, 2, 512, test::bypassSettings()), std::invalid_argument);
    EXPECT_FALSE(engine.hasChannels());
    EXPECT_EQ(engine.threadCount(), 0);
    EXPECT_EQ(engine.latencySamples(), 0);
    const Channels input = testSignal(2, 2048);
    EXPECT_EQ(render(engine, input, 256), input);
}

// At 1 kHz DeClick and the transient extractor, whose lengths size most of
// the input history, are off: blocks of 16384 still land whole in it, and the
// audio comes back intact.
TEST(EngineSampleRate, LowestRateTakesTheLongestBlocks)
{
    for (std::int32_t block : {4096, 16384}) {
        SCOPED_TRACE(block);
        EngineHost engine;
        engine.prepare(kMinEngineSampleRate, 2, block, test::bypassSettings());
        const std::int64_t length = engine.latencySamples() + 3 * block;
        const Channels input = testSignal(2, length);
        const Channels output = render(engine, input, block);
        EXPECT_EQ(delayMismatch(input, output, engine.latencySamples()), "");
        for (std::size_t c = 0; c < 2; ++c) {
            const RingBuffer& history = engine.channels[c].inputHistory;
            ASSERT_GE(history.data.size(), static_cast<std::size_t>(block));
            ASSERT_EQ(history.written.load(), length);
            for (std::int64_t k = length - block; k < length; ++k)
                ASSERT_EQ(history.data[static_cast<std::size_t>(k & history.mask)],
                          input[c][static_cast<std::size_t>(k)])
                    << c << " " << k;
        }
    }
}

} // namespace
} // namespace ktr
