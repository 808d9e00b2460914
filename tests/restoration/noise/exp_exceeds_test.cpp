// expExceeds answers true only where the exponential certainly exceeds x,
// and does so for most pairs that are not close.

#include "restoration/noise/exp_exceeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ktr {
namespace {

TEST(ExpExceeds, TrueOnlyWhereTheExponentialIsAbove)
{
    std::int32_t confirmed = 0, total = 0;
    for (double y = -760.0; y <= 760.0; y += 0.37) {
        for (double x : {0.0, 1e-320, 1e-300, 1e-20, 0.001, 0.0183, 0.5, 1.0, 1.9999999, 2.0, 3.7, 1e6, 1e300}) {
            ++total;
            if (!expExceeds(y, x))
                continue;
            ++confirmed;
            EXPECT_GT(std::exp(y), x) << y << " " << x;
            // What the noise estimate relies on: the logistic is then at or
            // below 1 / (1 + x).
            EXPECT_LE(1.0 / (1.0 + std::exp(y)), 1.0 / (1.0 + x)) << y << " " << x;
        }
    }
    // Most pairs are decided: only those within a factor of 2 or so are not.
    EXPECT_GT(confirmed, total / 3);
}

TEST(ExpExceeds, UndecidedCases)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double y, x;
        bool expected;
    };
    const Case cases[] = {
        {0.0, 0.5, false},    {0.01, 0.5, true},   {0.69, 1.0, false},  {0.7, 1.0, true},
        {-3.0, 0.02, true},   {-3.0, 0.05, false}, {nan, 0.0, false},   {1.0, nan, false},
        {1000.0, inf, false}, {1.0, -0.5, false},  {1.0, -0.0, false},  {-800.0, 0.0, false},
        {-700.0, 0.0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expExceeds(c.y, c.x), c.expected) << c.y << " " << c.x;
}

TEST(ExpExceeds, WordOfBitsAsThePairs)
{
    // Pairs near the edge of each answer, both signs of zero, the extremes
    // of the exponent field, infinities and NaN on either side.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double ys[] = {0.0, 0.01, 0.69, 0.7, -3.0, 1000.0, -700.0, -800.0, -0.0, inf, -inf, nan, 709.9};
    const double xs[] = {0.5, 1.0, 0.02, 0.05, 0.0,  -0.0, -0.5, 1e-320, std::numeric_limits<double>::max(),
                         inf, -inf, nan, -nan, 1.99, 2.0, 1e300};
    std::vector<double> y, x;
    for (double a : ys)
        for (double b : xs) {
            y.push_back(a);
            x.push_back(b);
        }
    for (std::int32_t count : {0, 1, 3, 4, 7, 8, 9, 63, 64}) {
        for (std::size_t first = 0; first + static_cast<std::size_t>(count) <= y.size(); first += 29) {
            std::uint64_t expected = 0;
            for (std::int32_t k = 0; k < count; ++k)
                expected |= static_cast<std::uint64_t>(!expExceeds(y[first + k], x[first + k])) << k;
            EXPECT_EQ(expUndecidedBits(y.data() + first, x.data() + first, count), expected)
                << count << " from " << first;
        }
    }
}

} // namespace
} // namespace ktr
