/*
 * Computes high-pass and low-pass coefficients for process to apply; both designs share their
 * poles and differ only in the numerator.
 */
#include "dsp/biquad.h"

#include <cmath>
#include <numbers>

namespace ktr {

void Biquad::designHighpass(double frequencyHz, double sampleRate, double q)
{
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 + cosW) / 2.0 / a0;
    // This is -2 b0, so the three b sum to zero and DC is blocked.
    b1 = -(1.0 + cosW) / a0;
    b2 = b0;
    a1 = -2.0 * cosW / a0;
    a2 = (1.0 - alpha) / a0;
}

void Biquad::designLowpass(double frequencyHz, double sampleRate, double q)
{
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    const double cosW = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0 = (1.0 - cosW) / 2.0 / a0;
    // With b1 = 2 b0, both b0 + b1 + b2 and 1 + a1 + a2 equal 2 (1 - cosW) / a0: unit gain at DC.
    b1 = (1.0 - cosW) / a0;
    b2 = b0;
    a1 = -2.0 * cosW / a0;
    a2 = (1.0 - alpha) / a0;
}

} // namespace ktr
