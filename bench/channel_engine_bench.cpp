// One channel's whole restoration on one thread: a ChannelEngine through its
// first stage (transient extractor, DeClick) and second stage (DeRumble,
// band floor, DeCrackle, noise reduction, output selection) in chunks of
// 1024 samples, every stage on (DeClick Transients 0 or 3 dB, second
// argument), noise reduction at Noise -10 dB, Smoothing 5, Treble Recovery
// 100 % and a 16 kHz low-pass. rtf is the channel's real-time factor.

#include "engine/channel_engine.h"
#include "plugin/engine_settings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kChunk = 1024;

ktr::EngineSettings everythingOn(double transientsDb)
{
    ktr::EngineSettings s;
    s.deClick.on = true;
    s.deClick.transientsDb = static_cast<float>(transientsDb);
    s.deCrackleOn = true;
    s.includeDeRumble = true;
    ktr::NoiseReductionSettings& nr = s.noiseReduction;
    nr.on = true;
    nr.noiseDb = -10.0f;
    nr.smoothing = 5.0f;
    nr.trebleRecoveryPercent = 100.0f;
    nr.lowpassHz = 16000.0f;
    return s;
}

// Two seconds of notes with crackle and hiss, repeated.
std::vector<float> music(double rate)
{
    std::vector<float> x(static_cast<std::size_t>(2 * rate));
    std::uint32_t noise = 987654321u;
    for (std::size_t k = 0; k < x.size(); ++k) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(k) / rate;
        const double note = std::fmod(t, 0.5);
        const double v = 0.3 * std::sin(2 * 3.14159265358979 * 330.0 * t) * std::exp(-4.0 * note) +
                         0.1 * std::sin(2 * 3.14159265358979 * 1320.0 * t) * std::exp(-6.0 * note) +
                         0.01 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) + (k % 7919 == 0 ? 0.3 : 0.0);
        x[k] = static_cast<float>(v);
    }
    return x;
}

void ChannelEngineBothStages(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    auto channel = std::make_unique<ktr::ChannelEngine>();
    channel->init(rate);
    channel->applySettings(everythingOn(static_cast<double>(state.range(1))));
    const std::vector<float> input = music(rate);
    std::vector<double> processed(kChunk), dry(kChunk);
    std::vector<float> out(kChunk);
    std::size_t at = 0;
    for (auto _ : state) {
        if (at + kChunk > input.size())
            at = 0;
        channel->processFirstStage(input.data() + at, processed.data(), dry.data(), kChunk);
        channel->processSecondStage(processed.data(), dry.data(), out.data(), kChunk);
        at += kChunk;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rtf"] = benchmark::Counter(kChunk / rate, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(ChannelEngineBothStages)
    ->ArgsProduct({{44100, 48000, 96000}, {0, 3}})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
