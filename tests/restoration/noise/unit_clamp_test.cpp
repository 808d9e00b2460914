// clampToUnit and clampBetween, and their SSE2 lane forms, give std::clamp's
// bits for every kind of value.

#include "restoration/noise/float_lanes.h"
#include "restoration/noise/unit_clamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace ktr {
namespace {

TEST(UnitClamp, GivesTheBitsOfStdClamp)
{
    // The values cover both infinities, both zeros, tiny magnitudes of either sign, points inside
    // and beyond the bounds, and NaN with either sign.
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {-inf, -2.5, -1e-300, -0.0, 0.0, 1e-300, 0.3, 1.0, 1.0 + 1e-16, 7.0, inf,
                             std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    // Bit patterns are compared because == holds between -0.0 and 0.0 and fails between a NaN and
    // itself.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (double x : values) {
        EXPECT_EQ(bits(clampToUnit(x)), bits(std::clamp(x, 0.0, 1.0))) << x;
        EXPECT_EQ(bits(clampBetween(x, 0.3, 1.0)), bits(std::clamp(x, 0.3, 1.0))) << x;
        // These bounds compare equal, so the sign of zero shows which operand came back:
        // std::clamp gives -0.0 for -2.5, 0.0 for 7.0, and x itself for either zero or a NaN.
        EXPECT_EQ(bits(clampBetween(x, -0.0, 0.0)), bits(std::clamp(x, -0.0, 0.0))) << x;
#if defined(__SSE2__)
        // Both lanes hold x.
        const auto lane = [](__m128d v) { return std::bit_cast<std::uint64_t>(_mm_cvtsd_f64(v)); };
        const __m128d v = _mm_set1_pd(x);
        EXPECT_EQ(lane(lanes::unitClamp(v)), bits(std::clamp(x, 0.0, 1.0))) << x;
        EXPECT_EQ(lane(lanes::clampBetween(v, _mm_set1_pd(0.3), _mm_set1_pd(1.0))),
                  bits(std::clamp(x, 0.3, 1.0)))
            << x;
        EXPECT_EQ(lane(lanes::clampBetween(v, _mm_set1_pd(-0.0), _mm_set1_pd(0.0))),
                  bits(std::clamp(x, -0.0, 0.0)))
            << x;
#endif
    }
}

} // namespace
} // namespace ktr
