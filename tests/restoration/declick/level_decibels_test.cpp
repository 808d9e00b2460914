// levelDecibels against the library's 20 log10 rounded to float, bit for bit.

#include "restoration/declick/level_decibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace ktr {
namespace {

// Copies the representation so that the comparison tells +0 from -0 and adjacent floats apart; a
// float == would accept the two zeros as equal.
std::uint32_t bitsOf(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float reference(double v)
{
    return static_cast<float>(20.0 * std::log10(v));
}

void expectSameBits(double v)
{
    const float fast = levelDecibels(v);
    const float exact = reference(v);
    // NaNs are matched by class only, because sign and payload may differ between two correct
    // results. -1.0 takes this branch, while 0.0 goes through the bit comparison as -infinity.
    if (std::isnan(exact))
        EXPECT_TRUE(std::isnan(fast)) << v;
    else
        EXPECT_EQ(bitsOf(fast), bitsOf(exact)) << std::hexfloat << v;
}

TEST(LevelDecibels, EdgeValuesMatchTheLibrary)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v : {1e-9, 1e-9 + 1e-24, 0.5, 1.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), 2.0,
                           10.0, 1e3, 0x1p-1000, std::nextafter(0x1p-1000, 0.0), 0x1p1000,
                           std::nextafter(0x1p1000, inf), 1e-310, 0.0, -1.0, inf,
                           std::numeric_limits<double>::quiet_NaN()})
        expectSameBits(v);
    // Both edges of every table interval, in a few octaves.
    for (const double octave : {0x1p-30, 0x1p-7, 1.0, 0x1p9})
        for (int k = 0; k <= 128; ++k) {
            // k / 128.0 is exact in binary, so the edges carry no rounding: octave 512 with k = 64
            // gives 768. k = 128 is the start of the next octave.
            const double edge = octave * (1.0 + k / 128.0);
            expectSameBits(edge);
            expectSameBits(std::nextafter(edge, 0.0));
        }
}

TEST(LevelDecibels, LevelsNearFloatRoundingBoundariesMatchTheLibrary)
{
    // v whose level lies next to the midpoint of two neighbouring floats:
    // the fast path must hand these to the library.
    for (float level = -180.0f; level < 20.0f; level += 0.37f) {
        const float next = std::nextafter(level, 100.0f);
        const double midpoint = 0.5 * (static_cast<double>(level) + static_cast<double>(next));
        // Inverts the level formula. pow rounds, so v may miss the midpoint by a little; the loop
        // below therefore tries the seven doubles from three below v to three above.
        const double v = std::pow(10.0, midpoint / 20.0);
        for (int step = -3; step <= 3; ++step) {
            double u = v;
            // v is positive, so 0.0 and 2.0 * v lie on either side of it and only set the
            // direction; step 0 tests v itself.
            for (int i = 0; i < std::abs(step); ++i) u = std::nextafter(u, step < 0 ? 0.0 : 2.0 * v);
            expectSameBits(u);
        }
    }
}

TEST(LevelDecibels, RandomLevelsMatchTheLibrary)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-9.0, 3.0);
    // Drawing the exponent spreads the levels evenly from -180 to 60 dB; drawing v itself would
    // put nearly all of them near the top.
    for (int i = 0; i < 200000; ++i) expectSameBits(std::pow(10.0, exponent(random)));
}

// The run form against the one-at-a-time form, each value in every lane
// and in an odd tail: edges, special values, rounding boundaries, random.
TEST(LevelDecibels, RunsGiveTheOneAtATimeBits)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {1e-9, 0.5, 1.0, 2.0, 0x1p-1000, std::nextafter(0x1p-1000, 0.0), 0x1p1000,
                                  std::nextafter(0x1p1000, inf), 1e-310, 0.0, -0.0, -1.0, inf, -inf,
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int k = 0; k <= 128; ++k) values.push_back(std::nextafter(1.0 + k / 128.0, 0.0));
    for (float level = -180.0f; level < 20.0f; level += 0.37f) {
        const double midpoint = 0.5 * (static_cast<double>(level) + std::nextafter(level, 100.0f));
        values.push_back(std::pow(10.0, midpoint / 20.0));
    }
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> exponent(-9.0, 3.0);
    for (int i = 0; i < 20000; ++i) values.push_back(std::pow(10.0, exponent(random)));
    // Each offset moves a value one place towards the front: values[9] is at index 9 for offset 0
    // and at index 2 for offset 7. The count shrinks with it, so the eight runs leave every
    // remainder modulo 8 once.
    for (std::size_t offset = 0; offset < 8; ++offset) {
        const std::size_t count = values.size() - offset;
        std::vector<float> run(count);
        levelDecibelsOfRun(values.data() + offset, static_cast<std::int32_t>(count), run.data());
        for (std::size_t i = 0; i < count; ++i) {
            const float single = levelDecibels(values[offset + i]);
            if (std::isnan(single))
                EXPECT_TRUE(std::isnan(run[i])) << values[offset + i];
            else
                EXPECT_EQ(bitsOf(run[i]), bitsOf(single)) << std::hexfloat << values[offset + i];
        }
    }
}

} // namespace
} // namespace ktr
