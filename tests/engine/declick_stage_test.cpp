// The DeClick stage inside the threaded engine: its fixed latency in the
// reported latency whatever the DeClick settings, and the output selection
// staying exact around it for any channel count.

#include "engine/engine_host.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

namespace ktr {
namespace {

using test::Channels;
using test::delayMismatch;
using test::render;

std::vector<EngineSettings> deClickVariants()
{
    std::vector<EngineSettings> out;
    const auto add = [&out](auto change) {
        EngineSettings s;
        change(s.deClick);
        out.push_back(s);
    };
    add([](DeClickSettings&) {});
    add([](DeClickSettings& d) { d.on = false; });
    add([](DeClickSettings& d) { d.threshold = 0.0f; d.freqShift = -10.0f; });
    add([](DeClickSettings& d) { d.threshold = 10.0f; d.freqShift = 10.0f; d.clickSizeMs = 4.0f; });
    add([](DeClickSettings& d) { d.singleBand = 1; d.protect = 10.0f; });
    add([](DeClickSettings& d) { d.transientsDb = 5.0f; d.protect = 0.0f; d.extraPrecision = true; });
    return out;
}

TEST(DeClickStage, ReportedLatencyIsFixedByTheRate)
{
    const struct {
        double rate;
        std::int32_t latency;
    } cases[] = {// ring, transient extractor and DeClick, then the noise reducer and DeCrackle
                 {44100, 27359 + 17152 + 2596},
                 {48000, 29890 + 17280 + 2620},
                 {96000, 59714 + 34432 + 5176},
                 {8000, 2000 + 688}};
    for (const auto& c : cases) {
        for (const EngineSettings& s : deClickVariants()) {
            EngineHost engine;
            engine.prepare(c.rate, 2, 512, s);
            EXPECT_EQ(engine.latencySamples(), c.latency) << c.rate;
            // A settings change while running does not move it either.
            engine.queueSettings(deClickVariants()[3]);
            EXPECT_EQ(engine.latencySamples(), c.latency) << c.rate;
        }
    }
}

Channels clickyInput(std::int32_t channels, std::int64_t length)
{
    Channels x = test::testSignal(channels, length, 5);
    for (auto& channel : x)
        for (std::size_t k = 1000; k < channel.size(); k += 4801) channel[k] = 0.9f;
    return x;
}

TEST(DeClickStage, BypassAndInvertOutputStayExactForAnyChannelCount)
{
    for (std::int32_t channels : {1, 2, 8}) {
        EngineSettings bypass = test::bypassSettings();
        bypass.deClick.transientsDb = 3.0f;
        EngineHost engine;
        engine.prepare(48000, channels, 512, bypass);
        const Channels input = clickyInput(channels, engine.latencySamples() + 9000);
        EXPECT_EQ(delayMismatch(input, render(engine, input, 480), engine.latencySamples()), "") << channels;

        EngineSettings invert;
        invert.invertOutput = true;
        invert.deClick.on = false;
        invert.deCrackleOn = false;
        invert.noiseReduction.on = false;
        engine.prepare(48000, channels, 512, invert);
        const Channels nulled = render(engine, input, 1000);
        for (const auto& channel : nulled)
            for (float v : channel) ASSERT_EQ(v, 0.0f) << channels;
    }
}

TEST(DeClickStage, GrowingTheChannelVectorMovesTheStages)
{
    // Moving channels moves their DeClick rings and plans; the partner links
    // are made again after the move.
    EngineHost engine;
    engine.prepare(44100, 1, 512, test::bypassSettings());
    for (std::int32_t channels : {2, 5, 8, 2}) {
        engine.prepare(44100, channels, 512, test::bypassSettings());
        const Channels input = clickyInput(channels, engine.latencySamples() + 3000);
        EXPECT_EQ(delayMismatch(input, render(engine, input, 512), engine.latencySamples()), "") << channels;
    }
    EXPECT_EQ(engine.channels[0].deClicker.partner, &engine.channels[1]);
}

} // namespace
} // namespace ktr
