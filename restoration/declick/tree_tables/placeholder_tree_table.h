#pragma once
// Placeholder tree tables: T trees, of which the first may split once on a
// 0/1 feature (threshold 0.5) into a 0 leaf and a given leaf, and all others
// are single zero leaves. They stand in for trained tables until those are
// generated.

#include "restoration/declick/tree_ensemble.h"

#include <cstdint>

namespace ktr {

template <std::int32_t TreeCount>
constexpr TreeTable<TreeCount, TreeCount + 2> placeholderTreeTable(std::int16_t feature, double highLeaf)
{
    TreeTable<TreeCount, TreeCount + 2> table{};
    table.roots[0] = 0;
    table.nodes[0] = treeSplit(feature, 0.5, 1, 2);
    table.nodes[1] = treeLeaf(0.0);
    table.nodes[2] = treeLeaf(highLeaf);
    for (std::int32_t t = 1; t < TreeCount; ++t) {
        table.roots[t] = t + 2;
        table.nodes[t + 2] = treeLeaf(0.0);
    }
    return table;
}

template <std::int32_t TreeCount>
constexpr TreeTable<TreeCount, TreeCount> zeroTreeTable()
{
    TreeTable<TreeCount, TreeCount> table{};
    for (std::int32_t t = 0; t < TreeCount; ++t) {
        table.roots[t] = t;
        table.nodes[t] = treeLeaf(0.0);
    }
    return table;
}

} // namespace ktr
