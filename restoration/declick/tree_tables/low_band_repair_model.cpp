// Placeholder table of the low-band repair model (see tree_models.h): zero
// leaves only, so with Extra Precision the lowest bands keep the rule
// decision (the model may only add bands to it).

#include "restoration/declick/tree_models.h"
#include "restoration/declick/tree_table_validation.h"
#include "restoration/declick/tree_tables/placeholder_tree_table.h"

namespace ktr {

namespace {

constexpr auto kLowBandRepairPlaceholderTable = zeroTreeTable<kBandRepairTreeCount>();

static_assert(validateTreeTable(kLowBandRepairPlaceholderTable, kBandRepairFeatureCount, kBandRepairMaxDepth) ==
              TreeTableFault::none);

} // namespace

constinit const TreeEnsemble kLowBandRepairModel =
    makeTreeEnsemble(kLowBandRepairPlaceholderTable, kBandRepairFeatureCount, kLowBandRepairBaseScore);

} // namespace ktr
