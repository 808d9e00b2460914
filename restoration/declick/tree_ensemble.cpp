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
    // Four trees are walked side by side so that their node loads overlap;
    // their leaves are still added one tree after the other.
    for (; t + 4 <= model.treeCount; t += 4) {
        const TreeNode* n0 = &model.nodes[model.roots[t]];
        const TreeNode* n1 = &model.nodes[model.roots[t + 1]];
        const TreeNode* n2 = &model.nodes[model.roots[t + 2]];
        const TreeNode* n3 = &model.nodes[model.roots[t + 3]];
        const auto step = [&](const TreeNode* node) {
            if (node->feature < 0)
                return node;
            const double v = static_cast<double>(features[node->feature]);
            return &model.nodes[v > node->threshold ? node->highChild : node->lowChild];
        };
        while (n0->feature >= 0 || n1->feature >= 0 || n2->feature >= 0 || n3->feature >= 0) {
            n0 = step(n0);
            n1 = step(n1);
            n2 = step(n2);
            n3 = step(n3);
        }
        score = score + n0->leafValue;
        score = score + n1->leafValue;
        score = score + n2->leafValue;
        score = score + n3->leafValue;
    }
    for (; t < model.treeCount; ++t)
        score = score + reachedLeaf(model, features, t)->leafValue;
    return score;
}

float sanitizeFeature(double x)
{
    if (std::isnan(x))
        return 0.0f;
    return static_cast<float>(std::clamp(x, -1e6, 1e6));
}

double probabilityLogit(double p)
{
    return std::log(p / (1.0 - p));
}

} // namespace ktr
