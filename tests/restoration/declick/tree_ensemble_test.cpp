#include "restoration/declick/declicker.h"
#include "restoration/declick/tree_ensemble.h"
#include "restoration/declick/tree_models.h"
#include "restoration/declick/tree_table_validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace ktr {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Tree 0 splits on feature 0 at 0.5, then on feature 1 at -2 in its high
// subtree; tree 1 is a single leaf.
constexpr TreeTable<2, 6> kFixture{
    {0, 5},
    {treeSplit(0, 0.5, 1, 2), treeLeaf(-1.0), treeSplit(1, -2.0, 3, 4), treeLeaf(10.0), treeLeaf(20.0),
     treeLeaf(0.25)}};
static_assert(validateTreeTable(kFixture, 2, 2) == TreeTableFault::none);
// The same checks run while compiling, as they do on the model tables.
constexpr TreeTable<1, 3> kBackReference{{0}, {treeSplit(0, 0.5, 1, 2), treeSplit(0, 0.5, 0, 2), treeLeaf(1.0)}};
static_assert(validateTreeTable(kBackReference, 1, 5) == TreeTableFault::backReference);
static_assert(validateTreeTable(kFixture, 2, 1) == TreeTableFault::tooDeep);
static_assert(validateTreeTable(kFixture, 1, 2) == TreeTableFault::featureOutOfRange);

TEST(TreeEnsemble, TiesAndNaNGoLow)
{
    const TreeEnsemble model = makeTreeEnsemble(kFixture, 2, 0.0);
    struct Case {
        float f0;
        float f1;
        double expected; // base 0 + tree 0 + single leaf 0.25
    };
    const Case cases[] = {
        {0.0f, 0.0f, -0.75},       // below the threshold
        {0.5f, 9.0f, -0.75},       // equal: low
        {kNaN, 9.0f, -0.75},       // NaN: low
        {0.6f, -2.0f, 10.25},      // above, then equal
        {0.6f, kNaN, 10.25},       // above, then NaN
        {0.6f, -1.5f, 20.25},      // above twice
    };
    for (const Case& c : cases) {
        const float features[2] = {c.f0, c.f1};
        EXPECT_EQ(TreeEnsemble::predict(model, features), c.expected) << c.f0 << " " << c.f1;
    }
}

// Trees are walked eight at a time, the rest one by one; their leaves must
// still be added in root order, which the large leaves make visible in the
// rounding.
TEST(TreeEnsemble, SingleLeafTreesAndSummingOrder)
{
    constexpr TreeTable<11, 17> table{
        {0, 1, 4, 5, 10, 11, 12, 13, 14, 15, 16},
        {treeLeaf(1e16),                                                             // tree 0
         treeSplit(0, 0.5, 2, 3), treeLeaf(-1e16), treeLeaf(7.0),                   // tree 1
         treeLeaf(1.0),                                                              // tree 2
         treeSplit(1, 0.5, 6, 9), treeSplit(0, 0.5, 7, 8), treeLeaf(0.5), treeLeaf(9.0), treeLeaf(3.0), // tree 3
         treeLeaf(1e16), treeLeaf(-1e16), treeLeaf(3.0), treeLeaf(1e16),             // trees 4 .. 7
         treeLeaf(0.25), treeLeaf(-1e16), treeLeaf(5.0)}};                           // trees 8 .. 10
    static_assert(validateTreeTable(table, 2, 2) == TreeTableFault::none);
    const TreeEnsemble model = makeTreeEnsemble(table, 2, 1.0);
    const float features[2] = {0.0f, 0.0f};
    double inOrder = 1.0;
    for (const double leaf : {1e16, -1e16, 1.0, 0.5, 1e16, -1e16, 3.0, 1e16, 0.25, -1e16, 5.0})
        inOrder = inOrder + leaf;
    ASSERT_NE(inOrder, 10.75); // the exact sum: the order shows
    EXPECT_EQ(TreeEnsemble::predict(model, features), inOrder);
}

