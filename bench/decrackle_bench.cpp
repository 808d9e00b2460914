// The band floor and DeCrackle on one channel at 48 kHz, run on the calling
// thread through the channel's second stage (DeClick and noise reduction
// off, DeRumble on), in chunks of 1024 samples.
//
// Argument: 0 typical music without crackle, 1 music with about 200
// crackles per second, 2 with about 3000 per second, 3 the same music with
// DeCrackle off (the floor, DeRumble and the rings alone).
// Counters: rtf, audio seconds per wall-clock second; ms_per_s, wall-clock
// milliseconds per audio second (the budget is 4 ms); and
// mem_kB, the bytes the channel's DeCrackle and band-floor state hold,
// rings included.

#include "engine/channel_engine.h"
#include "plugin/engine_settings.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

template <typename T>
std::size_t bytesOf(const std::vector<T>& v)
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
    return bytes;
}

void DeCrackleSecondStage(benchmark::State& state)
{
    const std::int64_t mode = state.range(0);
    const double rates[] = {0.0, 200.0, 3000.0, 0.0};
    const std::vector<double> x = material(rates[mode]);
    ktr::EngineSettings s;
    s.deClick.on = false;
    s.noiseReduction.on = false;
    s.deCrackleOn = mode != 3;
    ktr::ChannelEngine engine;
    engine.init(kRate);
    engine.applySettings(s);
    std::vector<float> out(kChunk);
    std::int64_t position = 0;
    std::int64_t samples = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (position + kChunk > static_cast<std::int64_t>(x.size())) position = 0;
        const double* chunk = x.data() + position;
        engine.processSecondStage(chunk, chunk, out.data(), kChunk);
        benchmark::DoNotOptimize(out.data());
        position += kChunk;
        samples += kChunk;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double audioSeconds = static_cast<double>(samples) / kRate;
    state.counters["rtf"] = audioSeconds / elapsed;
    state.counters["ms_per_s"] = elapsed * 1000.0 / audioSeconds;
    state.counters["mem_kB"] = static_cast<double>(crackleStateBytes(engine)) / 1024.0;
}

} // namespace

BENCHMARK(DeCrackleSecondStage)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
