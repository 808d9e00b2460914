#include "dsp/magnitude_float.h"

#include "tests/dsp/test_signal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace ktr {
namespace {

float libraryPath(std::complex<double> x, double a, double b)
{
    return static_cast<float>(std::abs(x) * a * b);
}

// Bits, so that NaN and the sign of zero count too.
void expectSameBits(std::complex<double> x, double a, double b)
{
    ASSERT_EQ(std::bit_cast<std::uint32_t>(magnitudeAsFloat(x, a, b)),
              std::bit_cast<std::uint32_t>(libraryPath(x, a, b)))
        << x.real() << " " << x.imag() << " x " << a << " x " << b;
}

TEST(MagnitudeAsFloat, GivesTheLibraryMagnitudesBits)
{
    // Spectrum values of every size, with the scalings of frames of 64 to
    // 4096 points.
    test::TestNoise noise(7);
    for (int k = 0; k < 400000; ++k) {
        const double re = noise.next() * std::exp2(std::round(noise.next() * 40.0));
        const double im = k % 7 == 0 ? 0.0 : noise.next() * std::exp2(std::round(noise.next() * 40.0));
        const double b = std::exp2(-6.0 - static_cast<double>(k % 7));
        expectSameBits({re, im}, 2.0, b);
    }
    // Magnitudes right at, and a few ulps beside, the midpoints between two
    // floats, where only the library path can tell which way they round.
    for (int k = 0; k < 2000; ++k) {
        const auto f = static_cast<float>(std::exp2(noise.next() * 30.0));
        const double midpoint = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f * f))) / 2.0;
        for (const double offset : {-3.0, -1.0, 0.0, 1.0, 3.0}) {
            const double m = midpoint + offset * std::ldexp(1.0, std::ilogb(midpoint) - 52);
            expectSameBits({m * 128.0 / 2.0, 0.0}, 2.0, 1.0 / 128.0);
            expectSameBits({m * 0.6 * 64.0, m * 0.8 * 64.0}, 2.0, 1.0 / 128.0);
        }
    }
    // The edges: zeros, tiny and huge values, infinities and NaN.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::complex<double> x :
         {std::complex<double>{0.0, 0.0}, {-0.0, 0.0}, {1e-310, 0.0}, {1e-160, 1e-160}, {3e-38, 0.0},
          {1e300, 1e300}, {3.4e38, 0.0}, {1e39, 0.0}, {inf, 1.0}, {1.0, -inf}, {nan, 1.0}, {0.0, nan}})
        expectSameBits(x, 2.0, 1.0 / 512.0);
}

// Several at once against one at a time, bit for bit, with nothing written
// past the count; with a copy, the copy holds the values' bits.
void expectManyGiveTheSingleValuesBits(const std::vector<std::complex<double>>& values,
                                       std::initializer_list<std::int32_t> counts, double b)
{
    for (const std::int32_t count : counts) {
        for (const bool copying : {false, true}) {
            std::vector<float> out(values.size() + 1, -1.0f);
            std::vector<std::complex<double>> copy(values.size() + 1, {-1.0, -1.0});
            magnitudesAsFloat(values.data(), count, 2.0, b, out.data(), copying ? copy.data() : nullptr);
            for (std::int32_t i = 0; i < count; ++i) {
                const auto at = static_cast<std::size_t>(i);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[at]),
                          std::bit_cast<std::uint32_t>(magnitudeAsFloat(values[at], 2.0, b)))
                    << "value " << i << " of " << count << ", scale " << b;
                if (copying) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(copy[at].real()),
                              std::bit_cast<std::uint64_t>(values[at].real()))
                        << "copy of value " << i << " of " << count;
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(copy[at].imag()),
                              std::bit_cast<std::uint64_t>(values[at].imag()))
                        << "copy of value " << i << " of " << count;
                }
            }
            ASSERT_EQ(out[static_cast<std::size_t>(count)], -1.0f);
            ASSERT_EQ(copy[static_cast<std::size_t>(count)], std::complex<double>(-1.0, -1.0));
        }
    }
}

