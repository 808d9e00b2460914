// DeClick per-event costs at 48 kHz: the event record (quiet, onset and
// periodicity tests) with the lag cache hit and missed, and one band-wise
// repair (trial repair, three spectra, the band decision with the models,
// the filtered correction) for 0.5, 1 and 2 ms clicks, all bands or the
// upper three.

#include "tests/restoration/declick/declick_fixture.h"
#include "tests/restoration/declick/gap_repair_fixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr double kRate = 48000.0;

std::vector<double> clickedMusic(std::int64_t length, std::int64_t at, std::int64_t width)
{
    std::vector<double> x = ktr::test::music(length, kRate);
    for (std::int64_t i = at; i < at + width; ++i) x[static_cast<std::size_t>(i)] += (i % 2 == 0 ? 0.3 : -0.2);
    return x;
}

void eventFeatures(benchmark::State& state)
{
    const bool cacheHits = state.range(0) != 0;
    const std::int64_t at = 36000;
    const std::int64_t width = 48;
    auto d = ktr::test::makeDeClicker(kRate);
    d->settings.on = false;
    ktr::test::feed(*d, clickedMusic(48000, at, width));
    float f[ktr::DeClicker::kEventFeatureCount];
    for (auto _ : state) {
        if (!cacheHits)
            for (ktr::LagCacheEntry& entry : d->lagCache) entry.band = -1;
        d->eventFeatures(at, at + width, f);
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(eventFeatures)->ArgName("cache_hits")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void repairByBand(benchmark::State& state)
{
    const double clickMs = static_cast<double>(state.range(0)) / 10.0;
    const bool model = state.range(1) != 0;
    const std::int64_t at = 24000;
    const auto width = static_cast<std::int64_t>(std::lround(clickMs * 0.001 * kRate));
    auto d = ktr::test::makeRepairer(kRate);
    const std::vector<double> x = clickedMusic(48000, at, width);
    ktr::test::loadSignal(*d, x);
    d->modelDecision = model;
    if (state.range(2) != 0) {
        // A near-threshold event replaced above 4 kHz only: the filtered correction.
        d->eventKind = 0x800;
        d->rawEventKind = 0x800;
        d->nearThresholdMinBand = 3;
    }
    const double shifts[4] = {1.0, 1.0, 1.0, 1.0};
    std::int64_t accepted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ktr::test::loadSignal(*d, x);
        state.ResumeTiming();
        d->repairByBand(at, at + width, d->thresholdFeature, shifts);
        accepted = d->acceptedBands;
        benchmark::DoNotOptimize(d->processedRing.data());
    }
    state.counters["accepted_bands"] = static_cast<double>(accepted);
}
BENCHMARK(repairByBand)
    ->ArgNames({"click_ms_x10", "model", "upper_bands"})
    ->Args({5, 0, 0})
    ->Args({5, 1, 0})
    ->Args({5, 1, 1})
    ->Args({10, 1, 0})
    ->Args({10, 1, 1})
    ->Args({20, 0, 0})
    ->Args({20, 1, 0})
    ->Args({20, 1, 1})
    ->Unit(benchmark::kMicrosecond);

} // namespace
