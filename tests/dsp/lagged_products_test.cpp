/*
 * Compares laggedProducts, for several spans and lag ranges, with a plain double loop that sums
 * y[i] * y[i + l] and squares[i + l] for each lag.
 */
#include "dsp/lagged_products.h"

#include "tests/dsp/test_signal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ktr {
namespace {

TEST(LaggedProducts, EveryLagIsThePlainSumWhateverTheGrouping)
{
    test::TestNoise noise(17);
    std::vector<double> y(400), squares(400);
    for (std::size_t i = 0; i < y.size(); ++i) {
        y[i] = noise.next();
        squares[i] = y[i] * y[i];
    }
    const struct {
        // Both lags are inclusive, so {114, 2, 38} covers 37 lags and reads up to y[113 + 38] =
        // y[151]; a new case must keep span - 1 + lastLag below 400. With span 0 each result must
        // be 0.0, not the -9.0 fill.
        std::int64_t span, firstLag, lastLag;
    } cases[] = {{114, 2, 38}, {5, 1, 1},  {30, 0, 7},  {30, 3, 14}, {60, 2, 21},
                 {1, 4, 40},   {0, 2, 10}, {40, 1, 29}, {20, 0, 15}, {50, 3, 50}};
    for (const auto& c : cases) {
        const std::int64_t lags = c.lastLag - c.firstLag + 1;
        std::vector<double> cross(static_cast<std::size_t>(lags) + 1, -9.0), lagged(cross);
        laggedProducts(y.data(), squares.data(), c.span, c.firstLag, c.lastLag, cross.data(), lagged.data());
        for (std::int64_t l = c.firstLag; l <= c.lastLag; ++l) {
            double expectedCross = 0.0;
            double expectedLagged = 0.0;
            for (std::int64_t i = 0; i < c.span; ++i) {
                expectedCross += y[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i + l)];
                expectedLagged += squares[static_cast<std::size_t>(i + l)];
            }
            const auto at = static_cast<std::size_t>(l - c.firstLag);
            // Exact equality, not a tolerance: floating-point addition depends on order, so
            // regrouping terms within one lag's sum can fail here.
            EXPECT_EQ(cross[at], expectedCross) << c.span << " " << c.firstLag << " " << l;
            EXPECT_EQ(lagged[at], expectedLagged) << c.span << " " << c.firstLag << " " << l;
        }
        EXPECT_EQ(cross.back(), -9.0);  // nothing written past the last lag
        EXPECT_EQ(lagged.back(), -9.0);
    }
}

} // namespace
} // namespace ktr
