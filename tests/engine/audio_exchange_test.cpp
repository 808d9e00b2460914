/*
 * Plays test signals through a whole EngineHost and compares the output with the input shifted by
 * the reported latency. The settings come from bypassSettings(), so a difference points at the
 * exchange of samples and not at processing. Each test prepares an engine, except the last, which
 * checks the path before any set-up. An empty string from delayMismatch means that the two agree.
 */
#include "engine/engine_host.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

namespace ktr {
namespace {

using test::Channels;
using test::delayMismatch;
using test::render;
using test::testSignal;

TEST(AudioExchange, ReturnsEveryChannelDelayedByTheLatencyBitForBit)
{
    const struct {
        double rate;
        std::int32_t channels, maxBlock;
        std::int64_t hostBlock;
    } cases[] = {
        {44100, 1, 512, 64},
        {44100, 2, 512, 1},
        {44100, 2, 512, 20000},    // longer than announced and than the latency
        {44100, 8, 1024, 777},     // an odd size
        {48000, 1, 4096, 4096},
        {48000, 2, 256, 150000},   // longer than a ring
        {48000, 8, 64, 64},
        {96000, 1, 100, 1023},
        {96000, 2, 4096, 4096},
        {96000, 8, 8192, 5000},
    };
    for (const auto& c : cases) {
        EngineHost engine;
        engine.prepare(c.rate, c.channels, c.maxBlock, test::bypassSettings());
        const std::int64_t latency = engine.latencySamples();
        // The signal has to outlast the latency, or there would be no delayed input to compare.
        // The second term gives large host blocks two full calls and a short one: blocks of 150000
        // need at least 300017 samples.
        const std::int64_t length = std::max<std::int64_t>(latency + 2500, 2 * c.hostBlock + 17);
        const Channels input = testSignal(c.channels, length);
        EXPECT_EQ(delayMismatch(input, render(engine, input, c.hostBlock), latency), "")
            << c.rate << " Hz, " << c.channels << " channels, blocks of " << c.hostBlock;
    }
}

TEST(AudioExchange, AResetDiscardsWhatIsInFlightAndStartsWithSilence)
{
    EngineHost engine;
    engine.prepare(44100, 2, 512, test::bypassSettings());
    const Channels first = testSignal(2, 15000, 1);
    render(engine, first, 512);
    engine.reset();
    const Channels second = testSignal(2, 15000, 2);
    // The comparison knows just the second signal, so anything left over from the first would show
    // up as a mismatch. The block size changes as well, from 512 to 333.
    EXPECT_EQ(delayMismatch(second, render(engine, second, 333), engine.latencySamples()), "");
}

TEST(AudioExchange, NonFiniteInputEntersAsSilence)
{
    EngineHost engine;
    engine.prepare(48000, 2, 512, test::bypassSettings());
    Channels input = testSignal(2, 13000);
    const std::int64_t bad[] = {3, 500, 501, 4095};
    const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::signaling_NaN()};
    Channels expected = input;
    // The index's parity picks the channel, so positions 3 and 501 go to channel 0, and 500 and
    // 4095 to channel 1. Neighbouring samples stay as they were in both arrays, so silencing more
    // than the bad sample fails too.
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        input[i % 2][static_cast<std::size_t>(bad[i])] = values[i];
        expected[i % 2][static_cast<std::size_t>(bad[i])] = 0.0f;
    }
    EXPECT_EQ(delayMismatch(expected, render(engine, input, 256), engine.latencySamples()), "");

    // Nor did they reach the input history that the partner channel reads.
    engine.pauseWorkers();
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        const RingBuffer& history = engine.channels[i % 2].inputHistory;
        // The mask turns a stream position into its slot in the ring. Comparing bits instead of
        // values also rejects a negative zero, which would equal 0.0f.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(history.data[static_cast<std::size_t>(bad[i] & history.mask)]), 0u);
    }
    engine.resumeWorkers();
}

TEST(AudioExchange, ChannelsBeyondThePreparedCountComeOutSilent)
{
    EngineHost engine;
    engine.prepare(44100, 2, 512, test::bypassSettings());
    Channels input = testSignal(3, 12000);
    Channels output = render(engine, input, 512);
    EXPECT_EQ(output[2], std::vector<float>(12000, 0.0f));
    // The third channel is silent rather than delayed, so it is dropped from both sides before the
    // delay check.
    input.pop_back();
    output.pop_back();
    EXPECT_EQ(delayMismatch(input, output, engine.latencySamples()), "");
}

TEST(AudioExchange, NothingIsTouchedBeforeTheFirstSetUp)
{
    EngineHost engine;
    const Channels input = testSignal(2, 700);
    // With no prepare() call the output must equal the input at once, hence the delay of 0.
    EXPECT_EQ(delayMismatch(input, render(engine, input, 64), 0), "");
    engine.reset();  // with no worker to park, a reset neither waits nor changes the path
    EXPECT_EQ(delayMismatch(input, render(engine, input, 64), 0), "");
}

} // namespace
} // namespace ktr
