// The band floor and DeCrackle on one channel at 48 kHz, run on the calling
// thread through the channel's second stage (DeClick and noise reduction
// off, DeRumble on), in chunks of 1024 samples.
//
// Argument: 0 synthetic music without crackle, 1 the same with about 200
// crackles per second, 2 with about 3000 per second, 3 the same music with
// DeCrackle off (the floor, DeRumble and the rings alone), 4 the speed
// material's lightly damaged music (bench_music.h; the synthetic stand-in
// without it).
// Counters, per audio second of the channel:
//   floor_ms     the band floor's frame analyses (monotonic clock: a frame
//                takes about as long as a reading of the thread CPU clock)
//   crackle_ms   DeCrackle's hops (thread CPU time)
//   budget_ms    the two together (issue budget: 4 ms), rtf its real-time
//                factor
//   second_ms    the whole second stage, thread CPU time: the rings, the
//                output choice and the noise reducer's transient analysis,
//                which runs with noise reduction off too
//   mem_kB       the bytes the channel's DeCrackle and band-floor state
//                hold, rings included.

#include "bench/bench_music.h"
#include "engine/channel_engine.h"
#include "engine/channel_engine_stages.h"
#include "plugin/engine_settings.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kChunk = 1024;

double uniform(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
}

// Ten seconds of notes with harmonics and decaying envelopes over a little
// hiss, and crackle at the given rate (short impulses of random size and sign).
std::vector<double> material(double cracklesPerSecond)
{
    const auto length = static_cast<std::int64_t>(10 * kRate);
    std::vector<double> x(static_cast<std::size_t>(length));
    std::uint32_t state = 4;
    const double notes[] = {196.0, 261.6, 329.6, 392.0, 523.3, 659.3, 440.0, 293.7};
    for (std::int64_t k = 0; k < length; ++k) {
        const double t = k / kRate;
        double v = 0.0;
        for (int voice = 0; voice < 3; ++voice) {
            const auto note = static_cast<std::int64_t>(t * 2 + voice * 1.3) % 8;
            const double f = notes[note] * (voice + 1) * 0.5;
            const double age = std::fmod(t * 2 + voice * 1.3, 1.0);
            for (int h = 1; h <= 6; ++h) v += 0.12 / h * std::exp(-3 * age) * std::sin(2 * kPi * f * h * t);
        }
        x[static_cast<std::size_t>(k)] = v + 0.003 * uniform(state);
    }
    if (cracklesPerSecond > 0) {
        const auto gap = static_cast<std::int64_t>(kRate / cracklesPerSecond);
        for (std::int64_t k = gap; k < length; k += gap) {
            const std::int64_t at = k + static_cast<std::int64_t>(uniform(state) * gap / 3);
            const double size = 0.05 + 0.2 * std::abs(uniform(state));
            x[static_cast<std::size_t>(at)] += uniform(state) < 0 ? -size : size;
            x[static_cast<std::size_t>(at) + 1] += uniform(state) * size * 0.5;
        }
    }
    return x;
}

template <typename T, typename A>
std::size_t bytesOf(const std::vector<T, A>& v)
{
    return v.capacity() * sizeof(T);
}

