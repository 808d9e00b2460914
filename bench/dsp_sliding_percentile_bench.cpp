// Running median over one spectrum row, at the row lengths and window widths
// the transient extractor (bins 65..513, windows 9..13) and the noise reducer
// (bins 513..4097, windows 9..37) use.

#include "dsp/sliding_percentile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void slidingMedian(benchmark::State& state)
{
    const std::int32_t bins = static_cast<std::int32_t>(state.range(0));
    const std::int32_t window = static_cast<std::int32_t>(state.range(1));
    std::vector<float> src(static_cast<std::size_t>(bins)), dst(src.size()), scratch;
    std::uint32_t seed = 1;
    for (float& v : src) {
        seed = seed * 1664525u + 1013904223u;
        v = -120.0f + static_cast<float>(seed >> 8) * (100.0f / 16777216.0f); // levels in dB
    }
    for (auto _ : state) {
        ktr::slidingPercentile(src.data(), bins, window / 2, window, window / 2, dst.data(), scratch, 0, -1);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * bins);
}

} // namespace

BENCHMARK(slidingMedian)
    ->ArgNames({"bins", "window"})
    ->Args({65, 9})
    ->Args({257, 11})
    ->Args({257, 13})
    ->Args({513, 9})
    ->Args({2049, 35})
    ->Args({2049, 37})
    ->Args({4097, 35});
