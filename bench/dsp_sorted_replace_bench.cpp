// One replacement in a sorted list per call, at the list lengths of the
// transient extractor's temporal windows (17..39) and of the noise
// reducer's floor history (about 64..70, longer in the secondary reducer), with levels that wander slowly
// as spectra do from frame to frame.

#include "dsp/sorted_replace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

void sortedReplace(benchmark::State& state)
{
    const auto size = static_cast<std::int32_t>(state.range(0));
    constexpr std::int32_t kLists = 64;
    std::vector<float> ring(static_cast<std::size_t>(size) * kLists);
    std::vector<float> level(kLists, -60.0f);
    std::uint32_t seed = 7;
    const auto step = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) * (6.0f / 16777216.0f) - 3.0f; // +-3 dB
    };
    for (std::int32_t k = 0; k < size; ++k)
        for (std::int32_t b = 0; b < kLists; ++b)
            ring[static_cast<std::size_t>(k) * kLists + b] = level[b] += step();
    std::vector<float> sorted(ring.size());
    for (std::int32_t b = 0; b < kLists; ++b) {
        for (std::int32_t k = 0; k < size; ++k)
            sorted[static_cast<std::size_t>(b) * size + k] = ring[static_cast<std::size_t>(k) * kLists + b];
        std::sort(sorted.begin() + b * size, sorted.begin() + (b + 1) * size);
    }
    std::int32_t slot = 0;
    for (auto _ : state) {
        for (std::int32_t b = 0; b < kLists; ++b) {
            float& arrival = ring[static_cast<std::size_t>(slot) * kLists + b];
            level[b] = std::clamp(level[b] + step(), -120.0f, 0.0f);
            ktr::replaceSorted(sorted.data() + static_cast<std::size_t>(b) * size, size, arrival, level[b]);
            arrival = level[b];
        }
        slot = slot + 1 == size ? 0 : slot + 1;
        benchmark::DoNotOptimize(sorted.data());
    }
    state.SetItemsProcessed(state.iterations() * kLists);
}

} // namespace

BENCHMARK(sortedReplace)->ArgName("size")->Arg(19)->Arg(39)->Arg(64)->Arg(70)->Arg(281);
