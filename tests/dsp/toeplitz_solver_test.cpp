/*
 * Checks the Toeplitz solvers against independent solutions, by value and then bit for bit. Rows
 * and right-hand sides come from seeded noise, so each run sees the same numbers. One test
 * compares with a dense elimination-style solve within a tolerance, others pin tiny hand-checked
 * systems and failing inputs, and the last compares with a plain recursion written out here. The
 * work vectors f and g start empty and are then reused from solve to solve, so results must not
 * depend on what an earlier call left in them.
 */
#include "dsp/toeplitz_solver.h"

#include "tests/dsp/dense_solve.h"
#include "tests/dsp/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A positive definite Toeplitz row: the autocorrelation of a noise signal,
// lag 0 raised slightly as the stages do.
std::vector<double> positiveDefiniteRow(std::int32_t n, std::uint64_t seed)
{
    test::TestNoise noise(seed);
    // With 4n samples even the largest lag, n - 1, still sums 3n + 1 products.
    std::vector<double> x(static_cast<std::size_t>(4 * n));
    double previous = 0.0;
    for (double& v : x)
        v = previous = 0.9 * previous + noise.next();
    // The sums are not divided by their number of terms. Such raw sums form a positive
    // semidefinite matrix, which a separate divisor for each lag could spoil.
    std::vector<double> t(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t lag = 0; lag < n; ++lag)
        for (std::size_t i = static_cast<std::size_t>(lag); i < x.size(); ++i)
            t[static_cast<std::size_t>(lag)] += x[i] * x[i - static_cast<std::size_t>(lag)];
    t[0] *= 1.00001;
    return t;
}

std::vector<double> noiseVector(std::int32_t n, std::uint64_t seed)
{
    test::TestNoise noise(seed);
    std::vector<double> b(static_cast<std::size_t>(n));
    for (double& v : b)
        v = noise.next();
    return b;
}

