// The noise floor's running low rank per bin and frame: one replacement and
// one read of rank lround((slots - 1) x 0.05) in each of 513 rings (the
// secondary reducer's bins at 48 kHz), with levels that wander as spectra do
// from frame to frame, by the full sorted list per ring (fullSortedLists)
// and by the short list of least values (lowOrderStatistics). Ring lengths:
// the main reducer's history (70 frames) and the secondary's (281). Items are
// bin updates; rescans_per_1000 counts the short lists' rebuilds.
// lowOrderStatisticsByFrame takes each frame's lanes in one call.

#include "dsp/low_order_statistics.h"
#include "dsp/sorted_replace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::int32_t kLanes = 513;

// Per lane a level wandering by up to +-3 dB per frame within -120 .. 0 dB.
struct WanderingLevels {
    std::vector<float> level = std::vector<float>(kLanes, -60.0f);
    std::uint32_t seed = 7;
    float next(std::int32_t lane)
    {
        seed = seed * 1664525u + 1013904223u;
        const float step = static_cast<float>(seed >> 8) * (6.0f / 16777216.0f) - 3.0f;
        float& v = level[static_cast<std::size_t>(lane)];
        v = std::clamp(v + step, -120.0f, 0.0f);
        return v;
    }
};

std::int32_t rankOf(std::int32_t slots)
{
    return static_cast<std::int32_t>(std::lround((slots - 1) * 0.05));
}

void fullSortedLists(benchmark::State& state)
{
    const auto slots = static_cast<std::int32_t>(state.range(0));
    const std::int32_t rank = rankOf(slots);
    const auto m = static_cast<std::size_t>(slots);
    std::vector<float> ring(m * kLanes, 1e9f);
    std::vector<float> sorted(m * kLanes, 1e9f);
    WanderingLevels levels;
    std::int32_t slot = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        for (std::int32_t b = 0; b < kLanes; ++b) {
            float& arrival = ring[static_cast<std::size_t>(slot) * kLanes + static_cast<std::size_t>(b)];
            const float v = levels.next(b);
            float* list = sorted.data() + static_cast<std::size_t>(b) * m;
            ktr::replaceSorted(list, slots, arrival, v);
            arrival = v;
            sum += list[rank];
        }
        slot = slot + 1 == slots ? 0 : slot + 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kLanes);
}

// kLanes lanes of the given ring length, with room in each list for the
// rank read and some above it, every value far above the levels.
void prepareLists(ktr::LowOrderStatistics& order, std::int32_t slots, std::int32_t rank)
{
    order.init(kLanes, slots, (rank + 17 + 7) / 8 * 8);
    order.reset(1e9f);
}

void lowOrderStatistics(benchmark::State& state)
{
    const auto slots = static_cast<std::int32_t>(state.range(0));
    const std::int32_t rank = rankOf(slots);
    ktr::LowOrderStatistics order;
    prepareLists(order, slots, rank);
    WanderingLevels levels;
    std::int32_t slot = 0;
    float sum = 0.0f;
    std::int64_t rebuilds = 0;
    for (auto _ : state) {
        for (std::int32_t b = 0; b < kLanes; ++b) {
            order.replace(b, slot, levels.next(b));
            rebuilds += order.listed(b) <= rank ? 1 : 0;
            sum += order.least(b, rank);
        }
        slot = slot + 1 == slots ? 0 : slot + 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kLanes);
    state.counters["rescans_per_1000"] =
        1000.0 * static_cast<double>(rebuilds) / static_cast<double>(std::max<std::int64_t>(state.iterations() * kLanes, 1));
}

// The same frames as the noise estimate makes them: a row of levels, then
// every lane replaced and read in one call.
void lowOrderStatisticsByFrame(benchmark::State& state)
{
    const auto slots = static_cast<std::int32_t>(state.range(0));
    const std::int32_t rank = rankOf(slots);
    ktr::LowOrderStatistics order;
    prepareLists(order, slots, rank);
    WanderingLevels levels;
    std::vector<float> row(kLanes), out(kLanes);
    std::int32_t slot = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        for (std::int32_t b = 0; b < kLanes; ++b)
            row[static_cast<std::size_t>(b)] = levels.next(b);
        order.replaceLanes(slot, row.data(), kLanes, rank, out.data());
        sum += out[static_cast<std::size_t>(slot % kLanes)];
        slot = slot + 1 == slots ? 0 : slot + 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kLanes);
}

} // namespace

BENCHMARK(fullSortedLists)->ArgName("slots")->Arg(70)->Arg(281)->MinWarmUpTime(0.2);
BENCHMARK(lowOrderStatistics)->ArgName("slots")->Arg(70)->Arg(281)->MinWarmUpTime(0.2);
BENCHMARK(lowOrderStatisticsByFrame)->ArgName("slots")->Arg(70)->Arg(281)->MinWarmUpTime(0.2);