TEST(TreeTableValidation, RejectsMalformedTables)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> roots;
        std::vector<TreeNode> nodes;
        std::int32_t maxDepth;
        TreeTableFault expected;
    };
    TreeNode reservedSet = treeLeaf(0.0);
    reservedSet.reserved[3] = 1;
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"valid", {0, 3}, {treeSplit(1, 0.5, 1, 2), treeLeaf(1), treeLeaf(2), treeLeaf(3)}, 5, TreeTableFault::none},
        {"first root not 0", {1}, {treeLeaf(1), treeLeaf(2)}, 5, TreeTableFault::firstRootNotZero},
        {"child out of range", {0, 3}, {treeSplit(1, 0.5, 1, 3), treeLeaf(1), treeLeaf(2), treeLeaf(3)}, 5,
         TreeTableFault::childOutOfRange},
        {"back reference", {0}, {treeSplit(1, 0.5, 1, 2), treeSplit(1, 0.5, 0, 2), treeLeaf(2)}, 5,
         TreeTableFault::backReference},
        {"high child inside the low subtree", {0},
         {treeSplit(1, 0.5, 1, 2), treeSplit(1, 0.5, 2, 3), treeLeaf(1), treeLeaf(2), treeLeaf(3)}, 5,
         TreeTableFault::notPreOrder},
        {"tree running into the next", {0, 2}, {treeSplit(1, 0.5, 1, 2), treeLeaf(1), treeLeaf(2), treeLeaf(3)}, 5,
         TreeTableFault::childOutOfRange},
        {"gap between trees", {0, 2}, {treeLeaf(1), treeLeaf(2), treeLeaf(3)}, 5,
         TreeTableFault::rootsNotConsecutive},
        {"feature not below the count", {0}, {treeSplit(3, 0.5, 1, 2), treeLeaf(1), treeLeaf(2)}, 5,
         TreeTableFault::featureOutOfRange},
        {"threshold not a float32", {0}, {treeSplit(1, 0.1, 1, 2), treeLeaf(1), treeLeaf(2)}, 5,
         TreeTableFault::thresholdNotFloat32},
        {"infinite threshold", {0}, {treeSplit(1, inf, 1, 2), treeLeaf(1), treeLeaf(2)}, 5,
         TreeTableFault::valueNotFinite},
        {"infinite leaf", {0}, {treeLeaf(inf)}, 5, TreeTableFault::valueNotFinite},
        {"leaf with children", {0}, {TreeNode{-1, {}, 0.0, 1, 0, 1.0}, treeLeaf(1)}, 5, TreeTableFault::badLeaf},
        {"leaf with a threshold", {0}, {TreeNode{-1, {}, 0.5, 0, 0, 1.0}}, 5, TreeTableFault::badLeaf},
        {"feature below -1", {0}, {TreeNode{-2, {}, 0.0, 0, 0, 1.0}}, 5, TreeTableFault::badLeaf},
        {"split with a value", {0}, {TreeNode{1, {}, 0.5, 1, 2, 1.0}, treeLeaf(1), treeLeaf(2)}, 5,
         TreeTableFault::badLeaf},
        {"reserved bytes set", {0}, {reservedSet}, 5, TreeTableFault::reservedNotZero},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validateTreeTable(c.roots.data(), static_cast<std::int32_t>(c.roots.size()), c.nodes.data(),
                                    static_cast<std::int32_t>(c.nodes.size()), 2, c.maxDepth),
                  c.expected)
            << c.name;
    }
}

// A chain of `depth` splits in pre-order: splits 0 .. depth - 1 each lead low
// to the next, the deepest low leaf follows, then the high leaves from the
// deepest split back to the root (the high child of split d is 2 depth - d).
std::vector<TreeNode> chain(std::int32_t depth)
{
    std::vector<TreeNode> nodes;
    for (std::int32_t d = 0; d < depth; ++d) nodes.push_back(treeSplit(0, 0.5, d + 1, 2 * depth - d));
    for (std::int32_t d = 0; d <= depth; ++d) nodes.push_back(treeLeaf(1.0));
    return nodes;
}

TEST(TreeTableValidation, DepthLimit)
{
    for (const std::int32_t depth : {5, 6}) {
        const std::vector<TreeNode> nodes = chain(depth);
        const std::int32_t root = 0;
        EXPECT_EQ(validateTreeTable(&root, 1, nodes.data(), static_cast<std::int32_t>(nodes.size()), 1, 5),
                  depth <= 5 ? TreeTableFault::none : TreeTableFault::tooDeep)
            << depth;
    }
}

