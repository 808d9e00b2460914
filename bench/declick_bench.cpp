// The DeClick stage on one channel, fed in the first worker's 1024-sample
// chunks, the cost of one block's detection and of one event's
// classification and repair.
//
// rtf is the real-time factor (audio seconds per wall-clock second),
// worst_chunk_us the longest single process call (a hop with its analyses and
// any blocks that fall due in it), MB the memory the stage holds after
// set-up. With DeClick on every block is detected, decided and repaired.

#include "restoration/declick/declicker.h"
#include "tests/restoration/declick/declick_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

template <typename T, typename A>
double bytes(const std::vector<T, A>& v)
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
    for (const auto& v : d.spectrumBuffers) total += bytes(v);
    total += bytes(d.crossoverWeightsMain) + bytes(d.crossoverWeightsRepair) + bytes(d.crossoverWeightsRepairDouble);
    total += bytes(d.backgroundHistory.values) + bytes(d.medianScratch) + bytes(d.analysisScratch);
    for (const auto* v : {&d.residualDecimated, &d.residualEnvelope, &d.residualRms, &d.residualInput,
                          &d.lowFrequencySignal, &d.knownSamples, &d.arResidual, &d.rightHandSides,
                          &d.toeplitzColumn, &d.interpolated, &d.excitation, &d.bandSignal, &d.bandSpectra})
        total += bytes(*v);
    return total;
}

// Material: 0 music, 1 white noise, 2, 3 and 4 music with 5, 200 and 1000
// impulses a second.
std::vector<double> material(std::int64_t kind, double rate, std::int64_t length)
{
    if (kind == 1) return ktr::test::gaussianNoise(length, 0.05, 3);
    std::vector<double> x = ktr::test::music(length, rate, 2.0);
    if (kind >= 2) {
        ktr::test::TestNoise random(5);
        const double perSecond = kind == 2 ? 5.0 : kind == 3 ? 200.0 : 1000.0;
        const auto step = static_cast<std::int64_t>(rate / perSecond);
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
    ->Args({48000, 3, 1})
    ->Args({48000, 4, 1})
    ->Args({48000, 4, 0})
    ->Unit(benchmark::kMillisecond);

// A stage that has analysed x with DeClick off (nothing detected yet).
std::unique_ptr<ktr::DeClicker> analysedStage(const std::vector<double>& x, double rate)
{
    auto d = std::make_unique<ktr::DeClicker>();
    d->init(rate);
    ktr::DeClickSettings off;
    off.on = false;
    d->setSettings(off);
    std::vector<double> processed(x.size()), dry(x.size());
    d->process(x.data(), processed.data(), dry.data(), static_cast<std::int32_t>(x.size()), nullptr);
    return d;
}

// One block's detection at 48 kHz on analysed material (argument as above).
void DeClickDetectBlock(benchmark::State& state)
{
    constexpr double kRate = 48000.0;
    const std::vector<double> x = material(state.range(0), kRate, static_cast<std::int64_t>(kRate));
    auto d = analysedStage(x, kRate);
    d->setSettings(ktr::DeClickSettings{});
    const std::int64_t s = d->blockStart - d->blockSize;
    for (auto _ : state) {
        d->detect(std::max<std::int64_t>(s - d->lookBack, 0), s + d->blockSize + d->lookAhead);
        benchmark::DoNotOptimize(d->mergedRegions.data());
    }
    state.counters["regions"] = static_cast<double>(d->mergedRegions.size());
}
BENCHMARK(DeClickDetectBlock)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// One event's classification and repair at 48 kHz in analysed music with an
// impulse: argument 0 a short click (40 samples, rule path), 1 the longest
// span (a 480-sample event with 4 ms margins: 864 samples), 2 the short click
// through the model path with the event model consulted. The ring and the
// lag cache are restored between iterations (not timed).
void DeClickEvent(benchmark::State& state)
{
    constexpr double kRate = 48000.0;
    std::vector<double> x = material(0, kRate, static_cast<std::int64_t>(kRate));
    const std::int64_t at = 30000;
    x[static_cast<std::size_t>(at + 5)] += 0.5;
    auto d = analysedStage(x, kRate);
    const bool longest = state.range(0) == 1;
    d->repairMargin = longest ? 192 : 0;
    d->eventModelMode = state.range(0) == 2 ? 1 : 0;
    d->eventModelScope = 2;
    const std::int64_t length = longest ? d->maxRegionMultiBand : 40;
    const std::vector<double> saved = d->processedRing;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        d->classifyAndRepairEvent(at, at + length, 0x1, false);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        state.SetIterationTime(took.count());
        std::copy(saved.begin(), saved.end(), d->processedRing.begin());
        for (auto& entry : d->lagCache) entry.band = -1;
        d->decideEnd = 0;
    }
}
BENCHMARK(DeClickEvent)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
