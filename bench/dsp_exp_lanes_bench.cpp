// e^x and 10^x over rows of the lengths the transient masks (floats) and the
// treble boosts use, in lanes and by the library call, nanoseconds per value
// from the time per iteration and items per second.

#include "dsp/exp_lanes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::int32_t kRow = 400;

// Arguments like the masks' exponents (about -10 to 30) or the boosts'
// exponents of 10 (0 to 1).
template <typename T>
std::vector<T> arguments(double low, double high)
{
    std::vector<T> x(kRow);
    std::uint32_t seed = 1;
    for (T& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<T>(low + (high - low) * static_cast<double>(seed >> 8) / 16777216.0);
    }
    return x;
}

void expOfFloatsInLanes(benchmark::State& state)
{
    const std::vector<float> x = arguments<float>(-10.0, 30.0);
    std::vector<double> out(kRow);
    for (auto _ : state) {
        ktr::expLanes(x.data(), kRow, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}

void expOfFloatsByLibrary(benchmark::State& state)
{
    const std::vector<float> x = arguments<float>(-10.0, 30.0);
    std::vector<double> out(kRow);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < kRow; ++i) out[i] = std::exp(static_cast<double>(x[i]));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}

void tenPowerInLanes(benchmark::State& state)
{
    const std::vector<double> x = arguments<double>(0.0, 1.0);
    std::vector<double> out(kRow);
    for (auto _ : state) {
        ktr::tenPowerLanes(x.data(), kRow, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}

void tenPowerByLibrary(benchmark::State& state)
{
    const std::vector<double> x = arguments<double>(0.0, 1.0);
    std::vector<double> out(kRow);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < kRow; ++i) out[i] = std::pow(10.0, x[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kRow);
}

} // namespace

BENCHMARK(expOfFloatsInLanes);
BENCHMARK(expOfFloatsByLibrary);
BENCHMARK(tenPowerInLanes);
BENCHMARK(tenPowerByLibrary);