TEST(SolveToeplitz, MatchesADenseSolve)
{
    for (const std::int32_t n : {1, 2, 5, 40, 200}) {
        const std::vector<double> t = positiveDefiniteRow(n, static_cast<std::uint64_t>(n));
        const std::vector<double> b = noiseVector(n, 100 + static_cast<std::uint64_t>(n));
        std::vector<double> x(static_cast<std::size_t>(n)), f, g;
        // Asserted rather than expected, since x means nothing after a failed solve.
        ASSERT_TRUE(solveToeplitz(t.data(), n, b.data(), x.data(), f, g)) << n;
        EXPECT_EQ(f.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(g.size(), static_cast<std::size_t>(n));

        const std::vector<double> dense = test::denseSolve(
            test::toeplitzMatrix(t.data(), static_cast<std::size_t>(n)),
            std::vector<long double>(b.begin(), b.end()));
        // The tolerance follows the largest element of the solution, because an element that
        // happens to lie near zero cannot be held to its own relative error.
        double scale = 0.0;
        for (const double v : dense)
            scale = std::max(scale, std::fabs(v));
        for (std::int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(x[static_cast<std::size_t>(i)], dense[static_cast<std::size_t>(i)], 1e-9 * scale)
                << "n " << n << " i " << i;
    }
}

TEST(SolveToeplitz, SmallCases)
{
    std::vector<double> f, g;
    double x1 = 0.0;
    const double t1[] = {4.0}, b1[] = {3.0};
    EXPECT_TRUE(solveToeplitz(t1, 1, b1, &x1, f, g));
    // Exact equality is fair here: 3 / 4 has an exact binary form.
    EXPECT_EQ(x1, 0.75);

    double x[2] = {};
    const double t2[] = {2.0, 1.0}, b2[] = {3.0, 3.0};
    // Row {2, 1} stands for the matrix [2 1; 1 2], and 2 + 1 = 3 in both rows, so x = (1, 1). f
    // and g arrive sized for order 1 and have to grow.
    EXPECT_TRUE(solveToeplitz(t2, 2, b2, x, f, g));
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(x[1], 1.0);
}

// Each failure rule, for both forms; the NaN and infinity rows would pass
// tests written as (t0 <= 0) or (e^2 >= 1).
TEST(SolveToeplitz, FailureCases)
{
    struct Case {
        const char* what;
        std::vector<double> t, b;
    };
    // With row {1, 1} the recursion's e is 1, with {1, 2} it is 2, and both break e^2 < 1. The
    // last row has a sound matrix, but 1e300 / 1e-300 exceeds the range of a double.
    const Case cases[] = {
        {"singular", {1.0, 1.0}, {3.0, 3.0}},
        {"indefinite", {1.0, 2.0}, {3.0, 3.0}},
        {"zero diagonal", {0.0, 0.5}, {1.0, 1.0}},
        {"negative diagonal", {-2.0, 0.5}, {1.0, 1.0}},
        {"NaN diagonal", {kNan, 0.5}, {1.0, 1.0}},
        {"NaN off-diagonal", {2.0, kNan, 0.1}, {1.0, 1.0, 1.0}},
        {"NaN right-hand side", {2.0, 0.5, 0.1}, {1.0, kNan, 1.0}},
        {"infinite right-hand side", {2.0, 0.5, 0.1}, {kInf, 1.0, 1.0}},
        {"overflowing solution", {1e-300, 0.0}, {1e300, 1.0}},
    };
    for (const Case& c : cases) {
        const std::int32_t n = static_cast<std::int32_t>(c.t.size());
        std::vector<double> x(c.t.size()), x2(c.t.size()), f, g;
        EXPECT_FALSE(solveToeplitz(c.t.data(), n, c.b.data(), x.data(), f, g)) << c.what;
        // All ones solves finitely wherever the matrix is sound, so in the right-hand side rows
        // the failure can come only from c.b, in either position.
        const std::vector<double> good(c.t.size(), 1.0);
        EXPECT_FALSE(solveToeplitzTwoRhs(c.t.data(), n, c.b.data(), good.data(), x.data(), x2.data(), f, g))
            << c.what << " (first right-hand side)";
        EXPECT_FALSE(solveToeplitzTwoRhs(c.t.data(), n, good.data(), c.b.data(), x.data(), x2.data(), f, g))
            << c.what << " (second right-hand side)";
    }
    std::vector<double> f, g;
    EXPECT_FALSE(solveToeplitz(nullptr, 0, nullptr, nullptr, f, g));
}

TEST(SolveToeplitzTwoRhs, GivesTheSameSolutionsAsTwoSingleSolves)
{
    for (const std::int32_t n : {1, 2, 3, 64, 301}) {
        const std::vector<double> t = positiveDefiniteRow(n, 40 + static_cast<std::uint64_t>(n));
        const std::vector<double> b1 = noiseVector(n, 1), b2 = noiseVector(n, 2);
        std::vector<double> x1(static_cast<std::size_t>(n)), x2(x1), y1(x1), y2(x1), f, g;
        ASSERT_TRUE(solveToeplitzTwoRhs(t.data(), n, b1.data(), b2.data(), x1.data(), x2.data(), f, g));
        ASSERT_TRUE(solveToeplitz(t.data(), n, b1.data(), y1.data(), f, g));
        ASSERT_TRUE(solveToeplitz(t.data(), n, b2.data(), y2.data(), f, g));
        // Vector equality allows no rounding difference, but it takes 0.0 and -0.0 as equal; the
        // banded test below is stricter.
        EXPECT_EQ(x1, y1) << n;
        EXPECT_EQ(x2, y2) << n;
    }
}

// The plain recursion, every overhang term summed: the banded solves must
// give its bits.
bool referenceSolve(const std::vector<double>& t, const std::vector<double>& b, std::vector<double>& x)
{
    // Levinson's recursion: f is the first column of the inverse of the leading block, and
    // reversed it is the last column. For t = {2, 1}, b = {3, 3}: f = {0.5}, x = {1.5}, then e =
    // 0.5, s = 1.5, f = {2/3, -1/3}, step = 1.5 and x = {1, 1}. t must not be empty and t[0] must
    // be positive, as neither is tested.
    const std::size_t n = t.size();
    std::vector<double> f(n), g(n);
    x.assign(n, 0.0);
    f[0] = 1.0 / t[0];
    x[0] = b[0] / t[0];
    for (std::size_t i = 1; i < n; ++i) {
        double e = 0.0;
        double s = 0.0;
        for (std::size_t j = 0; j < i; ++j) {
            e += t[i - j] * f[j];
            s += t[i - j] * x[j];
        }
        // Negated so that a NaN in e also ends the solve.
        if (!(e * e < 1.0))
            return false;
        const double d = 1.0 - e * e;
        g[0] = f[0] / d;
        for (std::size_t k = 1; k < i; ++k)
            g[k] = (f[k] - e * f[i - k]) / d;
        // For e = 0.0 the divisor is -1 and this element becomes -0.0. Rearranging the arithmetic
        // can change rounding or zero signs, and so the bits compared below.
        g[i] = e * f[0] / (e * e - 1.0);
        // g is built apart from f because each element reads both f[k] and f[i - k]; updating in
        // place would read values already replaced.
        std::copy(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(i) + 1, f.begin());
        const double step = b[i] - s;
        for (std::size_t k = 0; k <= i; ++k)
            x[k] += step * f[i - k];
    }
    return true;
}

TEST(SolveToeplitz, BandedRowsGiveThePlainRecursionsBits)
{
    struct Case {
        std::int32_t n, bandwidth;
        bool negativeZeros;  // -0.0 beyond the band and in the right-hand side
    };
    // Bandwidth 0 leaves a diagonal matrix, 300 fills all of order 301, and 200 exceeds order 40,
    // so only lags 0 to 39 are stored.
    for (const Case c : {Case{64, 0, false}, Case{64, 1, true}, Case{64, 5, false}, Case{301, 40, true},
                         Case{301, 300, false}, Case{40, 200, false}}) {
        // The autocorrelation of a random polynomial of order bandwidth, as
        // the gap repair's normal equations have.
        const std::vector<double> a = noiseVector(c.bandwidth + 1, 7 + static_cast<std::uint64_t>(c.bandwidth));
        std::vector<double> t(static_cast<std::size_t>(c.n), c.negativeZeros ? -0.0 : 0.0);
        for (std::int32_t lag = 0; lag <= std::min(c.bandwidth, c.n - 1); ++lag) {
            double sum = 0.0;
            for (std::int32_t k = 0; k + lag <= c.bandwidth; ++k)
                sum += a[static_cast<std::size_t>(k)] * a[static_cast<std::size_t>(k + lag)];
            t[static_cast<std::size_t>(lag)] = sum;
        }
        std::vector<double> b1 = noiseVector(c.n, 11), b2 = noiseVector(c.n, 12);
        // Indices 3 and 5 need n of at least 6, which the cases with this flag meet.
        if (c.negativeZeros)
            b1[3] = b2[5] = -0.0;
        std::vector<double> y1, y2;
        ASSERT_TRUE(referenceSolve(t, b1, y1));
        ASSERT_TRUE(referenceSolve(t, b2, y2));
        std::vector<double> x(static_cast<std::size_t>(c.n)), x1(x), x2(x), f, g;
        ASSERT_TRUE(solveToeplitz(t.data(), c.n, b1.data(), x.data(), f, g));
        ASSERT_TRUE(solveToeplitzTwoRhs(t.data(), c.n, b1.data(), b2.data(), x1.data(), x2.data(), f, g));
        // Bit for bit, the sign of a zero included.
        const auto bits = [](const std::vector<double>& v) {
            // Comparing the integer patterns tells -0.0 from 0.0, which == on doubles would not.
            std::vector<std::uint64_t> out;
            for (const double d : v) out.push_back(std::bit_cast<std::uint64_t>(d));
            return out;
        };
        EXPECT_EQ(bits(x), bits(y1)) << c.n << " " << c.bandwidth;
        EXPECT_EQ(bits(x1), bits(y1)) << c.n << " " << c.bandwidth;
        EXPECT_EQ(bits(x2), bits(y2)) << c.n << " " << c.bandwidth;
    }
}

} // namespace
} // namespace ktr
