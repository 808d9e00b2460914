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
//   3  every stage on (Transients 3 dB) on heavily damaged music: the
//      quality benchmark's clicks and crackle
// The music is the speed material (bench_music.h: run
// bench/quality/speed_material.py once, or point KTR_BENCH_MUSIC_DIR at its
// folder); the label names the file, or "synthetic" for the stand-in. Each
// run processes the first KTR_BENCH_SECONDS (default 20) seconds of it.
//
// Counters, in CPU milliseconds of this thread per audio second of the
// channel:
//   total_ms, first_ms, second_ms  the product's own path
//                                  (processFirstStage / processSecondStage)
//   tx_ms          the first stage's transient extractor
//   dc_analysis_ms DeClick's band analyses (every hop)
//   dc_detect_ms   DeClick's detection (every block)
//   dc_repair_ms   DeClick's decision, classification, repairs and
//                  residual detector (every block)
//   floor_ms       the band floor's frame analyses (on the monotonic
//                  clock, see frameSeconds)
//   crackle_ms     DeCrackle (every hop)
//   nr_tx_ms       the transient extractor inside the noise reduction
//   nr_high_ms     the secondary reducer (above the crossover)
//   nr_low_ms      the main reducer (the rest of the noise reduction)
//   other_ms       what is left: rings, DeRumble, delays, output choice,
//                  and the stage timers' own readings (a few per DeClick
//                  hop and per chunk)
// The stage figures come from a second engine fed the same input, whose
// slots are timed through runFirstStage / runSecondStage with a timing probe;
// its output is compared with the product path's bit for bit on every chunk
// (the benchmark stops with an error on a difference). The noise
// reduction's extractor and secondary are timed on twins fed the streams the
// engine's own ones see; nr_low_ms is the noise reduction's time less both.
// rtf is the real-time factor of the product path; MB the heap one channel
// holds after init, MB_peak the most it held during init, loop_alloc_MB what
// the processing loop (both engines and the twins) allocated on top (0
// unless a chunk path allocates); MB_host the heap per channel of a whole
// stereo engine as a host prepares it (channel engines, worker rings,
// queues, threads' bookkeeping) for blocks of 512.

#include "bench/bench_music.h"
#include "bench/heap_meter.h"
#include "engine/channel_engine.h"
#include "engine/channel_engine_stages.h"
#include "engine/engine_host.h"
#include "plugin/engine_settings.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kChunk = 1024;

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

double clockSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

