/*
 * Pins the seeded noise generator to exact values, so that a given start keeps producing the same
 * noise. The raw outputs are checked first, then the seed formula, then the Gaussian fill built on
 * them. Each draw advances the state passed by reference, so the order and number of draws are
 * part of what is checked.
 */
#include "restoration/seeded_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace ktr {
namespace {

TEST(SeededNoise, GeneratorFromStartZero)
{
    std::uint64_t state = repairSeed(0);
    EXPECT_EQ(state, 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(xorshift64Star(state), 0x0D83B3E29A21487Aull);
    EXPECT_EQ(xorshift64Star(state), 0x54C44C79F1FE9D67ull);

    // A fresh state, because the two draws above moved the first one on. The result is the first
    // raw output scaled to the unit interval: 0x0D83B3E29A21487A / 2^64 is about 0.0528.
    std::uint64_t uniformState = repairSeed(0);
    EXPECT_EQ(xorshift64StarUniform(uniformState), 0.05279087335850824);
}

TEST(SeededNoise, SeedWrapsAround)
{
    // The start is multiplied modulo 2^64 before the xor, so -1 gives the two's complement
    // negation of the multiplier.
    EXPECT_EQ(repairSeed(1), 0xBF58476D1CE4E5B9ull ^ 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(repairSeed(-1), (0ull - 0xBF58476D1CE4E5B9ull) ^ 0x9E3779B97F4A7C15ull);
}

TEST(SeededNoise, GaussianPairsTakeCosineThenSine)
{
    std::uint64_t a = repairSeed(12345);
    // The radius takes the first draw and the angle the second; swapping them changes both values.
    const double u1 = xorshift64StarUniform(a);
    const double u2 = xorshift64StarUniform(a);
    const double radius = std::sqrt(-2.0 * std::log(u1)) * 0.5;
    const double angle = 6.283185307179586 * u2;

    std::uint64_t b = repairSeed(12345);
    double out[3] = {};
    fillGaussianNoise(b, 0.5, out, 3);
    EXPECT_EQ(out[0], radius * std::cos(angle));
    EXPECT_EQ(out[1], radius * std::sin(angle));
    // An odd count still draws a whole pair for the last value.
    EXPECT_EQ(b, [] {
        // Three values need two pairs, hence four draws.
        std::uint64_t s = repairSeed(12345);
        for (int i = 0; i < 4; ++i) xorshift64Star(s);
        return s;
    }());
}

} // namespace
} // namespace ktr
