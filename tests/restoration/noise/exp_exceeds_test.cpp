// expExceeds answers true only where the exponential certainly exceeds x,
// and does so for most pairs that are not close.

#include "restoration/noise/exp_exceeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

} // namespace
} // namespace ktr
