// Seeded excitation noise shared by the click and crackle repairs.
//
// Every random excitation is seeded from the start position of the stretch it
// repairs, so the same input always renders the same bits, whatever the block
// size, thread timing or instance.
//
//   uint64_t state = repairSeed(start);
//   double u = xorshift64StarUniform(state);        // in (0, 1)
//   fillGaussianNoise(state, sigma, out, count);     // Box-Muller pairs, cos then sin
#pragma once

#include <cmath>
#include <cstdint>

namespace ktr {

// The two constants of SplitMix64, applied with unsigned 64-bit wrap-around.
inline std::uint64_t repairSeed(std::int64_t start) noexcept
{
    return static_cast<std::uint64_t>(start) * 0xBF58476D1CE4E5B9ull ^ 0x9E3779B97F4A7C15ull;
}

// xorshift64*: advances the state and returns the next output.
inline std::uint64_t xorshift64Star(std::uint64_t& state) noexcept
{
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
}

// Uniform double in (0, 1): never 0, so the logarithm of Box-Muller stays finite.
inline double xorshift64StarUniform(std::uint64_t& state) noexcept
{
    return static_cast<double>(xorshift64Star(state) >> 11) * 0x1.0p-53 + 0x1.0p-54;
}

// count Gaussian values of standard deviation sigma (zeros when sigma <= 0).
inline void fillGaussianNoise(std::uint64_t& state, double sigma, double* out, int count) noexcept
{
    if (!(sigma > 0.0)) {
        for (int i = 0; i < count; ++i) out[i] = 0.0;
        return;
    }
    constexpr double kTwoPi = 6.283185307179586;
    for (int i = 0; i < count; i += 2) {
        const double u1 = xorshift64StarUniform(state);
        const double u2 = xorshift64StarUniform(state);
        const double radius = std::sqrt(-2.0 * std::log(u1)) * sigma;
        const double angle = kTwoPi * u2;
        out[i] = radius * std::cos(angle);
        if (i + 1 < count) out[i + 1] = radius * std::sin(angle);
    }
}

} // namespace ktr
