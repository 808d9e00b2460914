// The row sums give the bits of summing one row at a time into a row of
// zeros, for every bin (in blocks of lanes, in pairs or left over), for no
// row, one or several, and for zeros of both signs, infinities and NaN.

#include "restoration/noise/row_sums.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

// An odd count, so blocks of two, four or eight lanes all leave bins over.
constexpr std::int32_t kBins = 37;
constexpr std::int32_t kRows = 6;

// The same rows as float and as double; the double form differs in one bin per row, so both
// element types of the weighted mean are tested.
struct Rows {
    std::vector<std::vector<float>> single;
    std::vector<std::vector<double>> wide;
};

Rows makeRows()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1e-40f, 3e38f};
    Rows r;
    std::uint64_t state = 11;
    for (std::int32_t k = 0; k < kRows; ++k) {
        std::vector<float> row;
        for (std::int32_t i = 0; i < kBins; ++i) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // The shifted state is made signed before the subtraction, which would otherwise wrap
            // around. Values run from -10 to 10 in steps of 0.001, the same on each run.
            row.push_back(static_cast<float>(static_cast<std::int64_t>(state >> 33) % 20001 - 10000) * 1e-3f);
        }
        // A special value in a different bin of every row: lanes and tail both meet them.
        row[static_cast<std::size_t>((7 * k + 3) % kBins)] = special[k % 7];
        // A second special value, three places further on in the list, goes into bins 36 down to
        // 31. Six rows with one value each would miss the seventh, 3e38f; this way it lands in row
        // 3.
        row[static_cast<std::size_t>(kBins - 1 - k)] = special[(k + 3) % 7];
        r.wide.emplace_back(row.begin(), row.end());
        // A logarithm that no float holds exactly, so narrowing the double rows to float would
        // change the bits.
        r.wide.back()[static_cast<std::size_t>(k)] = std::log(static_cast<double>(k) + 0.5);
        r.single.push_back(std::move(row));
    }
    return r;
}

// Tells +0.0 from -0.0, which == treats as equal, and maps NaNs to one pattern, since their sign
// and payload are not part of the promise.
std::uint64_t bits(double v)
{
    return std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t>(v);
}

template <typename Value>
std::vector<const Value*> pointers(const std::vector<std::vector<Value>>& rows)
{
    std::vector<const Value*> p;
    for (const auto& row : rows)
        p.push_back(row.data());
    return p;
}

TEST(RowSums, GiveTheBitsOfOneRowAtATime)
{
    const Rows rows = makeRows();
    const std::vector<const float*> single = pointers(rows.single);
    const std::vector<const double*> wide = pointers(rows.wide);
    const double weights[kRows] = {0.5, 1.5, 2.5, 3.0, 2.0, 1.0};
    const double divisor = 10.5;
    for (std::int32_t count : {0, 1, 2, 5, kRows}) {
        for (std::int32_t end : {0, 1, 2, 3, 7, 8, 9, 10, 16, 17, 25, kBins}) {
            // The -7.0 shows two things: bins below end are overwritten, not added to, even for a
            // count of 0, and bins from end on stay untouched.
            std::vector<double> sum(kBins, -7.0), mean(kBins, -7.0), wideMean(kBins, -7.0), change(kBins, -7.0);
            rowSums(single.data(), count, end, sum.data());
            weightedRowMeans(single.data(), weights, count, divisor, end, mean.data());
            weightedRowMeans(wide.data(), weights, count, divisor, end, wideMean.data());
            rowChangeSums(single.data(), count, end, change.data());
            for (std::int32_t i = 0; i < kBins; ++i) {
                const auto at = static_cast<std::size_t>(i);
                if (i >= end) {
                    EXPECT_EQ(sum[at], -7.0);
                    EXPECT_EQ(mean[at], -7.0);
                    EXPECT_EQ(change[at], -7.0);
                    continue;
                }
                // Starting from +0.0 matters: 0.0 + -0.0 is +0.0, whereas a sum begun with the row
                // itself would keep -0.0.
                double s = 0.0, m = 0.0, w = 0.0, c = 0.0;
                for (std::int32_t k = 0; k < count; ++k) {
                    const auto row = static_cast<std::size_t>(k);
                    s += rows.single[row][at];
                    m += weights[k] * rows.single[row][at];
                    w += weights[k] * rows.wide[row][at];
                    // Changes need a row before them, so a count of 0 or 1 gives 0. The cast makes
                    // the subtraction run in double.
                    if (k > 0)
                        c += std::abs(static_cast<double>(rows.single[row][at]) - rows.single[row - 1][at]);
                }
                EXPECT_EQ(bits(sum[at]), bits(s)) << count << " " << end << " " << i;
                EXPECT_EQ(bits(mean[at]), bits(m / divisor)) << count << " " << end << " " << i;
                EXPECT_EQ(bits(wideMean[at]), bits(w / divisor)) << count << " " << end << " " << i;
                EXPECT_EQ(bits(change[at]), bits(c)) << count << " " << end << " " << i;
            }
        }
    }
}

} // namespace
} // namespace ktr
