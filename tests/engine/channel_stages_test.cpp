// A channel's two stages through the threaded engine: the output selection
// (Bypass, Invert Output, processed), DeRumble on both streams, the transient
// extractor's, the noise reducer's and DeCrackle's delays in the latency, and
// settings changes landing at their sample positions.

#include "engine/engine_host.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ktr {
namespace {

using test::Channels;
using test::delayMismatch;
using test::render;
using test::SettingsChange;

constexpr double kPi = 3.14159265358979323846;

Channels music(std::int32_t channels, std::int64_t length, double rate)
{
    Channels x(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(length)));
    std::uint32_t noise = 12345;
    for (std::int32_t c = 0; c < channels; ++c)
        for (std::int64_t k = 0; k < length; ++k) {
            noise = noise * 1664525u + 1013904223u;
            const double t = static_cast<double>(k) / rate;
            x[c][k] = static_cast<float>(0.3 * std::sin(2 * kPi * (220.0 + 50 * c) * t) +
                                         0.2 * std::sin(2 * kPi * 25.0 * t) +
                                         0.05 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) +
                                         (k % 3001 == 0 ? 0.5 : 0.0));
        }
    return x;
}

EngineSettings stagesOff()
{
    EngineSettings s;
    s.deClick.on = false;
    s.deCrackleOn = false;
    s.noiseReduction.on = false;
    return s;
}

bool allZero(const Channels& x)
{
    for (const auto& channel : x)
        for (float v : channel)
            if (v != 0.0f)
                return false;
    return true;
}

TEST(ChannelStages, TheTransientExtractorDeClickNoiseReducerAndDeCrackleDelaysEnterTheLatency)
{
    // Without the noise reducer, DeClick and DeCrackle make the plug-in report
    // 29955 / 32510 / 64890.
    const struct {
        double rate;
        std::int32_t ring, channelDelay, transientDelay, noiseDelay, crackleDelay;
    } cases[] = {{44100, 11025, 16334 + 17152 + 2596, 3763, 17152, 2596},
                 {48000, 12000, 17890 + 17280 + 2620, 4096, 17280, 2620},
                 {96000, 24000, 35714 + 34432 + 5176, 8192, 34432, 5176},
                 {8000, 2000, 688, 0, 0, 688}};
    for (const auto& c : cases) {
        // DeCrackle's delay stays whether it is on or not.
        for (bool deCrackle : {true, false}) {
            EngineSettings s;
            s.deCrackleOn = deCrackle;
            EngineHost engine;
            engine.prepare(c.rate, 2, 512, s);
            EXPECT_EQ(engine.channels[0].noiseDelay, c.noiseDelay) << c.rate;
            EXPECT_EQ(engine.channels[0].crackleDelay, c.crackleDelay) << c.rate;
            EXPECT_EQ(engine.channelDelay(), c.channelDelay) << c.rate;
            EXPECT_EQ(engine.latencySamples(), c.ring + c.channelDelay) << c.rate;
            // The partner's input runs ahead of the DeClick input by the extractor's delay alone.
            EXPECT_EQ(engine.channels[0].deClicker.partnerDelay, c.transientDelay);
        }
    }
}

EngineSettings noiseReductionAtWork()
{
    EngineSettings s;
    s.deClick.transientsDb = 3.0f;
    NoiseReductionSettings& nr = s.noiseReduction;
    nr.on = true;
    nr.noiseDb = -10.0f;
    nr.smoothing = 5.0f;
    nr.trebleRecoveryPercent = 100.0f;
    nr.lowpassHz = 16000.0f;
    return s;
}

TEST(ChannelStages, NoSettingOfNoiseReductionMovesTheLatency)
{
    EngineHost reference;
    reference.prepare(48000, 2, 512, EngineSettings{});
    std::vector<EngineSettings> variants(6, noiseReductionAtWork());
    variants[1].noiseReduction.on = false;
    variants[2].noiseReduction.lowpassHz = 0.0f;
    variants[3].noiseReduction.transientDivider = false;
    variants[4].noiseReduction.smoothing = 10.0f;
    variants[5].noiseReduction.trebleRecoveryPercent = 200.0f;
    for (const EngineSettings& s : variants) {
        EngineHost engine;
        engine.prepare(48000, 2, 512, s);
        EXPECT_EQ(engine.latencySamples(), reference.latencySamples());
    }
}

