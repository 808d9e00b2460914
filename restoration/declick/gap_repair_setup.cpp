// Set-up of the gap repair's work room: every vector gets the capacity of the
// largest repair the rate allows and every transform size a context can
// need is prepared, so that no repair allocates, not even the first.

#include "restoration/declick/declicker.h"

#include "dsp/power_of_two.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

void reserve(std::vector<double>& v, std::int64_t count)
{
    v.reserve(static_cast<std::size_t>(count));
}

} // namespace

void DeClicker::prepareGapRepair()
{
    // The longest span a repair meets: the longest multi-band region with
    // its repair margins.
    const std::int64_t maxGap = maxRegionMultiBand + std::lround(0.008 * sampleRate);
    const std::int32_t lagSpan = static_cast<std::int32_t>(std::lround(pitchMaxLagMs * 0.001 * sampleRate));
    const std::int32_t shortOrder = std::min(
        std::max(static_cast<std::int32_t>(std::lround(std::min(scale, 1.0) * pitchMaxOrder)), 16), maxArOrder);
    // The long-term polynomial has up to R + L + 1 taps.
    const std::int64_t maxOrder = std::max<std::int64_t>(maxArOrder, shortOrder + lagSpan);
    const std::int64_t contextSpan = std::max<std::int64_t>(std::lround(robustContextMs * 0.001 * sampleRate), 32);
    const std::int32_t maxContext = 16 * maxArOrder;
    const std::int32_t maxTransform =
        std::max({nextPowerOfTwo(maxContext + maxArOrder + 1), nextPowerOfTwo(3 * lagSpan),
                  nextPowerOfTwo(shortOrder + 2 * lagSpan + 1)});

    reserve(arAutocorrelation, maxArOrder + 1);
    reserve(arCoefficients, maxArOrder);
    reserve(levinsonScratch, std::max(maxArOrder, shortOrder) + 1);
    reserve(pairedLevinsonScratch, shortOrder + 1);
    reserve(arPolynomial, maxArOrder + 1);
    reserve(pitchPolynomial, maxOrder + 1);
    reserve(knownSamples, std::max(maxGap + 2 * maxOrder, contextSpan + maxOrder));
    reserve(arResidual, std::max(maxGap + maxOrder, contextSpan));
    reserve(rightHandSides, 2 * maxGap);
    reserve(toeplitzColumn, maxGap);
    reserve(interpolated, maxGap);
    reserve(excitation, maxGap);
    reserve(rawNoise, maxGap + maxOrder);
    reserve(squaredErrors, 2 * contextSpan);
    tapIndices.reserve(static_cast<std::size_t>(maxOrder) + 1);
    for (std::vector<double>& v : toeplitzScratch)
        reserve(v, maxGap);
    for (AlignedVector<std::complex<double>>& v : arFftBuffers)
        v.reserve(static_cast<std::size_t>(maxTransform));
    for (std::int32_t i = 0; i < 2; ++i) {
        reserve(pitchAutocorrelations[i], shortOrder + 1);
        reserve(pitchCoefficients[i], shortOrder);
        reserve(pitchEnergyPrefix[i], 3 * static_cast<std::int64_t>(lagSpan) + 1);
        reserve(refineWork[i], maxGap);
    }
    repairWindows.reserve(std::max({maxContext, 2 * lagSpan, 2 * bandMeasureSpan}),
                          {maxContext, 2 * bandMeasureSpan, 2 * lagSpan, 2 * (bandMeasureSpan - maxArOrder)});

    // Short contexts near the start of the stream need the small sizes too.
    for (std::int32_t k = 0; k <= ceilLog2(maxTransform); ++k)
        fftPlans[static_cast<std::size_t>(k)].init(1 << k);
}

} // namespace ktr
