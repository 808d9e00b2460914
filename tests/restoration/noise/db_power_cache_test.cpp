// DbPowerCache: every answer is 10^(dB / 10) to the bit, whether it was
// computed (bin by bin or in a row) or kept from the bin's last level.

#include "restoration/noise/db_power_cache.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

TEST(DbPowerCache, GivesThePowerOfEveryLevel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rows of levels over five bins, asked bin by bin: plateaus, repeats,
    // levels that a neighbour held in the row before, +0 beside -0, NaN.
    const std::vector<std::vector<float>> rows = {
        {-60.5f, -60.5f, -60.5f, -42.0f, -42.0f},
        {-60.5f, -61.0f, -61.0f, -61.0f, -42.0f},
        {-61.0f, -42.0f, -61.0f, 0.0f, -0.0f},
        {-42.0f, -42.0f, -0.0f, 0.0f, 0.0f},
        {nan, nan, -42.0f, nan, 3.25f},
        {3.25f, -42.0f, nan, -42.0f, -42.0f},
    };
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const auto check = [&](double got, float dB, std::size_t r, std::int32_t i) {
        const double expected = std::pow(10.0, dB / 10.0);
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << r << " " << i;
        else
            EXPECT_EQ(bits(got), bits(expected)) << r << " " << i;
    };
    // Bin by bin, and a row at a time (four bins in a block, one after).
    DbPowerCache byBin, byRow;
    byBin.resize(5);
    byRow.resize(5);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double* row = byRow.powers(rows[r].data(), 5);
        for (std::int32_t i = 0; i < 5; ++i) {
            const float dB = rows[r][static_cast<std::size_t>(i)];
            check(byBin.power(i, dB), dB, r, i);
            check(row[i], dB, r, i);
        }
    }
}

} // namespace
} // namespace ktr
