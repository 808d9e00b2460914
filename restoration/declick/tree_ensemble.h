#pragma once
// Gradient-boosted tree ensembles over constant tables.
//
//   TreeNode                 one 32-byte node record (layout below, little
//                            endian, checked at compile time)
//   TreeTable<T, N>          T root indices followed directly by N nodes
//   TreeEnsemble             a model: its table, tree, node and feature
//                            counts and its base score
//   TreeEnsemble::predict (model, features)
//       base score plus the leaf each tree reaches, summed tree by tree in
//       root order (which fixes the rounding); at each split the high child
//       is taken when (double) feature > threshold, otherwise the low child,
//       so a tie or a NaN goes low. features holds the model's feature
//       count of values. Allocates nothing; follows the tables unchecked,
//       which is why every table is validated when it is compiled
//       (tree_table_validation.h).
//   sanitizeFeature (x)      0 for NaN, else x clamped to -1e6 .. 1e6, as float:
//                            every value passes through it once on its way
//                            into a feature vector
//   probabilityLogit (p)     ln(p / (1 - p)), the score a model must reach
//                            for probability p

#include <bit>
#include <cstddef>
#include <cstdint>

namespace ktr {

struct TreeNode {
    std::int16_t feature;          // index into the features; -1 marks a leaf
    std::uint8_t reserved[6];      // zero
    double threshold;              // a float32 value widened; 0.0 in leaves
    std::int32_t lowChild;         // taken when the value is not above the threshold
    std::int32_t highChild;        // taken when the value is above it
    double leafValue;              // 0.0 in inner nodes
};

static_assert(std::endian::native == std::endian::little, "the model tables are little endian");
static_assert(sizeof(TreeNode) == 32);
static_assert(offsetof(TreeNode, feature) == 0);
static_assert(offsetof(TreeNode, reserved) == 2);
static_assert(offsetof(TreeNode, threshold) == 8);
static_assert(offsetof(TreeNode, lowChild) == 16);
static_assert(offsetof(TreeNode, highChild) == 20);
static_assert(offsetof(TreeNode, leafValue) == 24);

constexpr TreeNode treeLeaf(double value)
{
    return TreeNode{-1, {}, 0.0, 0, 0, value};
}

constexpr TreeNode treeSplit(std::int16_t feature, double threshold, std::int32_t lowChild, std::int32_t highChild)
{
    return TreeNode{feature, {}, threshold, lowChild, highChild, 0.0};
}

template <std::int32_t TreeCount, std::int32_t NodeCount>
struct TreeTable {
    std::int32_t roots[TreeCount];
    TreeNode nodes[NodeCount];
};

struct TreeEnsemble {
    const std::int32_t* roots;
    const TreeNode* nodes;
    std::int32_t treeCount;
    std::int32_t nodeCount;
    std::int32_t featureCount;
    double baseScore;

    static double predict(const TreeEnsemble& model, const float* features);
};

template <std::int32_t TreeCount, std::int32_t NodeCount>
constexpr TreeEnsemble makeTreeEnsemble(const TreeTable<TreeCount, NodeCount>& table, std::int32_t featureCount,
                                        double baseScore)
{
    return TreeEnsemble{table.roots, table.nodes, TreeCount, NodeCount, featureCount, baseScore};
}

float sanitizeFeature(double x);

double probabilityLogit(double p);

} // namespace ktr
