/*
 * Checks how refineRepair changes a gap's interpolation y and excitation w, both in place, to meet
 * a roughness target taken from the surrounding signal. The fixture loads noise into the repairer
 * and keeps the same samples in x, from which it works out the target and the mean squared step of
 * a fill. The tests cover a fill already below the target, an excessive excitation and an
 * excessive interpolation.
 */
#include "tests/restoration/declick/gap_repair_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ktr {
namespace {

using test::loadSignal;
using test::makeRepairer;
using test::gaussianNoise;

constexpr double kRate = 48000.0;
constexpr std::int64_t kStart = 20000;
constexpr std::int64_t kLength = 48;
constexpr std::int64_t kEnd = kStart + kLength;

struct RefineFixture {
    std::unique_ptr<DeClicker> d = makeRepairer(kRate);
    std::vector<double> x = gaussianNoise(40000, 0.1, 21);

    RefineFixture() { loadSignal(*d, x); }

    // The context's roughness target: the upper median of the squared first
    // differences 5 ms either side, scaled.
    double target() const
    {
        std::vector<double> squares;
        const auto add = [&](std::int64_t from, std::int64_t to) {
            for (std::int64_t q = from; q < to; ++q) {
                const double dq = x[static_cast<std::size_t>(q)] - x[static_cast<std::size_t>(q - 1)];
                squares.push_back(dq * dq);
            }
        };
        add(kStart - 240, kStart);
        // Starting at kEnd + 1 keeps the gap's last sample out of the differences, just as the
        // range before stops at x[kStart - 1]. 240 + 239 gives 479 squares, and index 239 is their
        // middle.
        add(kEnd + 1, kEnd + 240);
        std::sort(squares.begin(), squares.end());
        return squares[squares.size() / 2] * d->roughnessScale * 2.198285337436799;
    }

    // Mean squared first difference of v set into the gap.
    double roughness(const std::vector<double>& v) const
    {
        double sum = 0.0;
        double previous = x[kStart - 1];
        for (const double value : v) {
            sum += (value - previous) * (value - previous);
            previous = value;
        }
        sum += (x[kEnd] - previous) * (x[kEnd] - previous);
        // Both joins to the surrounding samples count, so 48 values give 49 differences.
        return sum / static_cast<double>(v.size() + 1);
    }

    std::vector<double> line() const
    {
        std::vector<double> y;
        // The weights run from 1/49 to 48/49, leaving 49 equal steps between the two known
        // samples.
        for (std::int64_t i = 0; i < kLength; ++i)
            y.push_back(x[kStart - 1] + (x[kEnd] - x[kStart - 1]) * static_cast<double>(i + 1) / (kLength + 1));
        return y;
    }
};

std::vector<double> sum(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> s(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) s[i] = a[i] + b[i];
    return s;
}

TEST(RefineRepair, SmoothRepairBelowTheTargetIsLeftAlone)
{
    RefineFixture f;
    std::vector<double> y = f.line();
    std::vector<double> w = gaussianNoise(kLength, 0.01, 5);
    const std::vector<double> y0 = y;
    const std::vector<double> w0 = w;
    f.d->refineRepair(kStart, kEnd, y, w);
    EXPECT_EQ(y, y0);
    EXPECT_EQ(w, w0);
}

TEST(RefineRepair, TooRoughExcitationIsScaledDownToTheTarget)
{
    for (const std::int32_t split : {1, 0}) {
        RefineFixture f;
        // target() reads the scale on each call, so this lowers the expected value together with
        // the repairer's setting.
        f.d->roughnessScale = 0.25;
        f.d->splitExcitation = split;
        std::vector<double> y = f.line();
        std::vector<double> w = gaussianNoise(kLength, 0.1, 5);
        const std::vector<double> y0 = y;
        ASSERT_GT(f.roughness(sum(y, w)), f.target());
        f.d->refineRepair(kStart, kEnd, y, w);
        EXPECT_EQ(y, y0) << "split " << split;
        EXPECT_NEAR(f.roughness(sum(y, w)), f.target(), 1e-9 * f.target()) << "split " << split;
    }
}

TEST(RefineRepair, TooRoughInterpolationIsSmoothedToTheTarget)
{
    RefineFixture f;
    std::vector<double> y = gaussianNoise(kLength, 0.3, 8);
    std::vector<double> w(kLength, 0.0);
    // A deviation of 0.3 against the context's 0.1 makes the squared differences about nine times
    // larger; without a clear margin the smoothing might not be needed at all.
    ASSERT_GT(f.roughness(y), 4.0 * f.target());
    f.d->refineRepair(kStart, kEnd, y, w);
    EXPECT_NEAR(f.roughness(y), f.target(), 1e-9 * f.target());
    EXPECT_EQ(w, std::vector<double>(kLength, 0.0));
}

} // namespace
} // namespace ktr