double threadSeconds()
{
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// A band-floor frame takes about a microsecond, as long as one reading of
// the thread's CPU clock (a system call); 750 frames a second timed on it
// would count about as much reading as work, in floor_ms and other_ms. The
// monotonic clock reads in tens of nanoseconds, and on so short a stretch
// the thread is hardly ever preempted.
double frameSeconds()
{
    return clockSeconds(CLOCK_MONOTONIC);
}

enum Counter {
    kExtractor,
    kAnalysis,
    kDetect,
    kRepair,
    kFloor,
    kCrackle,
    kNoiseExtractor,
    kNoiseHigh,
    kNoiseLow,
    kCounterCount
};

// DeClicker::process with its steps timed: the same calls in the same order,
// through the stage's public steps.
void timedDeClick(ktr::DeClicker& d, const double* input, double* processedOut, double* dryOut,
                  std::int32_t count, const double* detection, double* seconds)
{
    if (!d.active) {
        d.process(input, processedOut, dryOut, count, detection);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const auto p = static_cast<std::size_t>(d.written & d.ringMask);
        d.rawRing[p] = input[i];
        d.processedRing[p] = input[i];
        d.detectionRing[p] = detection[i];
        if (d.firstSignalPosition < 0 && input[i] != 0.0 && !std::isnan(input[i]))
            d.firstSignalPosition = d.written;
        ++d.written;

        if (d.written - d.lastHopPosition >= d.hopSize) {
            const double t0 = threadSeconds();
            for (ktr::DetectionBand& band : d.detectionBands) d.analyzeDetectionBand(band);
            d.analyzeLevelBands();
            d.combineBandLevels();
            d.trackBackgroundLevel();
            seconds[kAnalysis] += threadSeconds() - t0;
            while (d.blockMayRun()) {
                if (d.settings.on) {
                    const double t1 = threadSeconds();
                    d.detect(std::max<std::int64_t>(d.blockStart - d.lookBack, 0),
                             d.blockStart + d.blockSize + d.lookAhead);
                    const double t2 = threadSeconds();
                    d.decide(d.blockStart);
                    seconds[kDetect] += t2 - t1;
                    seconds[kRepair] += threadSeconds() - t2;
                }
                d.blockStart += d.blockSize;
            }
            d.lastHopPosition = d.written;
        }

        const std::int64_t q = d.written - 1 - d.latencySamples;
        if (q < 0) {
            processedOut[i] = 0.0;
            dryOut[i] = 0.0;
        } else {
            processedOut[i] = d.processedRing[static_cast<std::size_t>(q & d.ringMask)];
            dryOut[i] = d.rawRing[static_cast<std::size_t>(q & d.ringMask)];
        }
    }
}

// The noise reduction's transient extractor and secondary reducer, fed what
// the engine's own ones get, to time them apart from the main reducer.
struct NoiseTwins {
    void init(double rate, const ktr::NoiseReductionSettings& s)
    {
        extractor.init(rate, 1);
        extractor.gain = 1.0;
        extractor.forced = true;
        reducer = std::make_unique<ktr::NoiseReducer>();
        reducer->init(rate);
        reducer->applySettings(s);
        const std::size_t n = ktr::ChannelEngine::kMaxStageChunk;
        input.reserve(n);
        delayed.reserve(n);
        emphasised.reserve(n);
        transient.reserve(n);
    }

    ktr::TransientExtractor extractor;
    std::unique_ptr<ktr::NoiseReducer> reducer;
    std::vector<double> input, delayed, emphasised, transient;
};

struct TimingProbe {
    template <typename Work>
    void operator()(ktr::StageSlot slot, ktr::ChannelEngine& e, Work&& work)
    {
        using ktr::StageSlot;
        if (slot == StageSlot::BandFloor) {
            const ktr::BandFloorTracker& f = e.bandFloor;
            if (e.sampleCounter - f.lastFrameEnd < f.fftSize / 2 || e.sampleCounter < f.fftSize) {
                work();
                return;
            }
            const double t0 = frameSeconds();
            work();
            seconds[kFloor] += frameSeconds() - t0;
            return;
        }
        if (slot == StageSlot::NoiseReduction) {
            timeNoiseReduction(e, work);
            return;
        }
        const double t0 = threadSeconds();
        if (slot == StageSlot::DeClick)
            timedDeClick(e.deClicker, e.delayedInput.data(), processedOut, dryOut, chunk,
                         e.detectionInput.data(), seconds);
        else
            work();
        const double elapsed = threadSeconds() - t0;
        if (slot == StageSlot::TransientExtractor)
            seconds[kExtractor] += elapsed;
        else if (slot == StageSlot::DeCrackle)
            seconds[kCrackle] += elapsed;
    }

    template <typename Work>
    void timeNoiseReduction(ktr::ChannelEngine& e, Work&& work)
    {
        const auto n = static_cast<std::size_t>(chunk);
        twins.input.assign(e.noiseBuffer.begin(), e.noiseBuffer.begin() + chunk);
        const double t0 = threadSeconds();
        work();
        const double t1 = threadSeconds();
        twins.delayed.resize(n);
        twins.emphasised.resize(n);
        twins.transient.resize(n);
        ktr::NoiseReducer& nr = e.noiseReducer;
        const bool on = nr.settings.on;
        const bool divide = on && nr.settings.transientDivider;
        // As the reducer runs its own: the frames lapse while nothing reads the transient.
        twins.extractor.transientUnread = nr.skipUnreadWork && !divide;
        twins.extractor.process(twins.input.data(), twins.delayed.data(), twins.emphasised.data(), chunk,
                                twins.transient.data());
        const double t2 = threadSeconds();
        if (ktr::NoiseReducer* high = twins.reducer->secondary.get()) {
            for (std::size_t k = 0; k < n; ++k)
                high->pushSample(nr.delayedChunk[k] - (divide ? nr.transientChunk[k] : 0.0), on);
        }
        const double t3 = threadSeconds();
        seconds[kNoiseExtractor] += t2 - t1;
        seconds[kNoiseHigh] += t3 - t2;
        seconds[kNoiseLow] += (t1 - t0) - (t2 - t1) - (t3 - t2);
    }

    double* processedOut = nullptr;
    double* dryOut = nullptr;
    std::int32_t chunk = 0;
    NoiseTwins twins;
    double seconds[kCounterCount] = {};
};

// Heap per channel of a prepared stereo engine.
double hostMegabytesPerChannel(double rate, const ktr::EngineSettings& settings)
{
    const std::size_t before = ktr::bench::heapNow();
    ktr::EngineHost engine;
    engine.prepare(rate, 2, 512, settings);
    const std::size_t held = ktr::bench::heapNow() - before;
    engine.release();
    return static_cast<double>(held) / 2e6;
}

void ChannelEngineBothStages(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const std::int64_t which = state.range(1);
    const ktr::bench::BenchMusic& music = ktr::bench::benchMusic(rate, which == 3);
    const std::vector<float>& input = music.samples;
    const ktr::EngineSettings settings = configuration(which);
    const double hostMegabytes = hostMegabytesPerChannel(rate, settings);

    const std::size_t heapBefore = ktr::bench::heapNow();
    ktr::bench::resetHeapPeak();
    auto channel = std::make_unique<ktr::ChannelEngine>();
    channel->init(rate);
    const std::size_t heldAfterInit = ktr::bench::heapNow() - heapBefore;
    const std::size_t peak = ktr::bench::heapPeak() - heapBefore;
    channel->applySettings(settings);

    auto timed = std::make_unique<ktr::ChannelEngine>();
    timed->init(rate);
    timed->applySettings(settings);
    auto probe = std::make_unique<TimingProbe>();
    probe->twins.init(rate, settings.noiseReduction);

    std::vector<double> processed(kChunk), dry(kChunk), timedProcessed(kChunk), timedDry(kChunk);
    std::vector<float> out(kChunk), timedOut(kChunk);
    probe->processedOut = timedProcessed.data();
    probe->dryOut = timedDry.data();
    probe->chunk = kChunk;

    ktr::bench::resetHeapPeak();
    const std::size_t heapInLoop = ktr::bench::heapNow();
    double first = 0.0, second = 0.0, timedTotal = 0.0;
    std::size_t at = 0;
    for (auto _ : state) {
        if (at + kChunk > input.size())
            at = 0;
        const float* x = input.data() + at;
        const double t0 = threadSeconds();
        channel->processFirstStage(x, processed.data(), dry.data(), kChunk);
        const double t1 = threadSeconds();
        channel->processSecondStage(processed.data(), dry.data(), out.data(), kChunk);
        const double t2 = threadSeconds();
        ktr::runFirstStage(*timed, x, timedProcessed.data(), timedDry.data(), kChunk, *probe);
        ktr::runSecondStage(*timed, timedProcessed.data(), timedDry.data(), timedOut.data(), kChunk, *probe);
        const double t3 = threadSeconds();
        first += t1 - t0;
        second += t2 - t1;
        timedTotal += t3 - t2;
        at += kChunk;
        benchmark::DoNotOptimize(out.data());
        if (std::memcmp(processed.data(), timedProcessed.data(), kChunk * sizeof(double)) != 0 ||
            std::memcmp(dry.data(), timedDry.data(), kChunk * sizeof(double)) != 0 ||
            std::memcmp(out.data(), timedOut.data(), kChunk * sizeof(float)) != 0) {
            state.SkipWithError("the timed stages' output differs from the product path's");
            break;
        }
    }
    const std::size_t loopGrowth = ktr::bench::heapPeak() - heapInLoop;

    const double audioSeconds = static_cast<double>(state.iterations()) * kChunk / rate;
    const auto ms = [&](double seconds) { return 1e3 * seconds / audioSeconds; };
    state.counters["total_ms"] = ms(first + second);
    state.counters["first_ms"] = ms(first);
    state.counters["second_ms"] = ms(second);
    const char* names[kCounterCount] = {"tx_ms",    "dc_analysis_ms", "dc_detect_ms", "dc_repair_ms", "floor_ms",
                                        "crackle_ms", "nr_tx_ms",     "nr_high_ms",   "nr_low_ms"};
    double stages = 0.0;
    for (int c = 0; c < kCounterCount; ++c) {
        state.counters[names[c]] = ms(probe->seconds[c]);
        stages += probe->seconds[c];
    }
    // The twins' time is no part of the timed engine's.
    const double twinTime = probe->seconds[kNoiseExtractor] + probe->seconds[kNoiseHigh];
    state.counters["other_ms"] = ms(std::max(0.0, timedTotal - twinTime - stages));
    state.counters["rtf"] = audioSeconds / (first + second);
    state.counters["MB"] = static_cast<double>(heldAfterInit) / 1e6;
    state.counters["MB_peak"] = static_cast<double>(peak) / 1e6;
    state.counters["MB_host"] = hostMegabytes;
    state.counters["loop_alloc_MB"] = static_cast<double>(loopGrowth) / 1e6;
    const std::size_t slash = music.source.find_last_of('/');
    state.SetLabel(slash == std::string::npos ? music.source : music.source.substr(slash + 1));
}

// Each run covers the same stretch of the music: KTR_BENCH_SECONDS audio
// seconds (20 unless set) from its start.
const bool registered = [] {
    const char* text = std::getenv("KTR_BENCH_SECONDS");
    const double seconds = text != nullptr && std::atof(text) > 0.0 ? std::atof(text) : 20.0;
    for (const std::int64_t rate : {44100, 48000, 96000})
        for (std::int64_t which = 0; which < 4; ++which)
            benchmark::RegisterBenchmark("ChannelEngineBothStages", ChannelEngineBothStages)
                ->Args({rate, which})
                ->Unit(benchmark::kMillisecond)
                ->Iterations(static_cast<benchmark::IterationCount>(seconds * static_cast<double>(rate) / kChunk));
    return true;
}();

} // namespace
