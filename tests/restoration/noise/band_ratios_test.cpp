// The treble recovery's limited band ratios: the AVX2 and AVX-512 lanes give
// every bin the bits of the one-bin form, at the edges of its selects and
// clamps too.

#include "restoration/noise/band_ratios_avx.h"

#include "dsp/cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

TEST(BandRatios, LanesMatchTheOneBinForm)
{
    if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Band {
        double in, noise, out;
    };
    // Band sums of input, noise and output: ordinary ratios, input at or
    // below the noise (-0 too), output at, around and below 1e-30, ratios
    // below 1 and above the cap, NaN.
    const std::vector<Band> cases = {
        {4.0, 1.0, 2.0},   {1.0, 1.0, 1.0},   {1.0, 2.0, 1.0},  {-0.0, 0.0, 1.0}, {1.0, 0.0, 1e-30},
        {1.0, 0.0, 2e-30}, {1.0, 0.0, 0.0},   {1.0, 0.0, -1.0}, {1e9, 0.0, 1.0},  {0.5, 0.0, 1.0},
        {nan, 0.0, 1.0},   {1.0, nan, 1.0},   {1.0, 0.0, nan},  {2.0, 0.5, 3.0},  {3e-31, 1e-31, 1.1e-30},
    };
    // Bin i reads the sums at 2i + 1 less those at 2i (held at 0), which
    // gives the band's values exactly.
    const auto count = static_cast<std::int32_t>(cases.size());
    std::vector<std::int32_t> low(cases.size()), high(cases.size());
    std::vector<double> in(2 * cases.size() + 1, 0.0), noise(in), out(in);
    for (std::int32_t i = 0; i < count; ++i) {
        low[i] = high[i] = 2 * i;
        in[2 * i + 1] = cases[i].in;
        noise[2 * i + 1] = cases[i].noise;
        out[2 * i + 1] = cases[i].out;
    }
    const BandRatioInputs b{low.data(), high.data(), in.data(), noise.data(), out.data(),
                            static_cast<std::int32_t>(in.size()), 0.7, 0.3, 15.85};
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    // Starts off the first bin so that the lanes sit differently, and bins
    // past the last whole four (or eight) stay the caller's.
    struct Form {
        std::int32_t (*lanes)(const BandRatioInputs&, std::int32_t, std::int32_t, double*);
        std::int32_t width;
        bool available;
    };
    for (const Form form :
         {Form{limitedBandRatiosAvx2, 4, true}, Form{limitedBandRatiosAvx512, 8, cpuHasAvx512()}}) {
        if (!form.available)
            continue;
        for (const std::int32_t first : {0, 1, 3, 7}) {
            std::vector<double> limited(cases.size(), -1.0);
            const std::int32_t done = form.lanes(b, first, count, limited.data());
            EXPECT_EQ(done, first + (count - first) / form.width * form.width);
            for (std::int32_t i = 0; i < count; ++i) {
                if (i >= first && i < done)
                    EXPECT_EQ(bits(limited[i]), bits(limitedBandRatio(b, i)))
                        << form.width << " " << first << " " << i;
                else
                    EXPECT_EQ(limited[i], -1.0) << form.width << " " << first << " " << i;
            }
        }
    }
}

// Band edges as the reducer lays them out (a sixth of an octave either
// side, up to the row's last sums), edges that spread too far apart for a
// window of neighbouring sums, and edges that fall back and forth: every
// bin gets the one-bin form's bits, the last bands' reads stop at the row's
// end.
TEST(BandRatios, AnyLayoutOfBandEdges)
{
    if (!cpuHasAvx2())
        GTEST_SKIP() << "no AVX2";
    constexpr std::int32_t bins = 513;
    struct Layout {
        const char* name;
        std::int32_t (*low)(std::int32_t);
        std::int32_t (*high)(std::int32_t);
    };
    const Layout layouts[] = {
        {"sixth octave",
         [](std::int32_t i) {
             return std::max(static_cast<std::int32_t>(std::floor(i * 0.8908987181403393)), 1);
         },
         [](std::int32_t i) {
             const auto lo = std::max(static_cast<std::int32_t>(std::floor(i * 0.8908987181403393)), 1);
             return std::min(std::max(static_cast<std::int32_t>(std::ceil(i * 1.122462048309373)), lo),
                             bins - 1);
         }},
        {"wide", [](std::int32_t i) { return i / 4; },
         [](std::int32_t i) { return std::min(3 * i, bins - 1); }},
        {"zigzag", [](std::int32_t i) { return (i * 7) % 61; },
         [](std::int32_t i) { return bins - 1 - (i * 5) % 37; }},
    };
    // Sums of positive powers in order, with a run of silent bins so that
    // some bands' output sum is 0.
    std::vector<double> in(bins + 1, 0.0), noise(in), out(in);
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0;
    };
    for (std::int32_t k = 0; k < bins; ++k) {
        const bool silent = k >= 200 && k < 240;
        in[k + 1] = in[k] + (silent ? 0.0 : next());
        noise[k + 1] = noise[k] + (silent ? 0.0 : 0.3 * next());
        out[k + 1] = out[k] + (silent ? 0.0 : 0.5 * next());
    }
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const Layout& layout : layouts) {
        std::vector<std::int32_t> low(bins), high(bins);
        for (std::int32_t i = 0; i < bins; ++i) {
            low[i] = layout.low(i);
            high[i] = layout.high(i);
        }
        const BandRatioInputs b{low.data(), high.data(), in.data(), noise.data(), out.data(), bins + 1, 1.3,
                                0.4, 3.98};
        for (const bool wide : {false, true}) {
            if (wide && !cpuHasAvx512())
                continue;
            for (const std::int32_t first : {0, 5, 31}) {
                std::vector<double> limited(bins, -1.0);
                const std::int32_t done = wide ? limitedBandRatiosAvx512(b, first, bins, limited.data())
                                               : limitedBandRatiosAvx2(b, first, bins, limited.data());
                EXPECT_EQ(done, first + (bins - first) / (wide ? 8 : 4) * (wide ? 8 : 4));
                for (std::int32_t i = first; i < done; ++i)
                    ASSERT_EQ(bits(limited[i]), bits(limitedBandRatio(b, i)))
                        << layout.name << " " << wide << " " << first << " " << i;
            }
        }
    }
}

} // namespace
} // namespace ktr
