#include "dsp/scaled_log10_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace ktr {
namespace {

constexpr double kScales[] = {10.0, 20.0};

// Out of line, so that the compiler cannot fold a constant's log10 with its
// own (correctly rounded) arithmetic instead of the library's.
[[gnu::noinline]] float libraryLevel(double x, double scale)
{
    return static_cast<float>(scale * std::log10(x));
}

// Bits, so that NaN and the sign of zero count too. Reports the first few
// values that differ.
void expectLibraryBits(const std::vector<double>& x, double scale)
{
    std::vector<float> out(x.size() + 1, 12345.0f);
    scaledLog10ToFloat(x.data(), static_cast<std::int32_t>(x.size()), scale, out.data());
    int wrong = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const auto got = std::bit_cast<std::uint32_t>(out[i]);
        const auto want = std::bit_cast<std::uint32_t>(libraryLevel(x[i], scale));
        if (got != want && ++wrong <= 5)
            ADD_FAILURE() << "x " << std::hexfloat << x[i] << " at " << std::dec << i << " of " << x.size()
                          << " x " << scale << ": " << std::hexfloat << out[i] << " instead of "
                          << libraryLevel(x[i], scale);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(out[x.size()], 12345.0f) << "wrote past the end";
}

double stepped(double x, std::int64_t ulps)
{
    return std::bit_cast<double>(std::bit_cast<std::int64_t>(x) + ulps);
}

// x whose scale x log10 lies by a float rounding midpoint, and its
// neighbours out to some million ulps either side, past the band where
// the library has to decide.
void addMidpointNeighbours(std::vector<double>& x, double scale, std::mt19937_64& bits, int count)
{
    for (int k = 0; k < count; ++k) {
        // Levels of -640 to +160 dB.
        const double level = (static_cast<double>(bits() >> 11) * 0x1p-53 - 0.8) * 800.0;
        const auto f = static_cast<float>(level);
        const double midpoint =
            (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f * f))) / 2.0;
        const double at = std::pow(10.0, midpoint / scale);
        x.push_back(at);
        for (std::int64_t ulps = 1; ulps < (std::int64_t{1} << 24); ulps *= 3) {
            x.push_back(stepped(at, ulps));
            x.push_back(stepped(at, -ulps));
        }
    }
}

TEST(ScaledLog10ToFloat, GivesTheLibraryExpressionsBits)
{
    std::mt19937_64 bits(17);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double scale : kScales) {
        std::vector<double> x;
        // Bit patterns spread evenly over the non-negative doubles, some
        // of them subnormal or NaN.
        for (int k = 0; k < 1500000; ++k)
            x.push_back(std::bit_cast<double>((bits() >> 1) % 0x7FF0100000000000));
        // Near 1, where the level nears zero, across the edge 2^-6 away
        // from it and all the way in.
        for (int j = 0; j <= 60; ++j)
            for (int k = 0; k < 200; ++k) {
                const double offset = std::ldexp(1.0 + static_cast<double>(bits() >> 11) * 0x1p-53, -j - 1);
                x.push_back(1.0 + offset);
                x.push_back(1.0 - offset);
            }
        for (std::int64_t ulps = -40; ulps <= 40; ++ulps) {
            x.push_back(stepped(1.0, ulps));
            x.push_back(stepped(1.0 + 0x1p-6, ulps));
            x.push_back(stepped(1.0 - 0x1p-6, ulps));
        }
        // Powers of ten, whose levels are whole numbers, and a few ulps
        // beside them.
        for (int p = -307; p <= 308; ++p)
            for (std::int64_t ulps = -3; ulps <= 3; ++ulps) x.push_back(stepped(std::pow(10.0, p), ulps));
        // Magnitudes and power sums with the floors the levels add to them.
        for (int k = 0; k < 100000; ++k) {
            const double u = static_cast<double>(bits() >> 11) * 0x1p-53;
            x.push_back(std::ldexp(u, -static_cast<int>(bits() % 80)) + 1e-12);
            x.push_back(0.2 * std::ldexp(u, -static_cast<int>(bits() % 140)) + 1e-24);
        }
        addMidpointNeighbours(x, scale, bits, 20000);
        expectLibraryBits(x, scale);
    }
    // The values the fast form must leave alone.
    const std::vector<double> edges = {0.0,     -0.0, 0x1p-1074, 0x1.8p-1030, DBL_MIN, stepped(DBL_MIN, -1),
                                       DBL_MAX, inf,  -inf,      nan,         -nan,    -1.0,
                                       -1e-300, 1.0,  -DBL_MIN};
    for (const double scale : kScales) expectLibraryBits(edges, scale);
}

// Negative levels the other way round, and the scales at and past the
// bounds of the lanes' range, where the levels could leave the floats'.
TEST(ScaledLog10ToFloat, OtherScales)
{
    std::mt19937_64 bits(23);
    for (const double scale :
         {-20.0, 1.0, 0x1p-100, 0x1p100, 0x1.8p-101, 0x1p101, 0x1p-140, 0x1p120, 0.0, -0.0,
          std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        std::vector<double> x;
        for (int k = 0; k < 100000; ++k)
            x.push_back(std::bit_cast<double>((bits() >> 1) % 0x7FF0100000000000));
        addMidpointNeighbours(x, scale, bits, 1000);
        SCOPED_TRACE(scale);
        expectLibraryBits(x, scale);
    }
}

// Every count up to a few lanes past a block, with neighbours taking
// different paths: the lanes' tails, the values left to the library at any
// lane of a block, and whole blocks left to it.
TEST(ScaledLog10ToFloat, EveryCountAndMixOfPaths)
{
    std::mt19937_64 bits(5);
    std::vector<double> pool;
    addMidpointNeighbours(pool, 20.0, bits, 40);
    const double special[] = {0.0, 0x1p-1074, std::numeric_limits<double>::quiet_NaN(),
                              1.0, -3.0,      std::numeric_limits<double>::infinity()};
    for (const double scale : kScales)
        for (std::int32_t count = 0; count <= 140; ++count) {
            if (count > 17 && count < 60) continue;
            for (int mix = 0; mix < 4; ++mix) {
                std::vector<double> x;
                for (std::int32_t i = 0; i < count; ++i) {
                    const std::uint64_t r = bits();
                    if (mix == 3 || r % 4 == 0)
                        x.push_back(special[r / 4 % 6]);
                    else if (r % 4 == 1)
                        x.push_back(pool[r / 4 % pool.size()]);
                    else
                        x.push_back(std::exp2(static_cast<double>(r >> 11) * 0x1p-53 * 80.0 - 60.0));
                }
                expectLibraryBits(x, scale);
            }
        }
}

} // namespace
} // namespace ktr
