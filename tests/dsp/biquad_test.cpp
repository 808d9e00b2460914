/*
 * Compares second-order filter designs in three ways: the analytic magnitude, the transfer
 * function evaluated from the coefficients, and the gain measured by running a sine through the
 * filter. The first two together check the design, the third also checks the recursion and its
 * state. Further tests follow the recursion sample by sample against the difference equation, and
 * check that a new design keeps the state while a reset clears it.
 */
#include "dsp/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace ktr {
namespace {

constexpr double kButterworthQ = 0.7071067811865476;

// Magnitude of the analog prototype mapped by the bilinear transform with
// its frequency prewarped at the corner: s = j tan(w/2) / tan(w0/2).
double analyticMagnitude(bool highpass, double hz, double cornerHz, double rate, double q)
{
    // Frequency relative to the corner, so the corner is at omega = 1. There the denominator is 1
    // / q and both forms have magnitude q, for example 0.7071 for the Butterworth value.
    const double omega = std::tan(std::numbers::pi * hz / rate) / std::tan(std::numbers::pi * cornerHz / rate);
    const double denominator = std::sqrt((1.0 - omega * omega) * (1.0 - omega * omega) + omega * omega / (q * q));
    return (highpass ? omega * omega : 1.0) / denominator;
}

// Magnitude of the designed coefficients' transfer function.
double coefficientMagnitude(const Biquad& f, double hz, double rate)
{
    // z1 is z^-1 on the unit circle. The leading 1 in the denominator means that the coefficients
    // are already divided by a0.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs((f.b0 + f.b1 * z1 + f.b2 * z2) / (1.0 + f.a1 * z1 + f.a2 * z2));
}

// Steady-state gain of process() for a sine, by correlation over whole cycles.
double measuredGain(Biquad f, double hz, double rate)
{
    // These first samples are run but not correlated, so that the start-up transient does not leak
    // into the gain.
    const int settle = 48000;
    const int cycles = 50;
    // 50 cycles of 2000 Hz at 44100 Hz are 1102.5 samples, rounded to 1103. The window can thus
    // miss whole cycles by up to half a sample, which the tolerance of the comparison has to
    // cover.
    const int length = static_cast<int>(std::lround(cycles * rate / hz));
    double inPhase = 0.0, quadrature = 0.0;
    for (int i = 0; i < settle + length; ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * i / rate;
        const double y = f.process(std::sin(phase));
        if (i >= settle) {
            inPhase += y * std::sin(phase);
            quadrature += y * std::cos(phase);
        }
    }
    // An output A sin(phase + p) gives sums of about A length / 2 times cos p and sin p; hypot
    // removes the phase shift p and the factor 2 / length restores A.
    return 2.0 * std::hypot(inPhase, quadrature) / length;
}

TEST(Biquad, DefaultIsTheIdentity)
{
    Biquad f;
    for (const double x : {1.0, -0.5, 3.25, 0.0})
        EXPECT_EQ(f.process(x), x);
}

TEST(Biquad, DesignsFollowTheAnalyticResponse)
{
    struct Case {
        bool highpass;
        double cornerHz, rate, q;
    };
    const Case cases[] = {{true, 40.0, 48000.0, kButterworthQ},   {true, 2000.0, 44100.0, kButterworthQ},
                          {true, 500.0, 96000.0, 2.0},            {false, 4000.0, 48000.0, kButterworthQ},
                          {false, 2000.0, 44100.0, kButterworthQ}, {false, 1000.0, 96000.0, 0.5}};
    for (const Case& c : cases) {
        Biquad f;
        if (c.highpass)
            f.designHighpass(c.cornerHz, c.rate, c.q);
        else
            f.designLowpass(c.cornerHz, c.rate, c.q);
        for (const double ratio : {0.1, 0.5, 1.0, 2.0, 8.0}) {
            const double hz = c.cornerHz * ratio;
            // Leaves out sines near or above Nyquist: a 4000 Hz corner at 48000 Hz with ratio 8
            // would ask for 32000 Hz, past the limit of 21600.
            if (hz >= 0.45 * c.rate)
                continue;
            const double expected = analyticMagnitude(c.highpass, hz, c.cornerHz, c.rate, c.q);
            // The tolerance turns relative once the response exceeds 1, as at the corner of the q
            // = 2 case, where it is 2.
            EXPECT_NEAR(coefficientMagnitude(f, hz, c.rate), expected, 1e-9 * std::max(expected, 1.0))
                << (c.highpass ? "high" : "low") << "-pass " << c.cornerHz << " at " << hz;
            EXPECT_NEAR(measuredGain(f, hz, c.rate), expected, 2e-3)
                << (c.highpass ? "high" : "low") << "-pass " << c.cornerHz << " at " << hz;
        }
        // The corner is 3 dB down for Butterworth Q.
        if (c.q == kButterworthQ) {
            EXPECT_NEAR(coefficientMagnitude(f, c.cornerHz, c.rate), std::sqrt(0.5), 1e-10);
        }
    }
}

TEST(Biquad, RumbleHighpassBlocksDcAndPassesNyquist)
{
    Biquad f;
    f.designHighpass(40.0, 48000.0, kButterworthQ);
    // At DC z^-1 is 1, so the numerator is the sum of the b coefficients, and a high-pass needs it
    // to vanish.
    EXPECT_NEAR(f.b0 + f.b1 + f.b2, 0.0, 1e-15);
    EXPECT_NEAR(coefficientMagnitude(f, 0.0, 48000.0), 0.0, 1e-12);
    EXPECT_NEAR(coefficientMagnitude(f, 24000.0, 48000.0), 1.0, 1e-12);

    Biquad l;
    l.designLowpass(4000.0, 48000.0, kButterworthQ);
    EXPECT_NEAR(coefficientMagnitude(l, 0.0, 48000.0), 1.0, 1e-12);
    EXPECT_NEAR(coefficientMagnitude(l, 24000.0, 48000.0), 0.0, 1e-12);
}

// process() is the transposed direct form II of the difference equation
// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
TEST(Biquad, ProcessRealisesTheDifferenceEquation)
{
    Biquad f;
    f.designLowpass(3000.0, 44100.0, kButterworthQ);
    const std::vector<double> x{1.0, 0.0, -0.5, 0.25, 2.0, 0.0, 0.0, 0.0, -1.0, 0.5};
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (const double v : x) {
        // The reference feeds back its own past outputs, not those of the filter, so an error in
        // process() cannot carry over into the expected values.
        const double expected = f.b0 * v + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        EXPECT_NEAR(f.process(v), expected, 1e-15);
        // The older values move first; assigning x1 or y1 earlier would lose the sample that x2 or
        // y2 needs.
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = expected;
    }
}

TEST(Biquad, NewDesignKeepsTheStateAndResetClearsIt)
{
    Biquad f;
    f.designHighpass(40.0, 48000.0, kButterworthQ);
    for (int i = 0; i < 10; ++i)
        f.process(i % 3 == 0 ? 1.0 : -0.25);
    const double z1 = f.z1, z2 = f.z2;
    // With a zero state, the checks below could not tell keeping it from clearing it.
    ASSERT_NE(z1, 0.0);
    f.designLowpass(2000.0, 48000.0, kButterworthQ);
    EXPECT_EQ(f.z1, z1);
    EXPECT_EQ(f.z2, z2);
    f.designHighpass(1000.0, 44100.0, kButterworthQ);
    EXPECT_EQ(f.z1, z1);
    EXPECT_EQ(f.z2, z2);

    // After a reset the filter answers exactly as a fresh one of the same design.
    f.reset();
    Biquad fresh;
    fresh.designHighpass(1000.0, 44100.0, kButterworthQ);
    for (int i = 0; i < 20; ++i) {
        const double x = i == 0 ? 1.0 : (i % 5 == 0 ? -0.5 : 0.0);
        // Equal coefficients and equal state give equal bits, so no tolerance is needed.
        EXPECT_EQ(f.process(x), fresh.process(x)) << i;
    }
}

} // namespace
} // namespace ktr
