// The root-mean-square passes against their one-value definitions, bit for
// bit, for every length of run up to a few register widths and values that
// take every branch of the max (NaN, signed zeros, negative sums).

#include "restoration/declick/window_rms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

// Each output is checked against a scalar formula written out in the loop, so a difference in
// rounding, clamping or NaN handling between a whole run and a single value fails.
TEST(WindowRms, EveryRunLengthGivesTheOneValueBits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double special[] = {0.0, -0.0, -3.0, nan, inf, 4e-320, 1e300, 2.5};
    std::vector<double> sums(40), errors(40);
    // The strides 3 and 5 place all eight special values in both inputs and make them meet at i =
    // 0, 15 and 30; at 30 a sum of -3.0 is paired with an error of -0.0.
    for (std::size_t i = 0; i < sums.size(); ++i) {
        sums[i] = i % 3 == 0 ? special[(i / 3) % 8] : 0.37 * static_cast<double>(i * i) + 1e-3;
        errors[i] = i % 5 == 0 ? special[(i / 5 + 3) % 8] : std::sin(0.7 * static_cast<double>(i));
    }
    const double length = 33.0;
    const double offset = 1e-12;
    for (std::int32_t count = 0; count <= 40; ++count) {
        // One element more than the longest run, so that index count still exists when count is
        // 40.
        std::vector<double> ofSums(41, -7.0), ofMeans(41, -7.0);
        std::vector<float> normalized(41, -7.0f);
        rmsOfSums(sums.data(), count, length, offset, ofSums.data());
        rmsOfMeans(sums.data(), count, length, offset, ofMeans.data());
        normalizeBySums(errors.data(), sums.data(), count, length, offset, normalized.data());
        for (std::int32_t i = 0; i < count; ++i) {
            const double s = sums[static_cast<std::size_t>(i)];
            // The argument order matters: std::max(s, 0.0) returns s when s is NaN, while the
            // swapped order would return 0.0. A sum of -3.0 clamps to 0 and leaves just the
            // offset, 1e-12.
            const double bySum = std::sqrt(std::max(s, 0.0) / length) + offset;
            const double byMean = std::sqrt(std::max(s / length, 0.0)) + offset;
            // The quotient is formed in double and narrowed once.
            const float ratio = static_cast<float>(errors[static_cast<std::size_t>(i)] / bySum);
            const auto at = static_cast<std::size_t>(i);
            // Compared as bits because NaN never equals itself and -0.0 == 0.0 would hide a lost
            // sign.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ofSums[at]), std::bit_cast<std::uint64_t>(bySum))
                << count << " " << i;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ofMeans[at]), std::bit_cast<std::uint64_t>(byMean))
                << count << " " << i;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(normalized[at]), std::bit_cast<std::uint32_t>(ratio))
                << count << " " << i;
        }
        // Nothing written past the run.
        EXPECT_EQ(ofSums[static_cast<std::size_t>(count)], -7.0);
        EXPECT_EQ(ofMeans[static_cast<std::size_t>(count)], -7.0);
        EXPECT_EQ(normalized[static_cast<std::size_t>(count)], -7.0f);
    }
}

} // namespace
} // namespace ktr
