// binMagnitudes gives the scalar form's bits for every bin, paired in
// lanes or left over at the end.

#include "dsp/bin_magnitudes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

TEST(BinMagnitudes, GivesTheBitsOfTheScalarForm)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Extremes that tell the plain root of squares from a scaled hypot: 1e-170 squared underflows
    // to 0, and 1e160 squared overflows to infinity. The scalar form returns those results, so the
    // lanes must too.
    std::vector<std::complex<double>> x = {
        {0.0, 0.0},     {-0.0, 0.0},   {3.0, -4.0},   {1e-170, 1e-170}, {1e160, -1e160}, {inf, 1.0},
        {nan, 2.0},     {-1.5, nan},   {1e-320, 0.0}, {0.1, 0.2},       {-7.25, 1e-9},
    };
    std::uint64_t state = 99;
    for (int k = 0; k < 200; ++k) {
        // Unsigned wrap-around modulo 2^64 from a fixed start gives the same values on every run.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double re = static_cast<double>(static_cast<std::int64_t>(state >> 11)) * 0x1p-40;
        // The shifts leave at most 53 bits, which a double holds exactly: re stays below 2^13 and
        // im below 2^6.
        const double im = static_cast<double>(static_cast<std::int64_t>(state << 20 >> 11)) * 0x1p-47;
        x.push_back({re, im});
    }
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    // Counts that leave bins past the lanes of eight and of two.
    for (std::int32_t count : {0, 1, 2, 5, 8, 11, 19, static_cast<std::int32_t>(x.size())}) {
        // No magnitude is negative, so -1 marks entries that must stay unwritten past count.
        std::vector<double> out(x.size(), -1.0);
        binMagnitudes(x.data(), count, 2.0 / 1024, out.data());
        for (std::int32_t i = 0; i < count; ++i) {
            const double re = x[i].real();
            const double im = x[i].imag();
            const double expected = std::sqrt(re * re + im * im) * (2.0 / 1024);
            // NaN results need only be NaN; their sign and payload are not compared.
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(out[i])) << i;
            else
                EXPECT_EQ(bits(out[i]), bits(expected)) << count << " " << i;
        }
        for (std::size_t i = static_cast<std::size_t>(count); i < out.size(); ++i)
            EXPECT_EQ(out[i], -1.0);
    }
}

} // namespace
} // namespace ktr
