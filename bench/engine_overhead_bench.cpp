// The engine's cost at 48 kHz stereo for host blocks of 32, 256 and 4096
// samples, with the stages idle (second argument 0: DeRumble off, the
// transient extractor only delaying) and with DeRumble and the transient
// extractor at work (second argument 1: DeClick Transients at 5 dB).
//
// EngineThroughput feeds blocks as fast as the engine takes them: the audio
// thread runs a quarter second ahead, then waits for the workers, so the rate
// is what the rings, the hand-overs and the wake-ups can carry. rtf is the
// real-time factor of each channel (audio seconds per wall-clock second; the
// channels run in parallel on their own threads).
//
// EngineThroughputWithChanges is EngineThroughput with DeRumble on and a
// settings record queued before every block, as a host that passes a
// parameter-changes object with each block makes the processor do: third
// argument 0 queues the same record every time, 1 a record that differs from
// the previous one (the DeCrackle threshold alternates), so every block
// carries a real change.
//
// Both throughput benchmarks also report cpu: the CPU time of the whole
// process (audio thread and stage threads) per second of audio, which a busy
// machine disturbs less than the wall-clock rate.
//
// AudioThreadBlock paces the blocks at real time, as a host does, and times
// only processBlock: the audio thread's cost per block when the workers keep
// up. load is that time as a fraction of the block's duration.

#include "engine/engine_host.h"
#include "plugin/engine_settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

constexpr double kRate = 48000.0;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void reportCpu(benchmark::State& state, double cpuStart, int block)
{
    const double audio = static_cast<double>(state.iterations()) * block / kRate;
    state.counters["cpu"] = (processCpuSeconds() - cpuStart) / audio;
}
constexpr int kChannels = 2;

ktr::EngineSettings settingsFor(std::int64_t mode)
{
    ktr::EngineSettings s;
    s.includeDeRumble = mode != 0;
    s.deClick.transientsDb = mode != 0 ? 5.0f : 0.0f;
    return s;
}

struct StereoBlock {
    explicit StereoBlock(int n) : samples(kChannels, std::vector<float>(static_cast<std::size_t>(n)))
    {
        for (int c = 0; c < kChannels; ++c) {
            for (int k = 0; k < n; ++k)
                samples[c][k] = 0.25f * static_cast<float>((k * (c + 3)) % 17) - 2.0f;
            pointers[c] = samples[c].data();
        }
    }
    std::vector<std::vector<float>> samples;
    float* pointers[kChannels] = {};
};

void EngineThroughput(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    ktr::EngineHost engine;
    engine.prepare(kRate, kChannels, block, settingsFor(state.range(1)));
    StereoBlock io(block);
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        engine.processBlock(io.pointers, kChannels, block);
        benchmark::ClobberMemory();
    }
    reportCpu(state, cpuStart, block);
    state.counters["rtf"] = benchmark::Counter(block / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void EngineThroughputWithChanges(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const bool changing = state.range(1) != 0;
    ktr::EngineHost engine;
    ktr::EngineSettings settings = settingsFor(1);
    engine.prepare(kRate, kChannels, block, settings);
    StereoBlock io(block);
    std::int64_t blocks = 0;
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        if (changing)
            settings.deCrackleThreshold = (blocks++ & 1) != 0 ? 10.5f : 11.0f;
        engine.queueSettings(settings);
        engine.processBlock(io.pointers, kChannels, block);
        benchmark::ClobberMemory();
    }
    reportCpu(state, cpuStart, block);
    state.counters["rtf"] = benchmark::Counter(block / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void AudioThreadBlock(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int block = static_cast<int>(state.range(0));
    ktr::EngineHost engine;
    engine.prepare(kRate, kChannels, block, settingsFor(state.range(1)));
    StereoBlock io(block);
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(block / kRate));
    auto deadline = Clock::now();
    double total = 0.0;
    for (auto _ : state) {
        deadline += period;
        std::this_thread::sleep_until(deadline);
        const auto start = Clock::now();
        engine.processBlock(io.pointers, kChannels, block);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["load"] = total / (static_cast<double>(state.iterations()) * (block / kRate));
}

} // namespace

BENCHMARK(EngineThroughput)
    ->ArgsProduct({{32, 256, 4096}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineThroughputWithChanges)
    ->ArgsProduct({{32, 256, 4096}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
// About two seconds of audio per block size, in real time.
BENCHMARK(AudioThreadBlock)->Args({32, 0})->Args({32, 1})->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(AudioThreadBlock)->Args({256, 0})->Args({256, 1})->Iterations(375)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(AudioThreadBlock)->Args({4096, 0})->Args({4096, 1})->Iterations(24)->UseManualTime()->Unit(benchmark::kMicrosecond);
