// Placeholder table of the upper-band repair model (see tree_models.h): one
// split on the model rule bit (band value 22) lifts the score above the
// acceptance logit at every Protect, so the rules decide; every other tree
// is a zero leaf.

#include "restoration/declick/tree_models.h"
#include "restoration/declick/tree_table_validation.h"
#include "restoration/declick/tree_tables/placeholder_tree_table.h"

namespace ktr {

namespace {

constexpr std::int16_t kModelRuleBitValue = 22;
constexpr double kRuleLeaf = 3.0;

constexpr auto kBandRepairPlaceholderTable = placeholderTreeTable<kBandRepairTreeCount>(kModelRuleBitValue, kRuleLeaf);

static_assert(validateTreeTable(kBandRepairPlaceholderTable, kBandRepairFeatureCount, kBandRepairMaxDepth) ==
              TreeTableFault::none);

} // namespace

constinit const TreeEnsemble kBandRepairModel =
    makeTreeEnsemble(kBandRepairPlaceholderTable, kBandRepairFeatureCount, kBandRepairBaseScore);

} // namespace ktr
