#pragma once
// ClickRegion: a span [start, end) of sample positions found by the click
// detector, with a low-frequency flag, a set of kind bits telling what
// found it and what the classification learnt about it, and how many merged
// regions the loud fold joined into it.

#include <cstdint>

namespace ktr {

struct ClickRegion {
    std::int64_t start = 0;
    std::int64_t end = 0;  // exclusive
    std::uint8_t lowFrequency = 0;
    std::int32_t kind = 0;
    std::int32_t foldedRegions = 1;
};

// Kind bits. Detection band b sets 1 << b; level band k of a level run sets
// 1 << (5 + k).
constexpr std::int32_t kKindLevelRun = 0x10;
constexpr std::int32_t kKindLevelBandShift = 5;
constexpr std::int32_t kKindPeriodic = 0x100;
constexpr std::int32_t kOnsetMark = 0x200;
constexpr std::int32_t kKindNearThreshold = 0x800;
constexpr std::int32_t kKindQuiet = 0x1000;
constexpr std::int32_t kKindShortEvent = 0x4000;
constexpr std::int32_t kKindEventModel = 0x8000;

} // namespace ktr