TEST(TreeEnsemble, SanitizeFeature)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        float expected;
    };
    const Case cases[] = {{std::nan(""), 0.0f}, {inf, 1e6f}, {-inf, -1e6f}, {3e6, 1e6f}, {-2.5e6, -1e6f},
                          {0.1, 0.1f},          {-7.25, -7.25f}};
    for (const Case& c : cases) EXPECT_EQ(sanitizeFeature(c.x), c.expected) << c.x;
}

// The thresholds the callers compare with, at Protect 0, 5 and 10.
TEST(TreeEnsemble, AcceptanceLogits)
{
    struct Case {
        double protect;
        double band;
        double low;
    };
    const Case cases[] = {{0.0, -1.9924301646902063, -0.4054651081081643},
                          {5.0, -1.2656663733312759, 0.0},
                          {10.0, -0.7537718023763801, 0.4054651081081642}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(probabilityLogit(std::clamp(0.22 + 0.02 * (c.protect - 5.0), 0.05, 0.9)), c.band);
        EXPECT_DOUBLE_EQ(probabilityLogit(std::clamp(0.5 + 0.02 * (c.protect - 5.0), 0.05, 0.95)), c.low);
    }
    EXPECT_DOUBLE_EQ(probabilityLogit(0.05), -2.9444389791664403);
}

TEST(TreeModels, ShapesOfTheThreeModels)
{
    struct Case {
        const TreeEnsemble& model;
        std::int32_t trees;
        std::int32_t features;
        double base;
    };
    const Case cases[] = {{kClickEventModel, 120, 34, -2.101642208822644},
                          {kBandRepairModel, 300, 44, -2.4494642429276094},
                          {kLowBandRepairModel, 300, 44, -4.957222869088505}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.model.treeCount, c.trees);
        EXPECT_EQ(c.model.featureCount, c.features);
        EXPECT_EQ(c.model.baseScore, c.base);
        EXPECT_EQ(validateTreeTable(c.model.roots, c.model.treeCount, c.model.nodes, c.model.nodeCount,
                                    c.model.featureCount, c.trees == 120 ? 4 : 5),
                  TreeTableFault::none);
    }
}

// The trained tables against the trainer's own margins on held-out vectors:
// xgboost adds its leaves in float32, the tables in double, so the two agree
// within the rounding of 120 or 300 float32 additions; a threshold exported
// on the wrong side of a value would cost a whole leaf.
TEST(TreeModels, TrainedTablesReproduceTheTrainerMargins)
{
    ASSERT_FALSE(kTreeModelsArePlaceholders);
    struct Case {
        const char* file;
        const TreeEnsemble& model;
    };
    const Case cases[] = {{"event_margins.bin", kClickEventModel},
                          {"band_margins.bin", kBandRepairModel},
                          {"low_margins.bin", kLowBandRepairModel}};
    for (const Case& c : cases) {
        const std::string path = std::string(KTR_MODEL_FIXTURE_DIR) + "/" + c.file;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        std::int32_t rows = 0;
        std::int32_t features = 0;
        in.read(reinterpret_cast<char*>(&rows), 4);
        in.read(reinterpret_cast<char*>(&features), 4);
        ASSERT_EQ(features, c.model.featureCount) << c.file;
        ASSERT_GT(rows, 100) << c.file;
        std::vector<float> v(static_cast<std::size_t>(features));
        double worst = 0.0;
        for (std::int32_t r = 0; r < rows; ++r) {
            double margin = 0.0;
            in.read(reinterpret_cast<char*>(v.data()), 4 * features);
            in.read(reinterpret_cast<char*>(&margin), 8);
            ASSERT_TRUE(in) << c.file << " row " << r;
            worst = std::max(worst, std::abs(TreeEnsemble::predict(c.model, v.data()) - margin));
        }
        EXPECT_LT(worst, 1e-4) << c.file;
    }
}

// The dump hook of the training tool exists only in its own build of the
// stage: the product's DeClicker has no such member.
template <typename T>
concept HasDumpHook = requires(T& t) { t.dumpHook; };
static_assert(!HasDumpHook<DeClicker>);

} // namespace
} // namespace ktr
