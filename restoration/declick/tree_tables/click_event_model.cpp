// Placeholder table of the click-event model (see tree_models.h): events
// carrying kind bit 0x8000 (event value 28) are rejected, as on the rule
// path; every other tree is a zero leaf.

#include "restoration/declick/tree_models.h"
#include "restoration/declick/tree_table_validation.h"
#include "restoration/declick/tree_tables/placeholder_tree_table.h"

namespace ktr {

namespace {

constexpr std::int16_t kEventModelKindBitValue = 28;
// Far enough below the acceptance logit of 0.05 (-2.944) from the base.
constexpr double kRejectLeaf = -3.0;

constexpr auto kClickEventPlaceholderTable =
    placeholderTreeTable<kClickEventTreeCount>(kEventModelKindBitValue, kRejectLeaf);

static_assert(validateTreeTable(kClickEventPlaceholderTable, kClickEventFeatureCount, kClickEventMaxDepth) ==
              TreeTableFault::none);

} // namespace

constinit const TreeEnsemble kClickEventModel =
    makeTreeEnsemble(kClickEventPlaceholderTable, kClickEventFeatureCount, kClickEventBaseScore);

} // namespace ktr
