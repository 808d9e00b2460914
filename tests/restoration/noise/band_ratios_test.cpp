// The treble recovery's limited band ratios: the AVX2 and AVX-512 lanes give
// every bin the bits of the one-bin form, at the edges of its selects and
// clamps too.

#include "restoration/noise/band_ratios_avx.h"

#include "dsp/cpu_features.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

TEST(BandRatios, LanesMatchTheOneBinForm)
{
    if (!cpuHasAvx2())
        GTEST_SKIP() << "no AVX2";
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
    const BandRatioInputs b{low.data(), high.data(), in.data(), noise.data(), out.data(), 0.7, 0.3, 15.85};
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

} // namespace
} // namespace ktr
