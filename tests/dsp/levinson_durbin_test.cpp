/*
 * Runs levinsonDurbin against three references: a dense solve of the same Toeplitz system, small
 * inputs with results known by hand, and a plain recursion written out here. The helpers build the
 * inputs: arSignal makes a signal, autocorrelation turns it into lags, and mixedAutocorrelations
 * derives failing variants from those lags. The plain recursion then fixes both the return value
 * and the exact bits that levinsonDurbin and levinsonDurbinPair must give, also when the two
 * recursions of a pair stop at different steps.
 */
#include "dsp/levinson_durbin.h"

#include "tests/dsp/dense_solve.h"
#include "tests/dsp/test_signal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

using ::testing::ElementsAre;

// Biased autocorrelation r[0..p] of a signal.
std::vector<double> autocorrelation(const std::vector<double>& x, std::int32_t p)
{
    // Lags 0 to p need p + 1 entries. The sums are not divided by the length, since a common
    // factor cancels in the coefficients. For x = {1, 2, 3} and p = 1 this gives r = {14, 8}; a
    // lag at or past the signal's end stays 0.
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
    // Starts at 2 because each sample reads the two before it; the first two stay 0.
    for (std::size_t i = 2; i < length; ++i)
        x[i] = 1.6 * x[i - 1] - 0.8 * x[i - 2] + noise.next();
    return x;
}

