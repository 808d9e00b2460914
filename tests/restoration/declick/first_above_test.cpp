// firstAbove against a plain scan: every stretch of a small ring, with and
// without a wrap, shorter and longer than one vector step, at thresholds on
// and between floats, past the floats' range and NaN.

#include "restoration/declick/first_above.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace ktr {
namespace {

std::int64_t plainFirstAbove(const std::vector<float>& ring, std::int64_t mask, std::int64_t from, std::int64_t to,
                             double threshold)
{
    for (std::int64_t i = from; i < to; ++i)
        if (static_cast<double>(ring[static_cast<std::size_t>(i & mask)]) > threshold)
            return i;
    return to;
}

TEST(FirstAbove, FindsWhatAPlainScanFinds)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const float one = 1.0f;
    const float aboveOne = std::nextafter(one, 2.0f);
    // Sparse values above 1 among values at and just below it, a NaN and
    // the infinities.
    std::vector<float> ring(32, std::nextafter(one, 0.0f));
    ring[3] = one;
    ring[5] = aboveOne;
    ring[6] = std::numeric_limits<float>::quiet_NaN();
    ring[13] = 3.0f;
    ring[19] = std::numeric_limits<float>::infinity();
    ring[20] = -std::numeric_limits<float>::infinity();
    ring[30] = aboveOne;
    // Zeros, the smallest subnormal either side and the largest floats.
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float largest = std::numeric_limits<float>::max();
    for (const auto& [at, v] : {std::pair{8, 0.0f}, {9, -0.0f}, {10, tiny}, {11, -tiny}, {24, largest},
                                {25, -largest}})
        ring[at] = v;
    const std::int64_t mask = 31;
    // On a float, between two floats (only aboveOne and more exceed it),
    // just below a float, past every finite float, around zero closer than
    // any float, and none at all.
    const double thresholds[] = {1.0,
                                 1.0 + 0x1p-30,
                                 std::nextafter(1.0, 0.0),
                                 0.5,
                                 0.0,
                                 -0.0,
                                 1e-310,
                                 -1e-310,
                                 static_cast<double>(tiny) / 2,
                                 static_cast<double>(largest),
                                 1.5 * static_cast<double>(largest),
                                 -1.5 * static_cast<double>(largest),
                                 std::numeric_limits<double>::max(),
                                 -std::numeric_limits<double>::max(),
                                 -kInf,
                                 kInf,
                                 std::nan("")};
    for (const double threshold : thresholds)
        for (std::int64_t from = 0; from < 70; ++from)
            for (std::int64_t to = from - 2; to < from + 40; ++to)
                ASSERT_EQ(firstAbove(ring.data(), mask, from, to, threshold),
                          plainFirstAbove(ring, mask, from, to, threshold))
                    << "threshold " << threshold << " from " << from << " to " << to;
}

} // namespace
} // namespace ktr
