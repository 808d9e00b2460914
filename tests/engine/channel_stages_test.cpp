// A channel's two stages through the threaded engine: the output selection
// (Bypass, Invert Output, processed), DeRumble on both streams, the transient
// extractor's, the noise reducer's and DeCrackle's delays in the latency, and
// settings changes landing at their sample positions.

#include "dsp/biquad.h"
#include "engine/engine_host.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ktr {
namespace {

using test::Channels;
using test::delayMismatch;
using test::everyStageOn;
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
    return everyStageOn(3.0f);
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

// Switches stamped at input positions must land on the output samples that
// carry those input samples, with delays in both stages: the transient
// extractor's in the first, a test-only DeCrackle delay in the second.
TEST(ChannelStages, ChangesLandOnTheOutputSampleCarryingTheirStampedInput)
{
    const struct {
        const char* name;
        void (*turnOn)(EngineSettings&);
        bool onGivesInput;  // else the output is 0 while on
    } rows[] = {
        {"Bypass", [](EngineSettings& s) { s.bypass = true; }, true},
        {"DeRumble off", [](EngineSettings& s) { s.includeDeRumble = false; }, true},
        {"Invert Output", [](EngineSettings& s) { s.invertOutput = true; }, false},
    };
    const std::int64_t onAt = 5003, offAt = 9000, onAgainAt = 9001;
    auto isOn = [&](std::int64_t input) { return (input >= onAt && input < offAt) || input >= onAgainAt; };
    for (const auto& row : rows) {
        const EngineSettings off = stagesOff();
        EngineSettings on = off;
        row.turnOn(on);
        Channels reference;
        for (std::int64_t block : {7, 64, 1000, 4096}) {
            EngineHost engine;
            engine.prepare(44100, 2, 512, off);
            engine.pauseWorkers();
            for (ChannelEngine& channel : engine.channels)
                if (channel.secondStageDelay() == 0)
                    channel.crackleDelay = 700;  // until the second stage has delays of its own
            engine.reset();
            ASSERT_GT(engine.channels[0].secondStageDelay(), 0);
            ASSERT_GT(engine.channels[0].firstStageDelay(), 0);
            const std::int64_t latency = engine.latencySamples();
            const Channels input = music(2, onAgainAt + latency + 3000, 44100);
            const Channels out = render(engine, input, block, {{onAt, on}, {offAt, off}, {onAgainAt, on}});
            for (std::size_t c = 0; c < 2; ++c) {
                for (std::int64_t k = 0; k < static_cast<std::int64_t>(out[c].size()); ++k) {
                    const std::int64_t from = k - latency;
                    if (from < 0) {
                        ASSERT_EQ(out[c][k], 0.0f) << row.name << " " << k;
                        continue;
                    }
                    const float onValue = row.onGivesInput ? input[c][from] : 0.0f;
                    if (isOn(from)) {
                        ASSERT_EQ(out[c][k], onValue) << row.name << " block " << block << " input " << from;
                    } else if (isOn(from + 4)) {  // just before a switch on
                        ASSERT_NE(out[c][k], onValue) << row.name << " block " << block << " input " << from;
                    }
                }
            }
            if (reference.empty())
                reference = out;
            EXPECT_EQ(out, reference) << row.name << " block " << block;
        }
    }
}

// Invert Output is the DeRumbled dry signal minus the processed one. Fed
// straight into the second stage with a processed stream that differs from
// the dry one (half of it), an in-band signal comes out as DeRumble of the
// difference, so a flipped sign or the unfiltered dry signal fails.
TEST(ChannelStages, InvertOutputIsTheDeRumbledDryMinusTheProcessed)
{
    const double rate = 48000.0;
    ChannelEngine channel;
    channel.init(rate);
    EngineSettings s = stagesOff();
    s.invertOutput = true;
    channel.applySettings(s);

    const std::int64_t length = 30000;
    const std::int64_t delay = channel.secondStageDelay();
    std::vector<double> dry(static_cast<std::size_t>(length)), processed(dry.size());
    for (std::int64_t k = 0; k < length; ++k) {
        const double t = static_cast<double>(k) / rate;
        dry[k] = 0.4 * std::sin(2 * kPi * 180.0 * t) + 0.3 * std::sin(2 * kPi * 1100.0 * t);
        processed[k] = 0.5 * dry[k];
    }
    std::vector<float> out(dry.size());
    for (std::int64_t at = 0; at < length; at += 1000)
        channel.processSecondStage(processed.data() + at, dry.data() + at, out.data() + at,
                                   static_cast<std::int32_t>(std::min<std::int64_t>(1000, length - at)));

    Biquad filters[2];
    for (Biquad& f : filters)
        f.designHighpass(40.0, rate, 0.7071067811865476);
    double peak = 0.0;
    for (std::int64_t k = 0; k + delay < length; ++k) {
        const double expected = filters[1].process(filters[0].process(dry[k] - processed[k]));
        ASSERT_NEAR(out[k + delay], expected, 1e-6) << k;
        peak = std::max(peak, std::abs(expected));
    }
    EXPECT_GT(peak, 0.3);  // the difference is in band: DeRumble passes it
}

// The output choice and DeRumble carry their state from chunk to chunk: the
// second stage fed directly, with Bypass and Invert Output switching on the
// way, gives the same bits in chunks of one sample, in chunks shorter than
// the noise reduction's delay and in chunks that outrun it (at a rate with a
// short delay, and at one without noise reduction and so without a delay).
TEST(ChannelStages, SecondStageKeepsItsBitsInChunksOnEitherSideOfTheNoiseDelay)
{
    const EngineSettings plain = stagesOff();
    EngineSettings invert = plain;
    invert.invertOutput = true;
    EngineSettings bypass = plain;
    bypass.bypass = true;
    // Changes far enough apart for chunks longer than the delay between them.
    const std::vector<SettingsChange> changes = {{0, invert},    {2000, plain},  {2500, bypass},
                                                 {2501, invert}, {20000, plain}, {23000, bypass}};
    const auto renderSecondStage = [&](double rate, std::int32_t chunk) {
        ChannelEngine channel;
        channel.init(rate);
        const std::int64_t length = channel.noiseDelay + 30000;
        std::vector<double> dry(static_cast<std::size_t>(length)), processed(dry.size());
        for (std::int64_t k = 0; k < length; ++k) {
            const double t = static_cast<double>(k) / rate;
            dry[k] = 0.4 * std::sin(2 * kPi * 180.0 * t) + 0.3 * std::sin(2 * kPi * 21.0 * t);
            processed[k] = 0.5 * dry[k] + (k % 977 == 0 ? 0.25 : 0.0);
        }
        std::vector<float> out(dry.size());
        std::size_t next = 0;
        for (std::int64_t at = 0; at < length;) {
            while (next < changes.size() && changes[next].position <= at)
                channel.applySettings(changes[next++].settings);
            std::int64_t end = std::min(at + chunk, length);
            if (next < changes.size())
                end = std::min(end, changes[next].position);
            channel.processSecondStage(processed.data() + at, dry.data() + at, out.data() + at,
                                       static_cast<std::int32_t>(end - at));
            at = end;
        }
        return std::make_pair(out, channel.noiseDelay);
    };
    for (const double rate : {16000.0, 8000.0}) {
        const auto [reference, delay] = renderSecondStage(rate, 1);
        ASSERT_LT(delay, 15000) << rate;
        for (const std::int32_t chunk : {1000, ChannelEngine::kMaxStageChunk})
            EXPECT_EQ(renderSecondStage(rate, chunk).first, reference) << rate << " " << chunk;
    }
}

} // namespace
} // namespace ktr
