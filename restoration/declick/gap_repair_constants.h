#pragma once
// Constants and a small helper shared by the gap-repair steps.

#include <cstddef>
#include <cstdint>

namespace ktr::gap_repair {

// Lag 0 of every autocorrelation is raised a little so that a context of
// near-pure tones still gives a well-conditioned model.
inline constexpr double kLagZeroLift = 1.00001;

// The median of a chi-square variable of one degree of freedom is
// 1 / 2.198285337436799 of its mean: robust levels are upper medians of
// squared values times this.
inline constexpr double kMedianToMeanSquare = 2.198285337436799;

// Fewer squared values than this give no robust level.
inline constexpr std::size_t kMinRobustValues = 16;

inline std::size_t at(std::int64_t i)
{
    return static_cast<std::size_t>(i);
}

} // namespace ktr::gap_repair
