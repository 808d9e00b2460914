// One TreeEnsemble::predict per model: the three trained models as built,
// and full trees of the trained models' size and depth (120 trees of depth 4 over 34
// features, 300 of depth 5 over 44) with random splits, which is what a
// trained table costs.

#include "restoration/declick/tree_models.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

struct FullTrees {
    std::vector<std::int32_t> roots;
    std::vector<ktr::TreeNode> nodes;
    ktr::TreeEnsemble model{};
};

std::uint32_t nextRandom(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Appends a complete subtree of the given depth in pre-order.
void addSubtree(FullTrees& t, std::int32_t depth, std::int32_t features, std::uint32_t& seed)
{
    const std::int32_t index = static_cast<std::int32_t>(t.nodes.size());
    if (depth == 0) {
        t.nodes.push_back(ktr::treeLeaf(static_cast<double>(nextRandom(seed) % 1000) / 1000.0 - 0.5));
        return;
    }
    const auto feature = static_cast<std::int16_t>(nextRandom(seed) % static_cast<std::uint32_t>(features));
    const double threshold = static_cast<float>(nextRandom(seed) % 1000) / 1000.0f;
    t.nodes.push_back(ktr::treeSplit(feature, threshold, index + 1, 0));
    addSubtree(t, depth - 1, features, seed);
    t.nodes[static_cast<std::size_t>(index)].highChild = static_cast<std::int32_t>(t.nodes.size());
    addSubtree(t, depth - 1, features, seed);
}

FullTrees fullTrees(std::int32_t trees, std::int32_t depth, std::int32_t features)
{
    FullTrees t;
    std::uint32_t seed = 12345;
    for (std::int32_t k = 0; k < trees; ++k) {
        t.roots.push_back(static_cast<std::int32_t>(t.nodes.size()));
        addSubtree(t, depth, features, seed);
    }
    t.model = {t.roots.data(), t.nodes.data(), trees, static_cast<std::int32_t>(t.nodes.size()), features, -2.0};
    return t;
}

std::vector<float> randomFeatures(std::int32_t count)
{
    std::vector<float> v(static_cast<std::size_t>(count));
    std::uint32_t seed = 99;
    for (float& x : v) x = static_cast<float>(nextRandom(seed) % 1000) / 1000.0f;
    return v;
}

void predictModel(benchmark::State& state, const ktr::TreeEnsemble* model)
{
    const std::vector<float> features = randomFeatures(model->featureCount);
    for (auto _ : state) benchmark::DoNotOptimize(ktr::TreeEnsemble::predict(*model, features.data()));
}

void predictFullTrees(benchmark::State& state)
{
    const FullTrees t = fullTrees(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)),
                                  static_cast<std::int32_t>(state.range(2)));
    // A fresh feature vector per call, as each event and band brings its own.
    std::vector<std::vector<float>> vectors;
    for (int k = 0; k < 64; ++k) {
        std::vector<float> v = randomFeatures(t.model.featureCount);
        for (float& x : v) x = x * (1.0f + 0.01f * static_cast<float>(k));
        vectors.push_back(v);
    }
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ktr::TreeEnsemble::predict(t.model, vectors[k].data()));
        k = (k + 1) % vectors.size();
    }
}

} // namespace

BENCHMARK_CAPTURE(predictModel, clickEvent, &ktr::kClickEventModel);
BENCHMARK_CAPTURE(predictModel, bandRepair, &ktr::kBandRepairModel);
BENCHMARK_CAPTURE(predictModel, lowBandRepair, &ktr::kLowBandRepairModel);
BENCHMARK(predictFullTrees)->ArgNames({"trees", "depth", "features"})->Args({120, 4, 34})->Args({300, 5, 44});
