#pragma once
// Compile-time validation of a tree table, so that a malformed table fails
// the build instead of sending a prediction round in circles on the worker
// thread (predict follows child indices unchecked).
//
//   constexpr TreeTableFault f = validateTreeTable (roots, treeCount, nodes,
//                                                   nodeCount, featureCount,
//                                                   maxDepth);
//   static_assert (f == TreeTableFault::none);
//
// The rules: the first root is node 0 and every further root starts where
// the previous tree ends, the last tree ending at nodeCount; each tree is in
// pre-order (a split's low child is the next node, its high child the node
// after the low subtree, both inside the tree, never behind it); leaves are
// exactly (-1, 0.0, 0, 0) with a finite value; a split has a feature below
// featureCount, a finite threshold that is a float32 value, and leaf value
// 0.0; reserved bytes are zero; no path has more than maxDepth splits.

#include "restoration/declick/tree_ensemble.h"

#include <cstdint>
#include <limits>

namespace ktr {

enum class TreeTableFault {
    none,
    firstRootNotZero,
    rootsNotConsecutive,
    childOutOfRange,
    backReference,
    notPreOrder,
    featureOutOfRange,
    badLeaf,
    reservedNotZero,
    thresholdNotFloat32,
    valueNotFinite,
    tooDeep,
};

namespace tree_table_detail {

constexpr bool isFinite(double x)
{
    return x >= -std::numeric_limits<double>::max() && x <= std::numeric_limits<double>::max();
}

constexpr bool isFloat32(double x)
{
    if (!(x >= -static_cast<double>(std::numeric_limits<float>::max()) &&
          x <= static_cast<double>(std::numeric_limits<float>::max())))
        return false;
    return static_cast<double>(static_cast<float>(x)) == x;
}

struct Walk {
    const TreeNode* nodes;
    std::int32_t featureCount;
    std::int32_t maxDepth;
    TreeTableFault fault = TreeTableFault::none;

    // Checks the subtree at node i of a tree ending at end, with `depth`
    // splits above it; returns the index after the subtree (or -1).
    constexpr std::int32_t subtree(std::int32_t i, std::int32_t end, std::int32_t depth)
    {
        const TreeNode& node = nodes[i];
        for (const std::uint8_t byte : node.reserved)
            if (byte != 0)
                return fail(TreeTableFault::reservedNotZero);
        if (node.feature < 0) {
            if (node.feature != -1 || node.threshold != 0.0 || node.lowChild != 0 || node.highChild != 0)
                return fail(TreeTableFault::badLeaf);
            if (!isFinite(node.leafValue))
                return fail(TreeTableFault::valueNotFinite);
            return i + 1;
        }
        if (depth + 1 > maxDepth)
            return fail(TreeTableFault::tooDeep);
        if (node.feature >= featureCount)
            return fail(TreeTableFault::featureOutOfRange);
        if (!isFinite(node.threshold) || !isFinite(node.leafValue))
            return fail(TreeTableFault::valueNotFinite);
        if (!isFloat32(node.threshold))
            return fail(TreeTableFault::thresholdNotFloat32);
        if (node.leafValue != 0.0)
            return fail(TreeTableFault::badLeaf);
        if (node.lowChild <= i || node.highChild <= i)
            return fail(TreeTableFault::backReference);
        if (node.lowChild >= end || node.highChild >= end)
            return fail(TreeTableFault::childOutOfRange);
        if (node.lowChild != i + 1)
            return fail(TreeTableFault::notPreOrder);
        const std::int32_t lowEnd = subtree(node.lowChild, end, depth + 1);
        if (lowEnd < 0)
            return -1;
        if (node.highChild != lowEnd)
            return fail(TreeTableFault::notPreOrder);
        return subtree(node.highChild, end, depth + 1);
    }

    constexpr std::int32_t fail(TreeTableFault f)
    {
        fault = f;
        return -1;
    }
};

} // namespace tree_table_detail

constexpr TreeTableFault validateTreeTable(const std::int32_t* roots, std::int32_t treeCount, const TreeNode* nodes,
                                           std::int32_t nodeCount, std::int32_t featureCount, std::int32_t maxDepth)
{
    if (treeCount <= 0 || nodeCount <= 0 || roots[0] != 0)
        return TreeTableFault::firstRootNotZero;
    tree_table_detail::Walk walk{nodes, featureCount, maxDepth};
    for (std::int32_t t = 0; t < treeCount; ++t) {
        const std::int32_t end = t + 1 < treeCount ? roots[t + 1] : nodeCount;
        if (end <= roots[t] || end > nodeCount)
            return TreeTableFault::rootsNotConsecutive;
        const std::int32_t after = walk.subtree(roots[t], end, 0);
        if (after < 0)
            return walk.fault;
        if (after != end)
            return TreeTableFault::rootsNotConsecutive;
    }
    return TreeTableFault::none;
}

template <std::int32_t TreeCount, std::int32_t NodeCount>
constexpr TreeTableFault validateTreeTable(const TreeTable<TreeCount, NodeCount>& table, std::int32_t featureCount,
                                           std::int32_t maxDepth)
{
    return validateTreeTable(table.roots, TreeCount, table.nodes, NodeCount, featureCount, maxDepth);
}

} // namespace ktr
