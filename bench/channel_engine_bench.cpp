// One channel's whole restoration on one thread: a ChannelEngine through its
// first stage (transient extractor, DeClick) and second stage (DeRumble,
// band floor, DeCrackle, noise reduction, output selection) in chunks of
// 1024 samples, at 44.1, 48 and 96 kHz (first argument), in four
// configurations (second argument):
//   0  defaults (DeClick, DeRumble and DeCrackle on, Noise Reduction off)
//   1  every stage on: defaults plus Noise Reduction at Noise -10 dB,
//      Smoothing 5, Treble Recovery 100 % and a 16 kHz low-pass, DeClick
//      Transients 0 dB
//   2  the same with DeClick Transients 3 dB
//   3  every stage on (Transients 3 dB) on heavily damaged input: dense
//      clicks and crackle
// The input is a synthetic music-like signal (plucked harmonic notes with
// attacks and a little hiss); damage is added on top of it.
// Counters, in CPU milliseconds of this thread per audio second:
//   first_ms (transient extractor and DeClick), second_ms (the rest),
//   total_ms, and inside those transient_ms (the first stage's extractor)
//   and noise_ms (both noise reducers with their forced extractors); rtf is
//   the real-time factor; MB the heap the channel holds after init.

#include "engine/channel_engine.h"
#include "plugin/engine_settings.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kChunk = 1024;
constexpr double kPi = 3.14159265358979323846;

ktr::EngineSettings configuration(std::int64_t which)
{
    ktr::EngineSettings s;
    if (which == 0)
        return s;
    s.deClick.transientsDb = which == 1 ? 0.0f : 3.0f;
    ktr::NoiseReductionSettings& nr = s.noiseReduction;
    nr.on = true;
    nr.noiseDb = -10.0f;
    nr.smoothing = 5.0f;
    nr.trebleRecoveryPercent = 100.0f;
    nr.lowpassHz = 16000.0f;
    return s;
}

// Four seconds of plucked notes with hiss, light or heavy damage, repeated.
std::vector<float> music(double rate, bool heavy)
{
    std::vector<float> x(static_cast<std::size_t>(4 * rate));
    std::uint32_t noise = 987654321u;
    const double notes[] = {196.0, 246.94, 293.66, 392.0, 329.63, 261.63, 440.0, 349.23};
    for (std::size_t k = 0; k < x.size(); ++k) {
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const double t = static_cast<double>(k) / rate;
        const auto note = static_cast<std::size_t>(t / 0.25);
        const double age = t - 0.25 * static_cast<double>(note);
        const double f = notes[note % 8];
        double v = 0.0;
        for (int h = 1; h <= 8; ++h)
            v += 0.2 / h * std::sin(2 * kPi * f * h * t) * std::exp(-(2.0 + h) * age);
        v *= std::min(age * 500.0, 1.0);
        v += 0.003 * white;
        if (heavy) {
            // Crackle: short impulses a few hundred times a second; clicks
            // of a few samples several times a second.
            if ((noise >> 20) % 160 == 0)
                v += 0.05 * white;
            if (k % static_cast<std::size_t>(rate / 7) < 4)
                v += 0.5 * (k % 2 == 0 ? 1.0 : -0.8);
        } else if (k % static_cast<std::size_t>(rate / 2) == 100) {
            v += 0.3;
        }
        x[k] = static_cast<float>(v);
    }
    return x;
}

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

void ChannelEngineBothStages(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const std::int64_t which = state.range(1);
    const std::size_t heapBefore = mallinfo2().uordblks;
    auto channel = std::make_unique<ktr::ChannelEngine>();
    channel->init(rate);
    const double megabytes = static_cast<double>(mallinfo2().uordblks - heapBefore) / 1e6;
    channel->applySettings(configuration(which));
    const std::vector<float> input = music(rate, which == 3);
    std::vector<double> processed(kChunk), dry(kChunk), stageInput(kChunk), delayed(kChunk), emphasised(kChunk);
    std::vector<float> out(kChunk);
    // The first stage's extractor and the noise reduction are timed on twins
    // fed the same streams, so the engine's own path runs untouched.
    auto twinExtractor = std::make_unique<ktr::TransientExtractor>();
    twinExtractor->init(rate, 1);
    twinExtractor->setGainDb(which >= 2 ? 3.0 : 0.0);
    auto twinReducer = std::make_unique<ktr::NoiseReducer>();
    twinReducer->init(rate);
    twinReducer->applySettings(configuration(which).noiseReduction);
    double first = 0.0, second = 0.0, transient = 0.0, noise = 0.0;
    std::size_t at = 0;
    for (auto _ : state) {
        if (at + kChunk > input.size())
            at = 0;
        const double t0 = threadSeconds();
        channel->processFirstStage(input.data() + at, processed.data(), dry.data(), kChunk);
        const double t1 = threadSeconds();
        channel->processSecondStage(processed.data(), dry.data(), out.data(), kChunk);
        const double t2 = threadSeconds();
        for (int k = 0; k < kChunk; ++k)
            stageInput[static_cast<std::size_t>(k)] = input[at + static_cast<std::size_t>(k)];
        twinExtractor->process(stageInput.data(), delayed.data(), emphasised.data(), kChunk, nullptr);
        const double t3 = threadSeconds();
        twinReducer->process(processed.data(), kChunk);
        const double t4 = threadSeconds();
        first += t1 - t0;
        second += t2 - t1;
        transient += t3 - t2;
        noise += t4 - t3;
        at += kChunk;
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(emphasised.data());
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kChunk / rate;
    state.counters["first_ms"] = 1e3 * first / audioSeconds;
    state.counters["second_ms"] = 1e3 * second / audioSeconds;
    state.counters["total_ms"] = 1e3 * (first + second) / audioSeconds;
    state.counters["transient_ms"] = 1e3 * transient / audioSeconds;
    state.counters["noise_ms"] = 1e3 * noise / audioSeconds;
    state.counters["rtf"] = audioSeconds / (first + second);
    state.counters["MB"] = megabytes;
}

} // namespace

BENCHMARK(ChannelEngineBothStages)
    ->ArgsProduct({{44100, 48000, 96000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
