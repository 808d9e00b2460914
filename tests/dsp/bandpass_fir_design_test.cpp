/*
 * Checks the Bessel function I0, sinc and a clamped linear step against known values, then the FIR
 * band designer through its taps and their frequency response. A helper sums that response
 * straight from the taps, so the band checks need no transform. Band edges are fractions of
 * Nyquist. The designs are expected to have unit gain at a reference frequency: DC for a low-pass,
 * the centre for a band-pass and Nyquist for a high-pass.
 */
#include "dsp/bandpass_fir_design.h"
#include "dsp/bessel_i0.h"
#include "dsp/linear_step.h"
#include "dsp/sinc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ktr {
namespace {

// |H| at a frequency given as a fraction of Nyquist.
double magnitude(const std::vector<double>& h, double fraction)
{
    const double omega = fraction * std::numbers::pi;
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i) {
        // Real and imaginary parts of the sum of h[i] exp(-j omega i). Phase counts from tap 0,
        // not the centre tap; hypot drops that delay.
        re += h[i] * std::cos(omega * static_cast<double>(i));
        im -= h[i] * std::sin(omega * static_cast<double>(i));
    }
    return std::hypot(re, im);
}

TEST(BesselI0, KnownValuesAndSeries)
{
    EXPECT_EQ(besselI0(0.0), 1.0);
    EXPECT_DOUBLE_EQ(besselI0(5.0), 27.23987182360445);
    EXPECT_DOUBLE_EQ(besselI0(-5.0), 27.23987182360445);
    EXPECT_DOUBLE_EQ(besselI0(1.0), 1.2660658777520082);
    // I0(20) is about 4.4e7, so dividing by the reference turns the absolute tolerance into a
    // relative one.
    EXPECT_NEAR(besselI0(20.0) / 43558282.559553533, 1.0, 1e-14);
}

TEST(Sinc, ValuesAndZeros)
{
    EXPECT_EQ(sinc(0.0), 1.0);
    // sin(pi/2) / (pi/2) = 2/pi: the normalised sinc, whose zeros lie at the nonzero integers.
    EXPECT_NEAR(sinc(0.5), 2.0 / std::numbers::pi, 1e-16);
    EXPECT_NEAR(sinc(-0.5), 2.0 / std::numbers::pi, 1e-16);
    for (const double k : {1.0, 2.0, -3.0})
        EXPECT_NEAR(sinc(k), 0.0, 1e-16) << k;
}

TEST(LinearStep, ClampsToTheRamp)
{
    struct Case {
        double x, lo, hi, expected;
    };
    // The last case has a ramp wholly below zero: (-3 + 4) / (-2 + 4) = 0.5. All expected values
    // are exact in binary, so equality is tested without a tolerance.
    const Case cases[] = {{-1.0, 0.0, 2.0, 0.0}, {0.0, 0.0, 2.0, 0.0}, {1.0, 0.0, 2.0, 0.5},
                          {2.0, 0.0, 2.0, 1.0},  {5.0, 0.0, 2.0, 1.0}, {-3.0, -4.0, -2.0, 0.5}};
    for (const Case& c : cases)
        EXPECT_EQ(linearStep(c.x, c.lo, c.hi), c.expected) << c.x;
}

TEST(DesignBandpassFir, LowpassHasUnitDcGainAndIsSymmetric)
{
    const std::vector<double> h = designBandpassFir(41, {{0.0, 0.5}}, 5.0);
    ASSERT_EQ(h.size(), 41u);
    double sum = 0.0;
    for (const double tap : h)
        sum += tap;
    // The response at DC is the plain sum of the taps.
    EXPECT_NEAR(sum, 1.0, 1e-15);
    // Symmetric up to the rounding of the Kaiser argument.
    for (std::size_t i = 0; i < h.size(); ++i)
        EXPECT_NEAR(h[i], h[h.size() - 1 - i], 1e-17) << i;
    // Even offsets from the centre of a half-band low-pass vanish.
    for (const std::size_t k : {2u, 4u, 10u, 20u})
        EXPECT_NEAR(h[20 + k], 0.0, 1e-16) << k;
}

// Pass and stop bands of the three forms (low-pass, band-pass, high-pass)
// against the design: a Kaiser window of beta 6 keeps sidelobes near -63 dB,
// its transition about 0.08 of Nyquist wide at 101 taps.
TEST(DesignBandpassFir, PassAndStopBandsMatchTheDesign)
{
    struct Case {
        FirBand band;
        double normaliseAt;
    };
    const Case cases[] = {{{0.0, 0.3}, 0.0}, {{0.3, 0.6}, 0.45}, {{0.4, 1.0}, 1.0}};
    const double transition = 0.06;
    for (const Case& c : cases) {
        const std::vector<double> h = designBandpassFir(101, {c.band}, 6.0);
        EXPECT_NEAR(magnitude(h, c.normaliseAt), 1.0, 1e-13) << c.band.lo << " " << c.band.hi;
        for (double f = 0.0; f <= 1.0; f += 0.0025) {
            // An edge at 0 or 1 has no transition. The band 0.3 to 0.6 is checked as pass from
            // 0.36 to 0.54 and as stop up to 0.24 and from 0.66; frequencies between are left
            // unchecked.
            const bool pass = f >= c.band.lo + (c.band.lo > 0 ? transition : 0) &&
                              f <= c.band.hi - (c.band.hi < 1 ? transition : 0);
            const bool stop = f <= c.band.lo - transition || f >= c.band.hi + transition;
            if (pass) {
                EXPECT_NEAR(magnitude(h, f), 1.0, 2e-3) << c.band.lo << " " << c.band.hi << " at " << f;
            }
            if (stop) {
                EXPECT_LT(magnitude(h, f), 1.5e-3) << c.band.lo << " " << c.band.hi << " at " << f;
            }
        }
    }
}

// The stages' decimation anti-alias filter: 2 x 10 D + 1 taps, edge 1/D.
TEST(DesignBandpassFir, DecimationFilterHalvesAtItsEdge)
{
    for (const std::int32_t d : {2, 4}) {
        // D = 2 gives 41 taps with the edge at 0.5, D = 4 gives 81 taps with the edge at 0.25. The
        // gain passes through about one half at the edge.
        const std::vector<double> h = designBandpassFir(2 * 10 * d + 1, {{0.0, 1.0 / d}}, 5.0);
        EXPECT_NEAR(magnitude(h, 0.0), 1.0, 1e-14);
        EXPECT_NEAR(magnitude(h, 1.0 / d), 0.5, 0.02) << d;
        EXPECT_LT(magnitude(h, 1.6 / d), 5e-3) << d;
    }
}

TEST(DesignBandpassFir, DegenerateArguments)
{
    EXPECT_TRUE(designBandpassFir(0, {{0.0, 0.5}}, 5.0).empty());
    const std::vector<double> one = designBandpassFir(1, {{0.0, 0.5}}, 5.0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], 1.0);
    // Without bands there is no gain to normalise; the result keeps its length and is all zeros.
    EXPECT_EQ(designBandpassFir(5, {}, 5.0), std::vector<double>(5, 0.0));
}

} // namespace
} // namespace ktr