std::size_t crackleStateBytes(const ktr::ChannelEngine& e)
{
    const ktr::DeCrackler& d = e.deCrackler;
    std::size_t bytes = sizeof(d) + sizeof(e.bandFloor);
    bytes += bytesOf(e.analysisRing) + bytesOf(e.outputRing);
    for (const auto* v :
         {&d.block, &d.highpassed, &d.detector, &d.mainDetector, &d.midDetector, &d.lowDetector, &d.midFiltered,
          &d.lowFiltered, &d.keepCopy, &d.crackleKeep, &d.crackleCoreSegment, &d.crackleCoreResult, &d.detectorWork.kernel,
          &d.detectorWork.convolution, &d.detectorWork.prefixSquares, &d.crackleLagSearch.samples,
          &d.crackleLagSearch.energies, &d.crackleLagSearch.sideResiduals})
        bytes += bytesOf(*v);
    bytes += bytesOf(d.marks);
    for (const auto& p : d.neighbourPower) bytes += bytesOf(p);
    for (const auto& w : d.crackleWindows) bytes += bytesOf(w);
    for (const auto& b : d.crackleBinBands) bytes += bytesOf(b);
    for (const auto* v :
         {&d.crackleClickSpectrum, &d.crackleNeighbourSpectrum, &d.crackleCoreSpectrum,
          &d.crackleLagSearch.transform, &d.crackleLagSearch.crossSpectrum, &e.bandFloor.spectrum})
        bytes += bytesOf(*v);
    const auto planBytes = [](const ktr::FftPlan& p) {
        return bytesOf(p.forwardTwiddles) + bytesOf(p.inverseTwiddles) + bytesOf(p.swapPairs) +
               bytesOf(p.scratch) + bytesOf(p.blockReversal) + bytesOf(p.middleReversal);
    };
    for (const auto& p : d.cracklePlans) bytes += planBytes(p);
    for (const auto& p : d.crackleLagSearch.plans) bytes += planBytes(p);
    bytes += planBytes(e.bandFloor.fft);
    const ktr::CrackleRepairWorkspace& w = d.crackleRepair;
    for (const auto* v :
         {&w.autocorrelation, &w.window, &w.segment, &w.coefficients, &w.polynomial, &w.residual, &w.noise,
          &w.rightHandSide, &w.toeplitzColumn, &w.solverScratchF, &w.solverScratchG})
        bytes += bytesOf(*v);
    bytes += bytesOf(w.hannByLength);
    for (const auto& window : w.hannByLength) bytes += bytesOf(window);
    return bytes;
}

double clockSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Times the band floor's frames and DeCrackle's hops.
struct SlotTimer {
    template <typename Work>
    void operator()(ktr::StageSlot slot, const ktr::ChannelEngine& e, Work&& work)
    {
        const ktr::BandFloorTracker& f = e.bandFloor;
        const bool frame = slot == ktr::StageSlot::BandFloor && e.sampleCounter - f.lastFrameEnd >= f.fftSize / 2 &&
                           e.sampleCounter >= f.fftSize;
        if (!frame && slot != ktr::StageSlot::DeCrackle) {
            work();
            return;
        }
        const clockid_t clock = frame ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID;
        const double t0 = clockSeconds(clock);
        work();
        (frame ? floorSeconds : crackleSeconds) += clockSeconds(clock) - t0;
    }

    double floorSeconds = 0.0;
    double crackleSeconds = 0.0;
};

std::vector<double> musicOf(std::int64_t mode)
{
    if (mode == 4) {
        const std::vector<float>& music = ktr::bench::benchMusic(kRate, false).samples;
        return {music.begin(), music.end()};
    }
    const double rates[] = {0.0, 200.0, 3000.0, 0.0};
    return material(rates[mode]);
}

void DeCrackleSecondStage(benchmark::State& state)
{
    const std::int64_t mode = state.range(0);
    const std::vector<double> x = musicOf(mode);
    ktr::EngineSettings s;
    s.deClick.on = false;
    s.noiseReduction.on = false;
    s.deCrackleOn = mode != 3;
    ktr::ChannelEngine engine;
    engine.init(kRate);
    engine.applySettings(s);
    SlotTimer timer;
    std::vector<float> out(kChunk);
    std::int64_t position = 0;
    std::int64_t samples = 0;
    const double start = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) {
        if (position + kChunk > static_cast<std::int64_t>(x.size())) position = 0;
        const double* chunk = x.data() + position;
        ktr::runSecondStage(engine, chunk, chunk, out.data(), kChunk, timer);
        benchmark::DoNotOptimize(out.data());
        position += kChunk;
        samples += kChunk;
    }
    const double elapsed = clockSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
    const double audioSeconds = static_cast<double>(samples) / kRate;
    const double budget = timer.floorSeconds + timer.crackleSeconds;
    state.counters["floor_ms"] = timer.floorSeconds * 1000.0 / audioSeconds;
    state.counters["crackle_ms"] = timer.crackleSeconds * 1000.0 / audioSeconds;
    state.counters["budget_ms"] = budget * 1000.0 / audioSeconds;
    state.counters["rtf"] = audioSeconds / budget;
    state.counters["second_ms"] = elapsed * 1000.0 / audioSeconds;
    state.counters["mem_kB"] = static_cast<double>(crackleStateBytes(engine)) / 1024.0;
}

} // namespace

BENCHMARK(DeCrackleSecondStage)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
