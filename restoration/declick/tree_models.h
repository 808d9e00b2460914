#pragma once
// The three DeClick models, constant tables in the program image shared by
// every channel and thread (never copied):
//
//   kClickEventModel      is a detected event a click worth repairing:
//                         120 trees, depth <= 4, over the 34-value event vector
//   kBandRepairModel      does the trial repair replace an upper crossover
//                         band: 300 trees, depth <= 5, 44-value band vector
//   kLowBandRepairModel   the same for the three lowest bands with Extra
//                         Precision: 300 trees, depth <= 5, 44-value band vector
//
// Scores are logits: the base score plus one leaf per tree.
//
// The tables in tree_tables/ are placeholders until the trained ones are
// generated (kTreeModelsArePlaceholders). They keep the trained models'
// tree counts, depth limits, vectors and base scores, and decide as the
// rule path does: the band model splits once on the model rule bit (band
// value 22; leaves 0 and +3), so a band is replaced exactly when the rule
// replaces it; the event model rejects events carrying 0x8000 (event value
// 28), which the rule path drops; every other tree is a zero leaf.

#include "restoration/declick/tree_ensemble.h"

#include <cstdint>

namespace ktr {

inline constexpr bool kTreeModelsArePlaceholders = true;

inline constexpr std::int32_t kClickEventTreeCount = 120;
inline constexpr std::int32_t kClickEventFeatureCount = 34;
inline constexpr std::int32_t kClickEventMaxDepth = 4;
inline constexpr double kClickEventBaseScore = -2.101642208822644;

inline constexpr std::int32_t kBandRepairTreeCount = 300;
inline constexpr std::int32_t kBandRepairFeatureCount = 44;
inline constexpr std::int32_t kBandRepairMaxDepth = 5;
inline constexpr double kBandRepairBaseScore = -2.4494642429276094;
inline constexpr double kLowBandRepairBaseScore = -4.957222869088505;

extern const TreeEnsemble kClickEventModel;
extern const TreeEnsemble kBandRepairModel;
extern const TreeEnsemble kLowBandRepairModel;

} // namespace ktr