// Ordinary values only, which the wide passes take whole, in every
// position of a step and with the remainders after it; then one edge value
// in each position of a run of ordinary ones, which sends the run back to
// the single values.
TEST(MagnitudeAsFloat, ManyOrdinaryValuesAtOnceGiveTheSingleValuesBits)
{
    test::TestNoise noise(5);
    std::vector<std::complex<double>> values;
    for (int k = 0; k < 4000; ++k)
        values.push_back({noise.next() * std::exp2(std::round(noise.next() * 20.0)),
                          noise.next() * std::exp2(std::round(noise.next() * 20.0))});
    for (const double b : {1.0 / 128.0, 1.0 / 512.0})
        expectManyGiveTheSingleValuesBits(values, {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 3999}, b);
    const std::complex<double> edges[] = {{0.0, 0.0}, {std::numeric_limits<double>::infinity(), 1.0},
                                          {std::numeric_limits<double>::quiet_NaN(), 1.0}, {1e39, 0.0}};
    for (std::size_t at = 0; at < 9; ++at) {
        std::vector<std::complex<double>> run(values.begin(), values.begin() + 9);
        run[at] = edges[at % std::size(edges)];
        expectManyGiveTheSingleValuesBits(run, {8, 9}, 1.0 / 128.0);
    }
}

// The wide forms against the single one, on a mix where
// neighbouring values take different paths: ordinary values, values by a
// float midpoint, and the edges; odd counts leave a last value alone.
TEST(MagnitudeAsFloat, ManyAtOnceGiveTheSingleValuesBits)
{
    test::TestNoise noise(11);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::complex<double> edges[] = {{0.0, 0.0},   {-0.0, 0.0},   {1e-310, 0.0}, {1e-160, 1e-160},
                                          {3e-38, 0.0}, {1e300, 1e300}, {3.4e38, 0.0}, {1e39, 0.0},
                                          {inf, 1.0},   {1.0, -inf},   {nan, 1.0},    {0.0, nan}};
    std::vector<std::complex<double>> values;
    for (int k = 0; k < 20000; ++k) {
        if (k % 5 == 1) {
            // By a midpoint between two floats, for the scale 2 / 128.
            const auto f = static_cast<float>(std::exp2(noise.next() * 30.0));
            const double midpoint = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f * f))) / 2.0;
            const double m = midpoint + std::round(noise.next() * 3.0) * std::ldexp(1.0, std::ilogb(midpoint) - 52);
            values.push_back({m * 0.6 * 64.0, m * 0.8 * 64.0});
        } else if (k % 5 == 3) {
            values.push_back(edges[static_cast<std::size_t>(k / 5) % std::size(edges)]);
        } else {
            values.push_back({noise.next() * std::exp2(std::round(noise.next() * 40.0)),
                              noise.next() * std::exp2(std::round(noise.next() * 40.0))});
        }
    }
    for (const double b : {1.0 / 128.0, 1.0 / 512.0}) {
        for (const std::int32_t count : {0, 1, 2, 7, static_cast<std::int32_t>(values.size()) - 1}) {
            std::vector<float> out(values.size() + 1, -1.0f);
            magnitudesAsFloat(values.data() + 1, count, 2.0, b, out.data());
            for (std::int32_t i = 0; i < count; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[static_cast<std::size_t>(i)]),
                          std::bit_cast<std::uint32_t>(magnitudeAsFloat(values[static_cast<std::size_t>(i) + 1], 2.0, b)))
                    << "value " << i + 1 << " of " << count << ", scale " << b;
            ASSERT_EQ(out[static_cast<std::size_t>(count)], -1.0f);  // nothing written past the count
        }
    }
}

} // namespace
} // namespace ktr
