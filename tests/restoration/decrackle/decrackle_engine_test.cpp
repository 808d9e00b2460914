// DeCrackle through the threaded engine: no damage where there is nothing
// to remove, crackle removed with the music around it untouched, the
// rejections (width, periodicity), Affect Above, Noise Level, switching on
// and off, and bit-identical renders over block sizes.

#include "dsp/fft_plan.h"
#include "dsp/power_of_two.h"
#include "engine/engine_host.h"
#include "tests/engine/engine_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <cstdint>
#include <string>
#include <vector>

namespace ktr {
namespace {

using test::Channels;
using test::render;

constexpr double kPi = 3.14159265358979323846;

EngineSettings onlyDeCrackle()
{
    EngineSettings s;
    s.deClick.on = false;
    s.noiseReduction.on = false;
    s.deCrackleOn = true;
    return s;
}

struct Render {
    Channels output;
    std::int64_t latency = 0;
};

Render run(double rate, const EngineSettings& s, const Channels& input, std::int64_t block = 1024,
           const std::vector<test::SettingsChange>& changes = {})
{
    EngineHost engine;
    engine.prepare(rate, static_cast<std::int32_t>(input.size()), 512, s);
    Render r;
    r.latency = engine.latencySamples();
    Channels padded = input;
    for (auto& channel : padded) channel.resize(channel.size() + static_cast<std::size_t>(r.latency), 0.0f);
    r.output = render(engine, padded, block, changes);
    for (auto& channel : r.output)
        channel.erase(channel.begin(), channel.begin() + r.latency); // aligned with the input
    return r;
}

double uniformNoise(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
}

// +-0.3 impulses 40 - 120 ms apart in noise of about -50 dBFS RMS.
Channels impulsesInNoise(double rate, std::int64_t length, std::vector<std::int64_t>& at,
                         double firstSecond = 0.3)
{
    Channels x(1, std::vector<float>(static_cast<std::size_t>(length)));
    std::uint32_t state = 11;
    for (auto& v : x[0]) v = static_cast<float>(0.00316 * std::sqrt(3.0) * uniformNoise(state));
    auto p = static_cast<std::int64_t>(firstSecond * rate);
    bool positive = true;
    while (p < length - static_cast<std::int64_t>(0.2 * rate)) {
        at.push_back(p);
        x[0][static_cast<std::size_t>(p)] += positive ? 0.3f : -0.3f;
        positive = !positive;
        p += static_cast<std::int64_t>((0.04 + 0.08 * (0.5 + 0.5 * uniformNoise(state))) * rate);
    }
    return x;
}

Channels fadedSines(double rate, std::int64_t length, std::vector<double> hz)
{
    Channels x(1, std::vector<float>(static_cast<std::size_t>(length), 0.0f));
    const double fade = 0.05 * rate;
    for (std::int64_t k = 0; k < length; ++k) {
        const double gain = k < fade ? 0.5 - 0.5 * std::cos(kPi * k / fade) : 1.0;
        double v = 0.0;
        for (double f : hz) v += 0.8 / hz.size() * std::sin(2 * kPi * f * k / rate);
        x[0][static_cast<std::size_t>(k)] = static_cast<float>(gain * v);
    }
    return x;
}

// The first differing samples of channel 0 in [from, to), as text.
std::string differences(const Channels& a, const Channels& b, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    std::string out;
    int shown = 0;
    for (std::size_t k = from; k < std::min(to, a[0].size()) && shown < 12; ++k)
        if (a[0][k] != b[0][k]) {
            out += std::to_string(k) + ":" + std::to_string(a[0][k]) + "/" + std::to_string(b[0][k]) + " ";
            ++shown;
        }
    return out;
}

double energy(const std::vector<float>& x, std::int64_t from, std::int64_t to)
{
    double sum = 0.0;
    for (std::int64_t k = std::max<std::int64_t>(from, 0); k < std::min<std::int64_t>(to, x.size()); ++k)
        sum += static_cast<double>(x[k]) * x[k];
    return sum;
}

TEST(DeCrackleEngine, LowestThresholdLeavesAnyInputUntouched)
{
    for (double rate : {44100.0, 48000.0}) {
        EngineSettings s = onlyDeCrackle();
        s.deCrackleThreshold = 1.0f;
        EngineSettings off = s;
        off.deCrackleOn = false;
        std::vector<std::int64_t> at;
        Channels input = impulsesInNoise(rate, static_cast<std::int64_t>(0.8 * rate), at);
        const Channels noise = test::testSignal(1, static_cast<std::int64_t>(0.5 * rate));
        input[0].insert(input[0].end(), noise[0].begin(), noise[0].end());
        EXPECT_EQ(run(rate, s, input).output, run(rate, off, input).output) << rate;
    }
}

TEST(DeCrackleEngine, SteadySinesStayUntouchedAtTheHighestThreshold)
{
    const double rate = 48000;
    EngineSettings s = onlyDeCrackle();
    s.deCrackleThreshold = 20.0f;
    EngineSettings off = s;
    off.deCrackleOn = false;
    for (double hz : {100.0, 1000.0, 6000.0, 10000.0}) {
        const Channels input = fadedSines(rate, static_cast<std::int64_t>(0.6 * rate), {hz});
        // The abrupt end of the input is a click of its own: compare before it.
        const std::size_t end = input[0].size() - 2048;
        EXPECT_EQ(differences(run(rate, s, input).output, run(rate, off, input).output, 0, end), "") << hz;
    }
}

TEST(DeCrackleEngine, ImpulsesInNoiseAreRemovedAndNothingElseChanges)
{
    for (double rate : {48000.0, 96000.0}) {
        std::vector<std::int64_t> at;
        // From 0.3 s on: the band floor ignores the frames that straddle the
        // latency's zeros, which would hold it far below the noise for 1.5 s
        // (Noise Level Medium would then take only 80 % of the attenuation).
        const Channels input = impulsesInNoise(rate, static_cast<std::int64_t>(2.5 * rate), at);
        EngineSettings off = onlyDeCrackle();
        off.deCrackleOn = false;
        const Render on = run(rate, onlyDeCrackle(), input);
        const Render plain = run(rate, off, input);
        ASSERT_GT(at.size(), 15u);
        for (std::int64_t p : at) {
            double before = 0.0;
            double after = 0.0;
            for (std::int64_t k = p - 2; k <= p + 2; ++k) {
                before = std::max(before, std::abs(static_cast<double>(plain.output[0][k])));
                after = std::max(after, std::abs(static_cast<double>(on.output[0][k])));
            }
            EXPECT_LT(20 * std::log10(after / before), -20.0) << rate << " impulse at " << p;
        }
        // A lone impulse measures narrow (the noise beside it may widen it by
        // a few samples), so its repair spans half one of the two narrowest
        // windows (at most 128 samples at 48 kHz, 256 at 96 kHz) around the
        // detected peak, which sits one sample beside the impulse.
        const std::int64_t reach = rate > 50000 ? 257 : 129;
        for (std::int64_t k = 0; k < static_cast<std::int64_t>(input[0].size()); ++k) {
            const bool near =
                std::any_of(at.begin(), at.end(), [&](std::int64_t p) { return std::abs(k - p) <= reach; });
            if (!near) {
                ASSERT_EQ(on.output[0][k], plain.output[0][k]) << rate << " at " << k;
            }
        }
    }
}

TEST(DeCrackleEngine, PeriodicImpulsesAndWideBurstsStay)
{
    const double rate = 48000;
    const auto length = static_cast<std::int64_t>(rate);
    // A 400 Hz impulse train: periodic material, not crackle.
    Channels train(1, std::vector<float>(static_cast<std::size_t>(length), 0.0f));
    for (std::int64_t k = 2400; k < length; k += 120) train[0][static_cast<std::size_t>(k)] = 0.3f;
    EngineSettings off = onlyDeCrackle();
    off.deCrackleOn = false;
    // The train's first impulses, out of silence, are onsets, and its end
    // lacks the context after it; in between it is periodic.
    EXPECT_EQ(differences(run(rate, onlyDeCrackle(), train).output, run(rate, off, train).output, 4800,
                          static_cast<std::size_t>(length - 2048)),
              "");

    // A 2.5 ms 6 kHz burst is wider than Click Size 2.0 ms, not than 3.0 ms.
    Channels burst(1, std::vector<float>(static_cast<std::size_t>(length), 0.0f));
    const std::int64_t start = length / 2;
    const auto width = static_cast<std::int64_t>(0.0025 * rate);
    for (std::int64_t k = 0; k < width; ++k)
        burst[0][static_cast<std::size_t>(start + k)] +=
            static_cast<float>(0.3 * std::sin(kPi * k / width) * std::sin(2 * kPi * 6000 * k / rate));
    EngineSettings s = onlyDeCrackle();
    s.deCrackleThreshold = 20.0f;
    off.deCrackleThreshold = 20.0f;
    const Render plain = run(rate, off, burst);
    EXPECT_EQ(differences(run(rate, s, burst).output, plain.output), "");
    s.deCrackleClickSizeMs = 3.0f;
    const Render wide = run(rate, s, burst);
    EXPECT_LT(energy(wide.output[0], start, start + width),
              0.5 * energy(plain.output[0], start, start + width));
}

// Voiced speech-like material: a glottal pulse train with period jitter and
// amplitude shimmer through three formant resonators, in syllables whose
// pitch glides between 110 and 220 Hz. Every pulse is a sharp, crackle-like
// event, yet each resembles its neighbours a period away.
Channels voicedSpeech(double rate, std::int64_t length)
{
    Channels x(1, std::vector<float>(static_cast<std::size_t>(length), 0.0f));
    std::vector<double> excitation(static_cast<std::size_t>(length), 0.0);
    std::uint32_t state = 5;
    const double syllable = 0.25 * rate;
    double next = 0.1 * rate;
    while (next < length - 0.1 * rate) {
        const auto k = static_cast<std::int64_t>(next);
        const double phase = std::fmod(static_cast<double>(k), syllable) / syllable;
        const double envelope = std::sin(kPi * phase) * std::sin(kPi * phase);
        const auto index = static_cast<std::int64_t>(static_cast<double>(k) / syllable);
        const double f0 = (index % 2 == 0 ? 110.0 : 220.0) * (1.0 + 0.25 * phase);
        excitation[static_cast<std::size_t>(k)] = -envelope * (1.0 + 0.08 * uniformNoise(state));
        next += rate / f0 * (1.0 + 0.03 * uniformNoise(state));
    }
    const double formants[3][2] = {{700.0, 90.0}, {1200.0, 110.0}, {2600.0, 160.0}};
    for (const auto& f : formants) {
        const double r = std::exp(-kPi * f[1] / rate);
        const double a1 = 2.0 * r * std::cos(2.0 * kPi * f[0] / rate);
        const double a2 = -r * r;
        double y1 = 0.0;
        double y2 = 0.0;
        for (std::int64_t k = 0; k < length; ++k) {
            const double y = 0.03 * excitation[static_cast<std::size_t>(k)] + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            x[0][static_cast<std::size_t>(k)] += static_cast<float>(y);
        }
    }
    return x;
}

TEST(DeCrackleEngine, VoicedSpeechIsLeftAlone)
{
    const double rate = 48000;
    const auto length = static_cast<std::int64_t>(2.0 * rate);
    const Channels speech = voicedSpeech(rate, length);
    EngineSettings off = onlyDeCrackle();
    off.deCrackleOn = false;
    const Render plain = run(rate, off, speech);
    const Render on = run(rate, onlyDeCrackle(), speech);
    std::vector<float> change(on.output[0].size());
    for (std::size_t k = 0; k < change.size(); ++k) change[k] = on.output[0][k] - plain.output[0][k];
    const double snrDb =
        10.0 * std::log10(energy(plain.output[0], 0, length) / (energy(change, 0, length) + 1e-30));
    // Side windows at fixed offsets fall in the quiet part of the period and
    // left this at about 29 dB; whatever remains is repaired where the short
    // side contexts correlate below the skip's minimum.
    EXPECT_GE(snrDb, 35.0);
}

// The periodicity skip must not swallow a crackle inside periodic material:
// impulses in steady harmonic tones are still removed.
TEST(DeCrackleEngine, ImpulsesInSteadyHarmonicTonesAreRemoved)
{
    const double rate = 48000;
    const auto length = static_cast<std::int64_t>(1.2 * rate);
    EngineSettings off = onlyDeCrackle();
    off.deCrackleOn = false;
    for (const double f0 : {440.0, 900.0}) {
        Channels tone(1, std::vector<float>(static_cast<std::size_t>(length), 0.0f));
        for (std::int64_t k = 0; k < length; ++k) {
            double v = 0.0;
            for (int h = 1; h * f0 < 6000.0; ++h) v += 0.15 / h * std::sin(2 * kPi * h * f0 * k / rate + h);
            tone[0][static_cast<std::size_t>(k)] = static_cast<float>(v);
        }
        Channels damaged = tone;
        std::vector<std::int64_t> at;
        for (std::int64_t p = static_cast<std::int64_t>(0.3 * rate) + 17; p < length - 0.2 * rate;
             p += static_cast<std::int64_t>(0.0931 * rate))
            at.push_back(p);
        for (std::size_t i = 0; i < at.size(); ++i)
            damaged[0][static_cast<std::size_t>(at[i])] += i % 2 == 0 ? 0.3f : -0.3f;
        const Render clean = run(rate, off, tone);
        const Render repaired = run(rate, onlyDeCrackle(), damaged);
        std::vector<float> before(static_cast<std::size_t>(length));
        std::vector<float> after(static_cast<std::size_t>(length));
        for (std::int64_t k = 0; k < length; ++k) {
            before[k] = damaged[0][k] - clean.output[0][k];
            after[k] = repaired.output[0][k] - clean.output[0][k];
        }
        for (const std::int64_t p : at)
            EXPECT_GT(
                10.0 * std::log10(energy(before, p - 64, p + 64) / (energy(after, p - 64, p + 64) + 1e-30)),
                6.0)
                << f0 << " Hz, impulse at " << p;
    }
}

// Energy of x below and above a frequency, from one FFT over the whole signal.
std::pair<double, double> energyBelowAndAbove(const std::vector<float>& x, double rate, double hz)
{
    const std::int32_t n = nextPowerOfTwo(static_cast<std::int32_t>(x.size()));
    std::vector<std::complex<double>> bins(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < x.size(); ++k) bins[k] = x[k];
    FftPlan plan;
    plan.init(n);
    plan.execute(bins, false);
    double below = 0.0;
    double above = 0.0;
    for (std::int32_t j = 1; j <= n / 2; ++j)
        (j * rate / n < hz ? below : above) += std::norm(bins[static_cast<std::size_t>(j)]);
    return {below, above};
}

TEST(DeCrackleEngine, AffectAboveConfinesWhatIsRemoved)
{
    const double rate = 48000;
    std::vector<std::int64_t> at;
    const Channels input = impulsesInNoise(rate, static_cast<std::int64_t>(2 * rate), at);
    EngineSettings s = onlyDeCrackle();
    s.invertOutput = true; // the output is what DeCrackle removed
    s.affectAboveHz = 8000.0f;
    const auto [below, above] = energyBelowAndAbove(run(rate, s, input).output[0], rate, 5657.0);
    EXPECT_GT(10 * std::log10(above / below), 20.0);
}

TEST(DeCrackleEngine, NoiseLevelSparesLoudMaterialOverALowFloor)
{
    // One second of quiet noise sets the floor; the loud part with crackle
    // follows within the floor's memory.
    const double rate = 48000;
    std::vector<std::int64_t> at;
    Channels input = impulsesInNoise(rate, static_cast<std::int64_t>(2 * rate), at);
    std::uint32_t state = 9;
    for (std::int64_t k = static_cast<std::int64_t>(rate); k < static_cast<std::int64_t>(input[0].size());
         ++k)
        input[0][k] += static_cast<float>(0.03 * uniformNoise(state));
    double removed[3];
    for (std::int32_t level = 0; level < 3; ++level) {
        EngineSettings s = onlyDeCrackle();
        s.invertOutput = true;
        s.noiseLevel = level;
        const Render r = run(rate, s, input);
        removed[level] =
            energy(r.output[0], static_cast<std::int64_t>(rate), static_cast<std::int64_t>(2 * rate));
    }
    EXPECT_LT(removed[0], removed[1]);
    EXPECT_LT(removed[1], removed[2]);
}

TEST(DeCrackleEngine, SwitchingOnAndOffShiftsNothing)
{
    const double rate = 44100;
    std::vector<std::int64_t> at;
    const Channels input = impulsesInNoise(rate, static_cast<std::int64_t>(2 * rate), at);
    EngineSettings on = onlyDeCrackle();
    EngineSettings off = on;
    off.deCrackleOn = false;
    const Render always = run(rate, on, input);
    const Render never = run(rate, off, input);
    const std::int64_t t1 = 30000;
    const std::int64_t t2 = 60000;
    const Render toggled = run(rate, off, input, 700, {{t1, on}, {t2, off}});
    EXPECT_EQ(toggled.latency, always.latency);
    // Each stage applies a change at the sample that carries the stamped
    // input sample, so in the aligned output the switches sit at t1 and t2.
    // Away from them (a DeCrackle delay and a hop of slack around where
    // DeCrackle meets them) the output is that of the constant setting.
    const std::int64_t s1 = t1;
    const std::int64_t s2 = t2;
    const std::int64_t slack = 2596 + 1024 + 2596;
    const auto same = [&](const Render& want, std::int64_t from, std::int64_t to) {
        return std::equal(toggled.output[0].begin() + from, toggled.output[0].begin() + to,
                          want.output[0].begin() + from);
    };
    ASSERT_GT(s1, slack);
    EXPECT_TRUE(same(never, 0, s1 - slack));
    EXPECT_TRUE(same(always, s1 + slack, s2 - slack));
    EXPECT_FALSE(same(never, s1 + slack, s2 - slack));
    EXPECT_TRUE(same(never, s2 + slack, static_cast<std::int64_t>(input[0].size())));
}

TEST(DeCrackleEngine, RendersAreBitIdenticalOverBlockSizesAndChannels)
{
    const double rate = 48000;
    std::vector<std::int64_t> at;
    Channels input = impulsesInNoise(rate, static_cast<std::int64_t>(rate), at);
    input.push_back(input[0]);
    const Render reference = run(rate, onlyDeCrackle(), input, 1024);
    EXPECT_EQ(reference.output[0], reference.output[1]);
    for (std::int64_t block : {17, 333, 4096})
        EXPECT_EQ(run(rate, onlyDeCrackle(), input, block).output, reference.output) << block;
}

} // namespace
} // namespace ktr
