#include "restoration/declick/tree_ensemble.h"

#include <algorithm>
#include <cmath>

namespace ktr {

double TreeEnsemble::predict(const TreeEnsemble& model, const float* features)
{
    double score = model.baseScore;
    for (std::int32_t t = 0; t < model.treeCount; ++t) {
        const TreeNode* node = &model.nodes[model.roots[t]];
        while (node->feature >= 0) {
            const double v = static_cast<double>(features[node->feature]);
            node = &model.nodes[v > node->threshold ? node->highChild : node->lowChild];
        }
        score = score + node->leafValue;
    }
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
