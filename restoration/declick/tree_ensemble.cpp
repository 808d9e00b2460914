/*
 * Scores a feature vector by following each tree from its root to a leaf and adding the leaf
 * values to the base score. Full groups of eight trees advance together, and the rest go singly
 * through reachedLeaf. Both paths branch alike and add leaves in root order, so the grouping does
 * not alter the rounding.
 */
#include "restoration/declick/tree_ensemble.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

const TreeNode* reachedLeaf(const TreeEnsemble& model, const float* features, std::int32_t tree)
{
    const TreeNode* node = &model.nodes[model.roots[tree]];
    while (node->feature >= 0) {
        const double v = static_cast<double>(features[node->feature]);
        node = &model.nodes[v > node->threshold ? node->highChild : node->lowChild];
    }
    return node;
}

} // namespace

double TreeEnsemble::predict(const TreeEnsemble& model, const float* features)
{
    double score = model.baseScore;
    std::int32_t t = 0;
    // Eight trees are walked side by side so that their node loads overlap;
    // their leaves are still added one tree after the other.
    constexpr int kWidth = 8;
    for (; t + kWidth <= model.treeCount; t += kWidth) {
        const TreeNode* n[kWidth];
        for (int q = 0; q < kWidth; ++q) n[q] = &model.nodes[model.roots[t + q]];
        // Each round moves the trees still at a split down one level; finished trees wait at their
        // leaf until a round finds no split left.
        for (;;) {
            bool inner = false;
            for (int q = 0; q < kWidth; ++q) {
                const TreeNode* node = n[q];
                if (node->feature < 0)
                    continue;
                inner = true;
                const double v = static_cast<double>(features[node->feature]);
                n[q] = &model.nodes[v > node->threshold ? node->highChild : node->lowChild];
            }
            if (!inner)
                break;
        }
        for (int q = 0; q < kWidth; ++q) score = score + n[q]->leafValue;
    }
    // With 300 trees, 296 are handled in groups and 4 here.
    for (; t < model.treeCount; ++t)
        score = score + reachedLeaf(model, features, t)->leafValue;
    return score;
}

float sanitizeFeature(double x)
{
    // Tested first because clamp would pass a NaN through.
    if (std::isnan(x))
        return 0.0f;
    return static_cast<float>(std::clamp(x, -1e6, 1e6));
}

double probabilityLogit(double p)
{
    return std::log(p / (1.0 - p));
}

} // namespace ktr
