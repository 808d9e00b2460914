// The DeClick stage on one channel, fed in the first worker's 1024-sample
// chunks, and the cost of one block's detection.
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

// Material: 0 music, 1 white noise, 2 music with 1000 impulses a second.
std::vector<double> material(std::int64_t kind, double rate, std::int64_t length)
{
    if (kind == 1) return ktr::test::gaussianNoise(length, 0.05, 3);
    std::vector<double> x = ktr::test::music(length, rate, 2.0);
    if (kind == 2) {
        ktr::test::TestNoise random(5);
        const auto step = static_cast<std::int64_t>(rate / 1000);
        for (std::int64_t at = 100; at < length; at += step) x[static_cast<std::size_t>(at)] += 0.5 * random.next();
    }
    return x;
}

// Arguments: rate, material, DeClick on (detection runs) or off (analyses only).
void DeClickProcess(benchmark::State& state)
{
    const auto rate = static_cast<double>(state.range(0));
    const std::vector<double> music = material(state.range(1), rate, static_cast<std::int64_t>(rate * 10));
    auto d = std::make_unique<ktr::DeClicker>();
    d->init(rate);
    ktr::DeClickSettings settings;
    settings.on = state.range(2) != 0;
    d->setSettings(settings);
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
BENCHMARK(DeClickProcess)
    ->Args({44100, 0, 1})
    ->Args({48000, 0, 1})
    ->Args({96000, 0, 1})
    ->Args({192000, 0, 1})
    ->Args({48000, 0, 0})
    ->Args({48000, 1, 1})
    ->Args({48000, 1, 0})
    ->Args({48000, 2, 1})
    ->Args({48000, 2, 0})
    ->Unit(benchmark::kMillisecond);

// One block's detection at 48 kHz on analysed material (argument as above).
void DeClickDetectBlock(benchmark::State& state)
{
    constexpr double kRate = 48000.0;
    const std::vector<double> x = material(state.range(0), kRate, static_cast<std::int64_t>(kRate));
    auto d = std::make_unique<ktr::DeClicker>();
    d->init(kRate);
    ktr::DeClickSettings off;
    off.on = false;
    d->setSettings(off);
    std::vector<double> processed(x.size()), dry(x.size());
    d->process(x.data(), processed.data(), dry.data(), static_cast<std::int32_t>(x.size()), nullptr);
    d->setSettings(ktr::DeClickSettings{});
    const std::int64_t s = d->blockStart - d->blockSize;
    for (auto _ : state) {
        d->detect(std::max<std::int64_t>(s - d->lookBack, 0), s + d->blockSize + d->lookAhead);
        benchmark::DoNotOptimize(d->mergedRegions.data());
    }
    state.counters["regions"] = static_cast<double>(d->mergedRegions.size());
}
BENCHMARK(DeClickDetectBlock)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
