/*
 * Splits a spectrum into six bands by subtracting neighbouring low-pass curves, so the weights of
 * a bin sum to 1 apart from rounding.
 */
#include "restoration/declick/declicker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ktr {

double crossoverWeight(double f, double fc)
{
    const double octaves = std::log2(std::max(f, 1.0) / fc);
    if (octaves <= -0.25)
        return 1.0;
    if (octaves >= 0.25)
        return 0.0;
    // The cosine falls from 1 through 0 to -1 across the half octave, giving weights 1, 0.5 at fc
    // itself, and 0.
    return 0.5 + 0.5 * std::cos(2.0 * std::numbers::pi * octaves + std::numbers::pi / 2.0);
}

void DeClicker::crossoverWeights(std::int32_t e, std::vector<double>& out) const
{
    static constexpr double kEdges[kCrossoverBandCount - 1] = {250.0, 1000.0, 4000.0, 8000.0, 16000.0};
    const std::int32_t bins = e / 2 + 1;
    out.assign(static_cast<std::size_t>(kCrossoverBandCount) * static_cast<std::size_t>(bins), 0.0);
    for (std::int32_t i = 0; i < bins; ++i) {
        const double f = static_cast<double>(i) * sampleRate / static_cast<double>(e);
        double below = 0.0;  // the low-pass weight of the previous edge
        for (std::int32_t m = 0; m < kCrossoverBandCount; ++m) {
            const double lowPass = m < kCrossoverBandCount - 1 ? crossoverWeight(f, kEdges[m]) : 1.0;
            // At 1000 Hz the low-pass weights are 0, 0.5 and then 1, so bands 1 and 2 get 0.5
            // each.
            out[static_cast<std::size_t>(m * bins + i)] = m == 0 ? lowPass : lowPass - below;
            below = lowPass;
        }
    }
}

} // namespace ktr
