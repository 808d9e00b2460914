// Roughness refinement of a gap repair: the repaired span may be no rougher
// (mean squared first difference) than its surroundings, so a too-loud
// excitation is turned down and a too-rough interpolation is smoothed.

#include "restoration/declick/declicker.h"

#include "restoration/declick/clamped_quadratic_root.h"
#include "restoration/declick/gap_repair_constants.h"
#include "restoration/declick/ring_span.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

using gap_repair::at;
using gap_repair::kMedianToMeanSquare;
using gap_repair::kMinRobustValues;

// First difference i = 0 .. n of a span value(0 .. n - 1) set between the
// values before and after it.
template <typename Value>
double spanDifference(const Value& value, std::int32_t n, std::int32_t i, double before, double after)
{
    if (i == 0)
        return value(0) - before;
    if (i == n)
        return after - value(n - 1);
    return value(i) - value(i - 1);
}

struct SpanValues {
    const double* v;
    double operator()(std::int32_t i) const { return v[i]; }
};

// The factor t in 0..1 on the scaled part that brings the mean over the
// n + 1 differences of (fixed + t scaled)^2 down to the target.
template <typename Fixed, typename Scaled>
double roughnessScaleFactor(double target, std::int32_t n, const Fixed& fixed, const Scaled& scaled)
{
    double scaledPower = 0.0;
    double cross = 0.0;
    double fixedPower = 0.0;
    for (std::int32_t i = 0; i <= n; ++i) {
        const double f = fixed(i);
        const double u = scaled(i);
        scaledPower += u * u;
        cross += f * u;
        fixedPower += f * f;
    }
    const double count = static_cast<double>(n) + 1.0;
    return clampedQuadraticRoot(target, scaledPower / count, 2.0 * (cross / count), fixedPower / count);
}

} // namespace

void DeClicker::refineRepair(std::int64_t start, std::int64_t end, std::vector<double>& interpolatedOut,
                             std::vector<double>& excitationOut)
{
    const std::int32_t n = static_cast<std::int32_t>(end - start);
    if (n < 3)
        return;

    // Target roughness from the squared first differences of the
    // surroundings.
    const std::int64_t span = std::max<std::int64_t>(std::lround(robustContextMs * 0.001 * sampleRate), 16);
    const std::int64_t ranges[2][2] = {
        {std::max(start - span, std::max<std::int64_t>(written - historyLength + 2, 1)), start},
        {end + 1, std::min(written, end + span)}};
    squaredErrors.clear();
    for (const auto& range : ranges) {
        double previous = range[0] < range[1] ? ringSample(processedRing, ringMask, range[0] - 1) : 0.0;
        for (std::int64_t q = range[0]; q < range[1]; ++q) {
            const double x = ringSample(processedRing, ringMask, q);
            squaredErrors.push_back((x - previous) * (x - previous));
            previous = x;
        }
    }
    const std::size_t count = squaredErrors.size();
    if (count < kMinRobustValues)
        return;
    const auto middle = squaredErrors.begin() + static_cast<std::ptrdiff_t>(count / 2);
    std::nth_element(squaredErrors.begin(), middle, squaredErrors.end());
    const double target = *middle * roughnessScale * kMedianToMeanSquare;

    double* y = interpolatedOut.data();
    double* w = excitationOut.data();
    const double before = ringSample(processedRing, ringMask, start - 1);
    const double after = ringSample(processedRing, ringMask, end);
    const auto dy = [&](std::int32_t i) { return spanDifference(SpanValues{y}, n, i, before, after); };
    const std::int32_t halfWidth = std::max(static_cast<std::int32_t>(std::lround(sampleRate * 6.25e-05)), 1);
    const double averageLength = static_cast<double>(2 * halfWidth + 1);

    if (splitExcitation != 0) {
        // Only the high-pass part of the excitation is scaled: its low part
        // is the moving average with zeros outside the gap.
        std::vector<double>& low = refineWork[0];
        low.resize(at(n));
        for (std::int32_t i = 0; i < n; ++i) {
            double sum = 0.0;
            for (std::int32_t j = std::max(i - halfWidth, 0); j <= std::min(i + halfWidth, n - 1); ++j)
                sum += w[j];
            low[at(i)] = sum / averageLength;
        }
        const auto high = [&](std::int32_t i) { return w[i] - low[at(i)]; };
        const double t = roughnessScaleFactor(
            target, n,
            [&](std::int32_t i) { return dy(i) + spanDifference(SpanValues{low.data()}, n, i, 0.0, 0.0); },
            [&](std::int32_t i) { return spanDifference(high, n, i, 0.0, 0.0); });
        if (t < 1.0) {
            for (std::int32_t i = 0; i < n; ++i)
                w[i] = low[at(i)] + t * (w[i] - low[at(i)]);
        }
    } else {
        const double t = roughnessScaleFactor(target, n, dy, [&](std::int32_t i) {
            return spanDifference(SpanValues{w}, n, i, 0.0, 0.0);
        });
        if (t < 1.0) {
            for (std::int32_t i = 0; i < n; ++i)
                w[i] = t * w[i];
        }
    }

    // The interpolation alone rougher than the limit: blend it towards its
    // moving average (of the signal with the surroundings outside the gap).
    double interpolationRoughness = 0.0;
    for (std::int32_t i = 0; i <= n; ++i)
        interpolationRoughness += dy(i) * dy(i);
    if (!(interpolationRoughness / (static_cast<double>(n) + 1.0) > target * roughnessLimit))
        return;

    std::vector<double>& smooth = refineWork[1];
    smooth.resize(at(n));
    for (std::int32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::int32_t j = i - halfWidth; j <= i + halfWidth; ++j)
            sum += (j >= 0 && j < n) ? y[j] : ringSample(processedRing, ringMask, start + j);
        smooth[at(i)] = sum / averageLength;
    }
    const auto ds = [&](std::int32_t i) { return spanDifference(SpanValues{smooth.data()}, n, i, before, after); };
    const double t = roughnessScaleFactor(target, n, ds, [&](std::int32_t i) { return dy(i) - ds(i); });
    for (std::int32_t i = 0; i < n; ++i)
        y[i] = smooth[at(i)] + t * (y[i] - smooth[at(i)]);
}

} // namespace ktr
