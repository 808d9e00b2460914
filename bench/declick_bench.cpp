// The DeClick stage on one channel of music, fed in the first worker's 1024-
// sample chunks (the argument is the sample rate).
//
// rtf is the real-time factor (audio seconds per wall-clock second),
// worst_chunk_us the longest single process call (a hop with its analyses and
// any blocks that fall due in it), MB the memory the stage holds after
// set-up. Detection runs with DeClick on; nothing is repaired until the
// decision step is in.

#include "restoration/declick/declicker.h"
#include "tests/restoration/declick/declick_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

template <typename T>
double bytes(const std::vector<T>& v)
{
    return static_cast<double>(v.capacity() * sizeof(T));
}

double heldBytes(const ktr::DeClicker& d)
{
    double total = sizeof(ktr::DeClicker);
    for (const auto* v : {&d.rawRing, &d.processedRing, &d.detectionRing}) total += bytes(*v);
    total += bytes(d.levelRing) + bytes(d.levelBandRing);
    for (const auto& b : d.detectionBands)
        total += bytes(b.decimationFir) + bytes(b.decimatedRing) + bytes(b.errorRing) + bytes(b.rmsRing) +
                 bytes(b.normalizedRing);
    for (const auto& b : d.levelBands)
        total += bytes(b.bandPassFir) + bytes(b.bandRing) + bytes(b.blockMeans) + bytes(b.floorTrack) +
                 bytes(b.clippedMeans) + bytes(b.floor) + bytes(b.levelDb);
    for (const auto& plan : d.fftPlans)
        total += bytes(plan.forwardTwiddles) + bytes(plan.inverseTwiddles) + bytes(plan.swapPairs) +
                 bytes(plan.scratch) + bytes(plan.blockReversal) + bytes(plan.middleReversal);
    for (const auto& v : d.repairBuffers) total += bytes(v);
    for (const auto& v : d.spectrumBuffers) total += bytes(v);
    total += bytes(d.crossoverWeightsMain) + bytes(d.crossoverWeightsRepair) + bytes(d.crossoverWeightsRepairDouble);
    total += bytes(d.backgroundHistory.values) + bytes(d.medianScratch) + bytes(d.analysisScratch);
    return total;
}

void DeClickProcess(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    const std::vector<double> music = ktr::test::music(static_cast<std::int64_t>(rate * 10), rate, 2.0);
    auto d = std::make_unique<ktr::DeClicker>();
    d->init(rate);
    std::vector<double> processed(1024);
    std::vector<double> dry(1024);
    double worst = 0.0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        d->reset();
        for (std::size_t at = 0; at + 1024 <= music.size(); at += 1024) {
            const auto t0 = std::chrono::steady_clock::now();
            d->process(music.data() + at, processed.data(), dry.data(), 1024, music.data() + at);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
            worst = std::max(worst, took.count());
        }
        benchmark::DoNotOptimize(processed.data());
        samples += static_cast<std::int64_t>(music.size() / 1024 * 1024);
    }
    state.counters["rtf"] = benchmark::Counter(static_cast<double>(samples) / rate, benchmark::Counter::kIsRate);
    state.counters["worst_chunk_us"] = worst * 1e6;
    state.counters["MB"] = heldBytes(*d) / 1e6;
}
BENCHMARK(DeClickProcess)->Arg(44100)->Arg(48000)->Arg(96000)->Arg(192000)->Unit(benchmark::kMillisecond);

} // namespace