TEST(ChannelStages, NoiseReductionRendersKeepTheirBitsAcrossBlockSizesAndInstances)
{
    const double rate = 48000.0;
    EngineSettings off = noiseReductionAtWork();
    off.noiseReduction.on = false;
    Channels reference;
    for (std::int64_t block : {1000, 64, 4096, 333}) {
        EngineHost engine;
        engine.prepare(rate, 2, 512, noiseReductionAtWork());
        const Channels input = music(2, engine.latencySamples() + 48000, rate);
        const Channels out = render(engine, input, block, {{30000, off}, {50000, noiseReductionAtWork()}});
        if (reference.empty())
            reference = out;
        EXPECT_EQ(out, reference) << "block " << block;
    }
}

TEST(ChannelStages, BypassReturnsTheInputWhateverElseIsSet)
{
    for (double rate : {44100.0, 96000.0}) {
        EngineSettings s;
        s.bypass = true;
        s.invertOutput = true;         // Bypass wins
        s.deClick.transientsDb = 5.0f;  // the extractor analyses, and only delays the output
        s.noiseReduction.on = true;     // so does the noise reducer
        s.noiseReduction.noiseDb = -10.0f;
        s.noiseReduction.lowpassHz = 4000.0f;
        EngineHost engine;
        engine.prepare(rate, 2, 512, s);
        const Channels input = music(2, engine.latencySamples() + 6000, rate);
        EXPECT_EQ(delayMismatch(input, render(engine, input, 999), engine.latencySamples()), "") << rate;
    }
}

TEST(ChannelStages, InvertOutputNullsWhenNothingIsRemoved)
{
    for (bool deRumble : {false, true}) {
        EngineSettings s = stagesOff();
        s.invertOutput = true;
        s.includeDeRumble = deRumble;
        EngineHost engine;
        engine.prepare(48000, 2, 512, s);
        const Channels input = music(2, engine.latencySamples() + 20000, 48000);
        // Switching DeRumble on and off on the way keeps both streams alike.
        EngineSettings toggled = s;
        toggled.includeDeRumble = !deRumble;
        const std::vector<SettingsChange> changes = {{5000, toggled}, {12000, s}, {17000, toggled}};
        EXPECT_TRUE(allZero(render(engine, input, 256, changes))) << deRumble;
    }
}

TEST(ChannelStages, DeRumbleHalvesA40HzTone)
{
    const double rate = 48000.0;
    EngineSettings s = stagesOff();
    EngineHost engine;
    engine.prepare(rate, 1, 512, s);
    const std::int64_t latency = engine.latencySamples();
    const std::int64_t length = latency + 5 * 48000;
    Channels tone(1, std::vector<float>(static_cast<std::size_t>(length)));
    for (std::int64_t k = 0; k < length; ++k)
        tone[0][k] = static_cast<float>(0.5 * std::sin(2 * kPi * 40.0 * static_cast<double>(k) / rate));
    const Channels out = render(engine, tone, 4096);
    // Steady state: the last second; the cascade is a fourth-order high-pass
    // whose two sections are each 3.01 dB down at 40 Hz.
    double peak = 0.0;
    for (std::int64_t k = length - 48000; k < length; ++k)
        peak = std::max(peak, std::abs(static_cast<double>(out[0][k])));
    EXPECT_NEAR(20.0 * std::log10(peak / 0.5), -6.02, 0.02);

    // With DeRumble off the tone comes back unchanged.
    s.includeDeRumble = false;
    EngineHost plain;
    plain.prepare(rate, 1, 512, s);
    EXPECT_EQ(delayMismatch(tone, render(plain, tone, 4096), plain.latencySamples()), "");
}

TEST(ChannelStages, BypassAutomationLandsAtItsPositionForEveryBlockSize)
{
    const double rate = 44100.0;
    EngineSettings off = stagesOff();
    EngineSettings on = off;
    on.bypass = true;
    Channels reference;
    std::int64_t latency = 0;
    // Beyond the channel's whole processing delay, so that the input it
    // compares with exists.
    const std::int64_t at = 50000;
    for (std::int64_t block : {64, 1000, 4096, 333}) {
        EngineHost engine;
        engine.prepare(rate, 2, 512, off);
        latency = engine.latencySamples();
        const Channels input = music(2, latency + at + 8000, rate);
        const Channels out = render(engine, input, block, {{at, on}});
        if (reference.empty()) {
            reference = out;
            // From the stamped input position on, shifted by the latency, the
            // output is the input itself; just before, it is the DeRumbled signal.
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::int64_t k = at + engine.ringLatency; k < static_cast<std::int64_t>(out[c].size()); ++k)
                    ASSERT_EQ(out[c][k], input[c][k - latency]) << k;
                const std::int64_t before = at + engine.ringLatency - 1;
                EXPECT_NE(out[c][before], input[c][before - latency]);
            }
        }
        EXPECT_EQ(out, reference) << "block " << block;
    }
}

} // namespace
} // namespace ktr
