// One DeClick gap repair (model fit, interpolation, excitation, refinement)
// on a harmonic tone with noise, at 44.1, 48 and 96 kHz, for gaps of 0.1 to
// 18 ms (the longest span, at a Click Size of 4 ms), with and without the
// long-term model, and with the repair's Hann windows computed afresh each
// time (what a new context length costs).

#include "dsp/hann_window.h"
#include "tests/restoration/declick/gap_repair_fixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

void gapRepair(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const double gapMs = static_cast<double>(state.range(1)) / 10.0;
    const bool longTerm = state.range(2) != 0;
    const bool windowMisses = state.range(3) != 0;

    auto d = ktr::test::makeRepairer(rate);
    const std::int64_t length = std::lround(1.2 * rate);
    ktr::test::loadSignal(*d, ktr::test::withNoise(ktr::test::harmonicTone(length, rate, 220.0, 8), -50.0, 1));
    if (!longTerm)
        d->pitchMinGapMs = 0.0;
    const std::int64_t start = std::lround(0.6 * rate);
    const std::int64_t end = start + std::lround(gapMs * 0.001 * rate);
    for (auto _ : state) {
        if (windowMisses) {
            for (auto& entry : d->repairWindows.entries)
                entry.length = 0;
            for (auto& entry : d->repairWindows.usual)
                entry.length = 0;
        }
        d->repairRegion(start, end);
        benchmark::DoNotOptimize(d->processedRing.data());
    }
    state.counters["gap_samples"] = static_cast<double>(end - start);
}

void gapArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"rate", "gap_ms_x10", "long_term", "window_misses"});
    for (const std::int64_t rate : {44100, 48000, 96000})
        for (const std::int64_t gap : {1, 5, 10, 20, 60, 180})
            for (const std::int64_t longTerm : {1, 0})
                b->Args({rate, gap, longTerm, 0});
    for (const std::int64_t rate : {44100, 48000, 96000})
        for (const std::int64_t gap : {10, 20})
            b->Args({rate, gap, 1, 1});
    b->Unit(benchmark::kMicrosecond);
}

// What one window miss costs: the context windows are 16 times the order
// (1024 to 4096 at 48 kHz, up to 8192 at 96 kHz), the long-term window 2L.
void hannWindowMiss(benchmark::State& state)
{
    const std::int32_t n = static_cast<std::int32_t>(state.range(0));
    std::vector<double> w(static_cast<std::size_t>(n));
    for (auto _ : state) {
        ktr::computeHannWindow(n, w.data());
        benchmark::DoNotOptimize(w.data());
    }
}

} // namespace

BENCHMARK(gapRepair)->Apply(gapArguments);
BENCHMARK(hannWindowMiss)->Arg(1024)->Arg(2400)->Arg(4096)->Arg(8192)->Unit(benchmark::kMicrosecond);
