// One channel's noise reducer at 48 kHz (or the rate of the second
// argument), fed 1024-sample chunks of music-like input: noise reduction
// off (0), at its defaults (1), and at Smoothing 10 with Treble Recovery
// 200 % and a 16 kHz low-pass (2). rtf is the real-time factor of the
// channel; ms_per_s the milliseconds of work per second of audio; MB the
// memory the reducer (with its secondary and extractors) holds.

#include "restoration/noise/noise_reducer.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kChunk = 1024;

ktr::NoiseReductionSettings settingsFor(std::int64_t mode)
{
    ktr::NoiseReductionSettings s;
    s.on = mode != 0;
    if (mode == 2) {
        s.smoothing = 10.0f;
        s.trebleRecoveryPercent = 200.0f;
        s.lowpassHz = 16000.0f;
        s.noiseDb = -10.0f;
    }
    return s;
}

// Two seconds of tones, clicks and hiss, repeated.
std::vector<double> music(double rate)
{
    std::vector<double> x(static_cast<std::size_t>(2 * rate));
    std::uint32_t noise = 12345;
    for (std::size_t k = 0; k < x.size(); ++k) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(k) / rate;
        x[k] = 0.3 * std::sin(2 * 3.14159265358979 * 220.0 * t) * (1.0 + std::sin(t * 3.0)) +
               0.1 * std::sin(2 * 3.14159265358979 * 2630.0 * t) +
               0.01 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0) + (k % 9001 == 0 ? 0.5 : 0.0);
    }
    return x;
}

void NoiseReducerChannel(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(1));
    const std::size_t before = mallinfo2().uordblks;
    auto reducer = std::make_unique<ktr::NoiseReducer>();
    reducer->init(rate);
    const double megabytes = static_cast<double>(mallinfo2().uordblks - before) / 1e6;
    reducer->applySettings(settingsFor(state.range(0)));
    const std::vector<double> input = music(rate);
    std::vector<double> chunk(kChunk);
    std::size_t at = 0;
    for (auto _ : state) {
        for (int k = 0; k < kChunk; ++k)
            chunk[k] = input[(at + static_cast<std::size_t>(k)) % input.size()];
        at += kChunk;
        reducer->process(chunk.data(), kChunk);
        benchmark::DoNotOptimize(chunk.data());
    }
    const double seconds = kChunk / rate;
    state.counters["rtf"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = megabytes;
    state.counters["ms_per_s"] =
        benchmark::Counter(seconds / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(NoiseReducerChannel)->ArgsProduct({{0, 1, 2}, {48000}})->Args({1, 44100})->Args({1, 96000})
    ->Unit(benchmark::kMicrosecond)->MinTime(1.0);
