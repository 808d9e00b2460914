#include "dsp/levinson_durbin.h"

#include "tests/dsp/dense_solve.h"
#include "tests/dsp/test_signal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

using ::testing::ElementsAre;

// Biased autocorrelation r[0..p] of a signal.
std::vector<double> autocorrelation(const std::vector<double>& x, std::int32_t p)
{
    std::vector<double> r(static_cast<std::size_t>(p) + 1, 0.0);
    for (std::int32_t lag = 0; lag <= p; ++lag)
        for (std::size_t i = static_cast<std::size_t>(lag); i < x.size(); ++i)
            r[static_cast<std::size_t>(lag)] += x[i] * x[i - static_cast<std::size_t>(lag)];
    return r;
}

// A resonant second-order autoregressive signal with a little noise.
std::vector<double> arSignal(std::size_t length)
{
    test::TestNoise noise(3);
    std::vector<double> x(length, 0.0);
    for (std::size_t i = 2; i < length; ++i)
        x[i] = 1.6 * x[i - 1] - 0.8 * x[i - 2] + noise.next();
    return x;
}

TEST(LevinsonDurbin, SolvesTheNormalEquations)
{
    const std::vector<double> x = arSignal(4000);
    for (const std::int32_t p : {1, 2, 8, 32}) {
        const std::vector<double> r = autocorrelation(x, p);
        std::vector<double> a(static_cast<std::size_t>(p), 99.0);
        std::vector<double> scratch;
        ASSERT_TRUE(levinsonDurbin(r.data(), p, a.data(), scratch)) << p;
        EXPECT_EQ(scratch.size(), static_cast<std::size_t>(p) + 1);

        // R a = r[1..p] with R the Toeplitz matrix of r[0..p-1].
        const std::vector<double> dense = test::denseSolve(
            test::toeplitzMatrix(r.data(), static_cast<std::size_t>(p)),
            std::vector<long double>(r.begin() + 1, r.end()));
        for (std::int32_t j = 0; j < p; ++j)
            EXPECT_NEAR(a[static_cast<std::size_t>(j)], dense[static_cast<std::size_t>(j)], 1e-9)
                << "p " << p << " j " << j;
    }
    // The fitted model recovers the generating coefficients.
    const std::vector<double> r = autocorrelation(x, 2);
    std::vector<double> a(2), scratch;
    ASSERT_TRUE(levinsonDurbin(r.data(), 2, a.data(), scratch));
    EXPECT_NEAR(a[0], 1.6, 0.05);
    EXPECT_NEAR(a[1], -0.8, 0.05);
}

TEST(LevinsonDurbin, FirstOrderCases)
{
    std::vector<double> scratch;
    double a = 0.0;
    const double half[] = {1.0, 0.5};
    EXPECT_TRUE(levinsonDurbin(half, 1, &a, scratch));
    EXPECT_EQ(a, 0.5);

    // Every coefficient computed, but the final error is 0: failure.
    const double full[] = {1.0, 1.0};
    EXPECT_FALSE(levinsonDurbin(full, 1, &a, scratch));
    EXPECT_EQ(a, 1.0);
}

TEST(LevinsonDurbin, FailsOnANonPositiveOrNanError)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> r;
        bool expected;
    };
    const Case cases[] = {
        {{0.0, 0.5, 0.2}, false},  // r[0] = 0
        {{-1.0, 0.5, 0.2}, false}, // r[0] < 0
        {{nan, 0.5, 0.2}, false},
        {{1.0, nan, 0.2}, false},
        {{1.0, 0.5, nan}, false},
        {{1.0, 2.0, 0.0}, false},  // |reflection| > 1: negative error
        {{1.0, 0.5, 0.2}, true},
    };
    for (const Case& c : cases) {
        std::vector<double> a(2, 7.0), scratch;
        EXPECT_EQ(levinsonDurbin(c.r.data(), 2, a.data(), scratch), c.expected)
            << c.r[0] << " " << c.r[1] << " " << c.r[2];
    }

    // r[0] = 0 fails at once and leaves a all zero.
    std::vector<double> a(3, 7.0), scratch;
    const double zero[] = {0.0, 1.0, 1.0, 1.0};
    EXPECT_FALSE(levinsonDurbin(zero, 3, a.data(), scratch));
    EXPECT_THAT(a, ElementsAre(0.0, 0.0, 0.0));
}

TEST(LevinsonDurbin, OrderZero)
{
    std::vector<double> scratch;
    const double positive[] = {2.0};
    EXPECT_TRUE(levinsonDurbin(positive, 0, nullptr, scratch));
    EXPECT_EQ(scratch.size(), 1u);
    const double zero[] = {0.0};
    EXPECT_FALSE(levinsonDurbin(zero, 0, nullptr, scratch));
}

} // namespace
} // namespace ktr