TEST(LevinsonDurbin, SolvesTheNormalEquations)
{
    const std::vector<double> x = arSignal(4000);
    for (const std::int32_t p : {1, 2, 8, 32}) {
        const std::vector<double> r = autocorrelation(x, p);
        // The 99s make a coefficient that is never written stand out against the dense solution.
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
    // The tolerance is wide because a finite noisy signal gives only an estimate of the
    // coefficients.
    EXPECT_NEAR(a[0], 1.6, 0.05);
    EXPECT_NEAR(a[1], -0.8, 0.05);
}

TEST(LevinsonDurbin, FirstOrderCases)
{
    std::vector<double> scratch;
    double a = 0.0;
    const double half[] = {1.0, 0.5};
    EXPECT_TRUE(levinsonDurbin(half, 1, &a, scratch));
    // The error left is 1 x (1 - 0.25) = 0.75, hence success. The values are exact in binary, so
    // plain equality holds.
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
    // In the case {1, 2, 0} the first reflection is 2 and the error 1 x (1 - 4) = -3. In the last
    // case the reflections are 0.5 and (0.2 - 0.25) / 0.75, about -0.067, so the error stays near
    // 0.75.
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
    // The later lags are nonzero, so a division by the zero error would show up in a.
    const double zero[] = {0.0, 1.0, 1.0, 1.0};
    EXPECT_FALSE(levinsonDurbin(zero, 3, a.data(), scratch));
    EXPECT_THAT(a, ElementsAre(0.0, 0.0, 0.0));
}

TEST(LevinsonDurbin, OrderZero)
{
    std::vector<double> scratch;
    const double positive[] = {2.0};
    // With no coefficients to write, a may be null and the sign of r[0] alone decides the result.
    EXPECT_TRUE(levinsonDurbin(positive, 0, nullptr, scratch));
    EXPECT_EQ(scratch.size(), 1u);
    const double zero[] = {0.0};
    EXPECT_FALSE(levinsonDurbin(zero, 0, nullptr, scratch));
}

// The recursion in its plain form: a separate pass for each step's sum, its
// new coefficients and their copy.
bool plainLevinsonDurbin(const double* r, std::int32_t p, double* a)
{
    std::vector<double> scratch(static_cast<std::size_t>(p) + 1);
    for (std::int32_t j = 0; j < p; ++j)
        a[j] = 0.0;
    double err = r[0];
    std::int32_t i = 0;
    // A NaN error also ends the loop, as its comparison is false. The test comes before the check
    // of i, so the error after the last step must be positive too.
    while (err > 0.0) {
        if (i == p)
            return true;
        double sum = 0.0;
        for (std::int32_t j = 0; j < i; ++j)
            sum += a[j] * r[i - j];
        // Here i < p, so the highest lag read is r[p]. For r = {1, 0.5, 0.2} at i = 1, the sum is
        // 0.25, the error 0.75 and k about -0.067; a[0] then becomes about 0.533.
        const double k = (r[i + 1] - sum) / err;
        // Each new coefficient needs the old one from the mirrored place, so writing straight into
        // a would spoil values still to be read.
        for (std::int32_t j = 0; j < i; ++j)
            scratch[static_cast<std::size_t>(j)] = a[j] - k * a[i - 1 - j];
        for (std::int32_t j = 0; j < i; ++j)
            a[j] = scratch[static_cast<std::size_t>(j)];
        a[i] = k;
        err = err * (1.0 - k * k);
        ++i;
    }
    // On failure a keeps the coefficients of the steps done, including the one that spoiled the
    // error, and zeros after them.
    return false;
}

// Autocorrelations that succeed at every order, and ones that fail part way
// (a lag raised until a reflection passes 1, a NaN, a zero lag 0).
std::vector<std::vector<double>> mixedAutocorrelations(std::int32_t p)
{
    std::vector<std::vector<double>> out;
    const std::vector<double> x = arSignal(3000);
    out.push_back(autocorrelation(x, p));
    test::TestNoise noise(11);
    std::vector<double> white(2000);
    for (double& v : white) v = noise.next();
    out.push_back(autocorrelation(white, p));
    // For p = 1, p / 2 is 0; the max below moves it to lag 1, so that lag 0 stays intact.
    for (const std::int32_t at : {1, p / 2, p}) {
        std::vector<double> raised = out[0];
        // No lag of a true autocorrelation exceeds lag 0, so the error turns negative at the step
        // that reads this one, after the earlier steps have succeeded.
        raised[static_cast<std::size_t>(std::max(at, 1))] = 3.0 * raised[0];
        out.push_back(raised);
        std::vector<double> broken = out[1];
        broken[static_cast<std::size_t>(std::max(at, 1))] = std::numeric_limits<double>::quiet_NaN();
        out.push_back(broken);
    }
    std::vector<double> zero = out[0];
    zero[0] = 0.0;
    out.push_back(zero);
    return out;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // Comparing bytes lets equal NaN patterns match and tells -0 from 0, neither of which == would
    // do. The sizes are compared first, so memcmp stays within both buffers.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(LevinsonDurbin, SameBitsAsThePlainRecursionAloneAndInPairs)
{
    for (const std::int32_t p : {1, 2, 7, 64, 300}) {
        const std::vector<std::vector<double>> rs = mixedAutocorrelations(p);
        const auto size = static_cast<std::size_t>(p);
        for (std::size_t u = 0; u < rs.size(); ++u) {
            std::vector<double> expected(size, 5.0);
            const bool expectedOk = plainLevinsonDurbin(rs[u].data(), p, expected.data());
            std::vector<double> a(size, 5.0), scratch;
            EXPECT_EQ(levinsonDurbin(rs[u].data(), p, a.data(), scratch), expectedOk) << p << " " << u;
            EXPECT_TRUE(sameBits(a, expected)) << p << " " << u;

            // Paired with every other case, in both places, so that either
            // recursion may end first.
            for (std::size_t v = 0; v < rs.size(); ++v) {
                std::vector<double> other(size, 5.0);
                const bool otherOk = plainLevinsonDurbin(rs[v].data(), p, other.data());
                // The fill differs from the 5s of the expected vectors, so an entry left untouched
                // cannot match by chance.
                std::vector<double> a1(size, 6.0), a2(size, 6.0), s1, s2;
                // Each flag starts as the opposite of its expected result, so a call that leaves
                // it unset fails.
                bool ok1 = !expectedOk;
                bool ok2 = !otherOk;
                levinsonDurbinPair(rs[u].data(), rs[v].data(), p, a1.data(), a2.data(), s1, s2, ok1, ok2);
                EXPECT_EQ(ok1, expectedOk) << p << " " << u << " " << v;
                EXPECT_EQ(ok2, otherOk) << p << " " << u << " " << v;
                EXPECT_TRUE(sameBits(a1, expected)) << p << " " << u << " " << v;
                EXPECT_TRUE(sameBits(a2, other)) << p << " " << u << " " << v;
            }
        }
    }
}

} // namespace
} // namespace ktr
