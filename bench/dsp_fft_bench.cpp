// Cost of the own FFT beside FFTW's: forward + inverse, in place, at the sizes
// the stages use. FFTW is a benchmark-only reference here, never part of the
// plug-in. FftPlanButterflies times the butterfly passes alone, as the stages
// run them on input they place in bit-reversed order themselves;
// FftPlanButterfliesRealInverse the same with the inverse that forms only
// the real parts. After the usual table, a summary prints own / FFTW per
// size.

#include "dsp/fft_plan.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kSizes[] = {128, 256, 512, 1024, 2048, 4096, 8192};
// Forward + inverse multiplies the data by N; restoring the input every 64
// pairs keeps the values finite and normal at every size (64 x 13 bits of
// growth at most), and costs a negligible share of the time.
constexpr int kRestoreEvery = 64;

std::vector<std::complex<double>> testInput(std::int64_t n)
{
    std::vector<std::complex<double>> x(static_cast<std::size_t>(n));
    std::uint64_t state = 12345;
    for (std::complex<double>& v : x) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double re = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        v = {re, static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5};
    }
    return x;
}

// Forward + inverse pairs through the own plan; butterfliesOnly skips the
// permutation pass, as the stages that place their input do, and
// realInverse then takes the inverse that forms only the real parts, as the
// stages that resynthesise a real signal do.
void ownPairs(benchmark::State& state, bool butterfliesOnly, bool realInverse = false)
{
    const std::int64_t n = state.range(0);
    const std::vector<std::complex<double>> input = testInput(n);
    std::vector<std::complex<double>> data = input;
    ktr::FftPlan plan;
    plan.init(static_cast<std::int32_t>(n));
    int pairs = 0;
    for (auto _ : state) {
        for (const bool inverse : {false, true}) {
            if (butterfliesOnly && inverse && realInverse)
                plan.runButterfliesRealOutput(data.data(), inverse);
            else if (butterfliesOnly)
                plan.runButterflies(data.data(), inverse);
            else
                plan.execute(data, inverse);
        }
        benchmark::DoNotOptimize(data.data());
        if (++pairs == kRestoreEvery) {
            std::copy(input.begin(), input.end(), data.begin());
            pairs = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void ownForwardInverse(benchmark::State& state) { ownPairs(state, false); }

void ownButterfliesForwardInverse(benchmark::State& state) { ownPairs(state, true); }

void ownButterfliesForwardRealInverse(benchmark::State& state) { ownPairs(state, true, true); }

void fftwForwardInverse(benchmark::State& state)
{
    const std::int64_t n = state.range(0);
    const std::vector<std::complex<double>> input = testInput(n);
    fftw_complex* data = fftw_alloc_complex(static_cast<std::size_t>(n));
    const int size = static_cast<int>(n);
    fftw_plan forward = fftw_plan_dft_1d(size, data, data, FFTW_FORWARD, FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_1d(size, data, data, FFTW_BACKWARD, FFTW_MEASURE);
    const auto restore = [&] {
        for (std::int64_t i = 0; i < n; ++i) {
            data[i][0] = input[static_cast<std::size_t>(i)].real();
            data[i][1] = input[static_cast<std::size_t>(i)].imag();
        }
    };
    restore(); // planning with FFTW_MEASURE overwrites the array
    int pairs = 0;
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(inverse);
        benchmark::DoNotOptimize(data);
        if (++pairs == kRestoreEvery) {
            restore();
            pairs = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(data);
}

// Prints the usual console table and remembers each run's time per pair.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for the size; without, the run.
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                nanoseconds[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        std::printf("\nforward + inverse, own FftPlan vs FFTW (FFTW_MEASURE), time per pair\n");
        std::printf("%8s %14s %14s %10s\n", "size", "own ns", "fftw ns", "own/fftw");
        for (const std::int64_t n : kSizes) {
            const double own = timeOf("FftPlan/" + std::to_string(n));
            const double ref = timeOf("Fftw/" + std::to_string(n));
            if (own > 0.0 && ref > 0.0)
                std::printf("%8lld %14.1f %14.1f %10.2f\n", static_cast<long long>(n), own, ref, own / ref);
        }
    }

private:
    double timeOf(const std::string& name) const
    {
        if (const auto median = medians.find(name); median != medians.end())
            return median->second;
        const auto single = nanoseconds.find(name);
        return single == nanoseconds.end() ? 0.0 : single->second;
    }

    std::map<std::string, double> nanoseconds;
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv)
{
    for (const std::int64_t n : kSizes) {
        benchmark::RegisterBenchmark("FftPlan", ownForwardInverse)->Arg(n)->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark("FftPlanButterflies", ownButterfliesForwardInverse)
            ->Arg(n)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark("FftPlanButterfliesRealInverse", ownButterfliesForwardRealInverse)
            ->Arg(n)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark("Fftw", fftwForwardInverse)->Arg(n)->Unit(benchmark::kNanosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
