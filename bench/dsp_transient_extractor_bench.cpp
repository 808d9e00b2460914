// The transient extractor alone, analysing every frame (as inside the noise
// reducer), on a plucked-note signal with hiss at 44.1, 48 and 96 kHz, in
// chunks of 1024 samples. Counter: ms_per_s, CPU milliseconds of this
// thread per audio second.

#include "dsp/transient_extractor.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kChunk = 1024;
constexpr double kPi = 3.14159265358979323846;

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Two seconds of signal with a new note each quarter second, at 220 Hz times the note's number:
// 220 Hz for the first, 1760 Hz for the eighth. The highest partial, 6 x 1760 = 10560 Hz, stays
// below half of 44100, so none aliases.
std::vector<double> plucks(double rate)
{
    std::vector<double> x(static_cast<std::size_t>(2 * rate));
    std::uint32_t seed = 12345u;
    for (std::size_t k = 0; k < x.size(); ++k) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed over 2^23 give -1 up to just under 1.
        const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        const double t = static_cast<double>(k) / rate;
        // Falls back to 0 at each note, so the decay restarts at full level and makes a sharp
        // onset.
        const double age = std::fmod(t, 0.25);
        const double f = 220.0 * (1.0 + std::floor(t / 0.25));
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += 0.2 / h * std::sin(2 * kPi * f * h * t) * std::exp(-(2.0 + h) * age);
        x[k] = v + 0.003 * white;
    }
    return x;
}

void transientExtractor(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    ktr::TransientExtractor extractor;
    extractor.init(rate, 1);
    extractor.forced = true;
    const std::vector<double> input = plucks(rate);
    std::vector<double> delayed(kChunk), emphasised(kChunk), transient(kChunk);
    std::size_t at = 0;
    // Read after init and the signal's synthesis, which therefore stay out of the counter.
    const double start = threadSeconds();
    for (auto _ : state) {
        // Wraps before a chunk would run past the end: at 44100 Hz, 86 chunks use 88064 of 88200
        // samples and the last 136 are skipped.
        if (at + kChunk > input.size())
            at = 0;
        extractor.process(input.data() + at, delayed.data(), emphasised.data(), kChunk, transient.data());
        benchmark::DoNotOptimize(transient.data());
        at += kChunk;
    }
    const double audioSeconds = static_cast<double>(state.iterations()) * kChunk / rate;
    state.counters["ms_per_s"] = 1e3 * (threadSeconds() - start) / audioSeconds;
}

} // namespace

BENCHMARK(transientExtractor)->ArgName("rate")->Arg(44100)->Arg(48000)->Arg(96000);
