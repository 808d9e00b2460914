// decisionEstimate gives the bits of its scalar steps (which a bin alone
// takes) for every bin, in lanes or left over, around the jump test and for
// zeros, infinities and NaN.

#include "restoration/noise/decision_estimate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

// One bin alone takes the scalar steps. Out of line, where g++ cannot see
// that the lanes leave no bin of it, and so does not warn of their stores.
[[gnu::noinline]] void oneBin(const float* power, const double* noise, const double* clean,
                              const DecisionConstants& k, double* xi, double* term)
{
    decisionEstimate(power, noise, clean, 1, k, xi, term);
}

TEST(DecisionEstimate, GivesTheBitsOfTheScalarSteps)
{
    const DecisionConstants k{3.2, 12.0, 0.96, 1.0};
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> power = {0.0f, -0.0f, 1e-20f, 1.0f, 3.2f, 38.4f, 500.0f, inf, nan, 2.0f, 1e30f};
    std::vector<double> noise = {1.0, 1.0, 1e-20, 0.0, 1.0, 1.0, 0.5, 1.0, 1.0, -0.0, 1e-30};
    std::vector<double> clean = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, std::nan(""), 0.0};
    std::uint64_t state = 5;
    for (int j = 0; j < 300; ++j) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        power.push_back(static_cast<float>((state >> 40) % 100000) * 0.001f);
        noise.push_back(static_cast<double>((state >> 20) % 1000 + 1) * 0.01);
        clean.push_back(static_cast<double>((state >> 8) % 5000) * 0.01);
    }
    // Cases right at the jump: gamma equal to (previous + 1) x 12.
    power.push_back(38.4f * 12.0f);
    noise.push_back(1.0 / 3.2);
    clean.push_back(0.0);

    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    const auto n = static_cast<std::int32_t>(power.size());
    for (std::int32_t count : {0, 1, 3, 8, 9, 17, 23, n}) {
        std::vector<double> xi(power.size(), -1.0), term(power.size(), -1.0);
        decisionEstimate(power.data(), noise.data(), clean.data(), count, k, xi.data(), term.data());
        for (std::int32_t i = 0; i < count; ++i) {
            double x = 0.0, t = 0.0;
            oneBin(&power[i], &noise[i], &clean[i], k, &x, &t);
            if (std::isnan(x)) {
                EXPECT_TRUE(std::isnan(xi[i])) << i;
                EXPECT_TRUE(std::isnan(term[i])) << i;
            } else {
                EXPECT_EQ(bits(xi[i]), bits(x)) << count << " " << i;
                EXPECT_EQ(bits(term[i]), bits(t)) << count << " " << i;
            }
        }
        for (std::size_t i = static_cast<std::size_t>(count); i < xi.size(); ++i)
            EXPECT_EQ(xi[i], -1.0);
    }
}

} // namespace
} // namespace ktr
