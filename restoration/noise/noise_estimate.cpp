// NoiseReducer noise estimate and mask shaping: the per-bin floor, a low
// rank of the history of five-frame levels, the logistic noise probability with
// its decision-directed refinement, and the erosion, opening, dilation and
// closing of the presence over time.

#include "restoration/noise/noise_reducer.h"

#include "dsp/scaled_log10_float.h"
#include "dsp/sliding_percentile.h"
#include "restoration/noise/activity_energy.h"
#include "restoration/noise/decision_estimate.h"
#include "restoration/noise/exp_exceeds.h"
#include "restoration/noise/float_lanes.h"
#include "restoration/noise/mask_passes_avx.h"
#include "restoration/noise/row_sums.h"
#include "restoration/noise/smoothing_amount.h"
#include "restoration/noise/unit_clamp.h"
#include "restoration/noise/wide_pass.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace ktr {

namespace {

constexpr std::int32_t kMaxMeanRadius = 8;

// out[i] := the largest (Max) or the least value of bin i over the history
// rows of frames a - radius .. a + radius.
template <bool Max>
void extremeOverFrames(const NoiseReducer& r, const std::vector<float>& history, std::int64_t a,
                       std::int32_t radius, float* out, FrameExtreme<Max>& blocks)
{
    const std::int32_t end = r.powerEnd;
    if (r.blockExtremes) {
        blocks.compute([&](std::int64_t j) { return history.data() + r.rowOf(j); }, a, end, out);
        return;
    }
    const float* first = history.data() + r.rowOf(a - radius);
    std::copy(first, first + end, out);
    for (std::int64_t j = -radius + 1; j <= radius; ++j)
        pickInto<Max>(out, history.data() + r.rowOf(a + j), end);
}

// The bins i < end whose neighbourhood i - radius .. i + radius lies inside
// 0 .. last: [first, past). Only the bins outside it need clamped indices.
struct InnerBins {
    std::int32_t first, past;
};

InnerBins innerBins(std::int32_t end, std::int32_t radius, std::int32_t last)
{
    const std::int32_t first = std::min(radius, end);
    return {first, std::max(first, std::min(end, last - radius + 1))};
}

// out[i] := the mean of in over bins i - radius .. i + radius (indices
// clamped to 0 .. last), summed in that order. The inner bins sum into `sums`
// (the same additions per bin, in vector lanes): over the neighbours in
// registers up to kMaxMeanRadius, else one neighbour at a time.
void meanOverBins(const float* in, float* out, double* sums, std::int32_t end, std::int32_t radius,
                  std::int32_t last)
{
    const double count = 2.0 * radius + 1.0;
    const InnerBins inner = innerBins(end, radius, last);
    const auto clamped = [&](std::int32_t i) {
        double sum = 0.0;
        for (std::int32_t j = -radius; j <= radius; ++j)
            sum += in[std::clamp(i + j, 0, last)];
        return static_cast<float>(sum / count);
    };
    for (std::int32_t i = 0; i < inner.first; ++i)
        out[i] = clamped(i);
    const float* shifted[2 * kMaxMeanRadius + 1];
    const std::int32_t taken = std::min(radius, kMaxMeanRadius);
    for (std::int32_t j = -taken; j <= taken; ++j)
        shifted[j + taken] = in + inner.first + j;
    if (taken == radius) {
        rowSums(shifted, 2 * radius + 1, inner.past - inner.first, sums + inner.first);
    } else {
        std::fill(sums + inner.first, sums + inner.past, 0.0);
        for (std::int32_t j = -radius; j <= radius; ++j) {
            const float* row = in + j;
            for (std::int32_t i = inner.first; i < inner.past; ++i)
                sums[i] += row[i];
        }
    }
    runWide([out, sums, count, first = inner.first, past = inner.past]() __attribute__((always_inline)) {
        float* const means = out;
        const double* const summed = sums;
        const double n = count;
        for (std::int32_t i = first; i < past; ++i)
            means[i] = static_cast<float>(summed[i] / n);
    });
    for (std::int32_t i = inner.past; i < end; ++i)
        out[i] = clamped(i);
}

// out[i] := the largest (Max) or the least of in over bins i - radius ..
// i + radius (indices clamped to 0 .. last), taken in that order.
template <bool Max>
void extremeOverBins(const float* in, float* out, std::int32_t end, std::int32_t radius, std::int32_t last)
{
    const InnerBins inner = innerBins(end, radius, last);
    const auto pick = [](float v, float x) { return Max ? std::max(v, x) : std::min(v, x); };
    const auto clamped = [&](std::int32_t i) {
        float v = in[std::clamp(i - radius, 0, last)];
        for (std::int32_t j = -radius + 1; j <= radius; ++j)
            v = pick(v, in[std::clamp(i + j, 0, last)]);
        return v;
    };
    for (std::int32_t i = 0; i < inner.first; ++i)
        out[i] = clamped(i);
    // The inner bins one neighbour at a time, a pass over the bins each.
    std::copy(in + inner.first - radius, in + inner.past - radius, out + inner.first);
    for (std::int32_t j = -radius + 1; j <= radius; ++j)
        pickInto<Max>(out + inner.first, in + inner.first + j, inner.past - inner.first);
    for (std::int32_t i = inner.past; i < end; ++i)
        out[i] = clamped(i);
}

} // namespace

void NoiseReducer::estimateNoise(std::int64_t t)
{
    const size_t rowT = rowOf(t);
    const float* power = powerHistory.data() + rowT;
    const float* level = levelHistory.data() + rowT;
    float* floorRow = floorHistory.data() + rowT;

    const double energy = rowEnergy[static_cast<size_t>((t < 0 ? 0 : t) % historyLength)];
    activeRun = energy > kActivityEnergy ? activeRun + 1 : 0;
    const bool enters = activeRun >= fftSize / hop + 2;
    std::int64_t slot = 0;
    if (enters) {
        slot = historyCount % historyFrames;
        ++historyCount;
        // The ring cells the replacements below read mostly left the cache
        // since the last frame: fetched while the five-frame levels form.
        floorOrder.prefetchLanes(static_cast<std::int32_t>(slot), floorEnd);
    }
    const std::int64_t fill = std::min<std::int64_t>(historyCount, historyFrames);
    const auto rank = static_cast<std::int32_t>(fill > 0 ? std::lround((fill - 1) * 0.05) : 0);

    const float weighing = settings.weighing;
    const double w = weighing == weighing ? std::clamp(static_cast<double>(weighing), -5.0, 5.0) : -5.0;
    const double offset = tuning.presenceOffset + tuning.weighingScale * w;

    // Floor: the rank of the bin's five-frame levels in the history. The
    // level is only needed when it enters the history or stands in for an
    // empty one.
    const size_t rows[5] = {rowOf(t - 2), rowOf(t - 1), rowT, rowOf(t + 1), rowOf(t + 2)};
    const std::int32_t firstRow = t >= 2 ? 0 : static_cast<std::int32_t>(2 - t);
    float* entry = floorEntry.data();
    if (enters || fill == 0) {
        // The five-frame sums (each bin's additions in frame order), then
        // their levels.
        double* sums = scratchSum.data();
        const float* summed[5];
        for (std::int32_t j = firstRow; j < 5; ++j)
            summed[j - firstRow] = powerHistory.data() + rows[j];
        rowSums(summed, 5 - firstRow, floorEnd, sums);
        for (std::int32_t i = 0; i < floorEnd; ++i)
            sums[i] = 0.2 * sums[i] + 1e-24;
        scaledLog10ToFloat(sums, floorEnd, 10.0, entry);
    }
    if (enters) {
        floorOrder.replaceLanes(static_cast<std::int32_t>(slot), entry, floorEnd, rank, floorRow);
    } else if (fill > 0) {
        for (std::int32_t i = 0; i < floorEnd; ++i)
            floorRow[i] = floorOrder.least(i, rank);
    } else {
        std::copy(entry, entry + floorEnd, floorRow);
    }

    const std::int32_t probabilityEnd = powerEnd;
    const std::int32_t h = medianHalfWidth;
    const std::int32_t last = bins - 1;
    if (fill > 0) {
        const std::int32_t r = floorFilterRadius;
        const std::int32_t openEnd = std::min(probabilityEnd + h, bins);
        const std::int32_t minEnd = std::min(openEnd + r, bins);
        const std::int32_t meanEnd = std::min(minEnd + r, bins);
        const std::int32_t meanRadius = tuning.floorMeanRadius;
        const float* smoothed = floorRow;
        if (meanRadius > 0) {
            meanOverBins(floorRow, meanFloor.data(), scratchSum.data(), meanEnd, meanRadius, last);
            smoothed = meanFloor.data();
        }
        extremeOverBins<false>(smoothed, minFloor.data(), minEnd, r, last);
        extremeOverBins<true>(minFloor.data(), openedFloor.data(), openEnd, r, last);
        slidingPercentile(openedFloor.data(), bins, h, 2 * h + 1, h, medianBuffer.data(), percentileScratch, 0,
                          probabilityEnd);
        for (std::int32_t i = 0; i < probabilityEnd; ++i)
            floorDeviation[i] = openedFloor[i] - medianBuffer[i];
    }
    slidingPercentile(level, bins, h, 2 * h + 1, h, medianBuffer.data(), percentileScratch, 0, probabilityEnd);

    const double deviationSpan = std::max(tuning.deviationZeroDb - tuning.deviationFullDb, 1e-6);
    const double beta = tuning.decisionWeight;
    const bool decide = fill > 0 && beta > 0.0;
    // At full decision weight the logistic only matters where it exceeds the
    // decision-directed term; where it certainly does not, it is not computed.
    const bool skipLogistic = skipUnreadWork && beta == 1.0;
    const double capFactor = std::pow(10.0, tuning.lowBandCapDb * 0.1);
    const bool cap = tuning.lowBandCapDb > 0.0;
    float* probability = noiseProbability.data() + rowT;
    // The per-bin steps run as passes over the bins, the same operations in
    // the same order per bin, so that all but the cached powers and the
    // exponentials vectorise: the logistic's argument, the noise power, the
    // decision-directed estimate, the probability and the clean power.
    // The constants in locals: stores through `argument` could otherwise
    // alias them, which keeps the loop from vectorising.
    double* argument = scratchArgument.data();
    const double deviationZero = tuning.deviationZeroDb;
    const double deviationWeight = tuning.deviationWeight;
    const double contrastWeight = tuning.levelContrastWeight;
    const double snrWeight = tuning.snrWeight;
    const double slope = tuning.frequencySlope;
    const float* deviation = floorDeviation.data();
    const float* median = medianBuffer.data();
    const double* octave = octaveOffset.data();
    const bool deviates = fill > 0;
    runWide([=]() __attribute__((always_inline)) {
        double* const out = argument;
        const float* const levels = level;
        const float* const floors = floorRow;
        const float* const deviations = deviation;
        const float* const medians = median;
        const double* const octaves = octave;
        const double zero = deviationZero, span = deviationSpan, weight = deviationWeight;
        const double contrast = contrastWeight, snr = snrWeight, shift = offset, tilt = slope;
        const bool deviating = deviates;
        const std::int32_t end = probabilityEnd;
        for (std::int32_t i = 0; i < end; ++i) {
            const double x = levels[i];
            const double f = floors[i];
            double dev = 0.0;
            if (deviating) {
                const double u = clampToUnit((zero - (x - f)) / span);
                dev = deviations[i] * weight * u;
            }
            const double z = contrast * (x - medians[i] - dev) + snr * (x - f);
            out[i] = z - shift - tilt * octaves[i];
        }
    });
    if (!decide) {
        for (std::int32_t i = 0; i < probabilityEnd; ++i)
            probability[i] = static_cast<float>(1.0 / (1.0 + std::exp(argument[i])));
        return;
    }
    const double* noise = openedFloorPower.powers(openedFloor.data(), probabilityEnd);
    double* xi = scratchXi.data();
    double* q = scratchTerm.data();
    decisionEstimate(power, noise, cleanPower.data(), probabilityEnd,
                     {tuning.noisePowerFactor, tuning.decisionJumpFactor, tuning.decisionSmoothing, beta}, xi, q);
    const auto refine = [&](std::int32_t i) {
        const double p = 1.0 / (1.0 + std::exp(argument[i]));
        q[i] = std::max((1.0 - beta) * p + q[i], p);
    };
    if (skipLogistic) {
        // Where e^y certainly exceeds xi, 1 + e^y rounds to at least 1 + xi
        // and the logistic lies at or below 1 / (xi + 1): at full decision
        // weight the maximum takes its first term (0 x p plus that), q as it
        // stands. The test runs 64 bins to a word of bits without a branch
        // (which bins pass is as good as random), then the bins left refine.
        for (std::int32_t b = 0; b < probabilityEnd; b += 64) {
            const std::int32_t n = std::min(probabilityEnd - b, 64);
            for (std::uint64_t left = expUndecidedBits(argument + b, xi + b, n); left != 0; left &= left - 1)
                refine(b + std::countr_zero(left));
        }
    } else {
        for (std::int32_t i = 0; i < probabilityEnd; ++i)
            refine(i);
    }
    const std::int32_t capEnd = cap ? std::min(lowBandCapEnd, probabilityEnd) : 0;
    for (std::int32_t i = 0; i < capEnd; ++i)
        q[i] = std::min(capFactor / (xi[i] + 1.0), q[i]);
    runWide([clean = cleanPower.data(), q, power, probability,
             end = probabilityEnd]() __attribute__((always_inline)) {
        double* const cleaned = clean;
        const double* const estimate = q;
        const float* const powers = power;
        float* const probabilities = probability;
        const std::int32_t count = end;
        for (std::int32_t i = 0; i < count; ++i) {
            cleaned[i] = (1.0 - estimate[i]) * (1.0 - estimate[i]) * powers[i];
            probabilities[i] = static_cast<float>(estimate[i]);
        }
    });
}

void NoiseReducer::erodeMaskOverTime(std::int64_t a)
{
    // The least presence 1 - p is 1 minus the largest p (1 - p rounds monotonically).
    float* out = erodedPresence.data() + rowOf(a);
    extremeOverFrames<true>(*this, noiseProbability, a, erodeDelay, out, erodeExtreme);
    runWide([out, end = powerEnd]() __attribute__((always_inline)) {
        float* const eroded = out;
        const std::int32_t count = end;
        for (std::int32_t i = 0; i < count; ++i)
            eroded[i] = 1.0f - eroded[i];
    });
}

void NoiseReducer::openMaskOverTime(std::int64_t a)
{
    const std::int32_t d = erodeDelay;
    const size_t row = rowOf(a);
    const float* p = noiseProbability.data() + row;
    const float* level = levelHistory.data() + row;
    const float* floorRow = floorHistory.data() + row;
    float* out = openedPresence.data() + row;
    const double s = smoothingStrength(settings.smoothing, tuning.smoothingFullScale);
    if (!(s > 0.0)) {
        for (std::int32_t i = 0; i < powerEnd; ++i)
            out[i] = 1.0f - p[i];
        return;
    }
    // The opening's maximum of the eroded rows gathers into `out` first.
    extremeOverFrames<true>(*this, erodedPresence, a, d, out, openExtreme);
    const double span = tuning.openHighDb - tuning.openLowDb;
    const double openHigh = tuning.openHighDb;
    const std::int32_t end = powerEnd;
    // Per bin: the weight's ratio, its clamp, the opened presence in single
    // precision; eight bins at a time in AVX-512 lanes or four in AVX lanes
    // where the processor has them, then two in SSE2 lanes, by the same
    // operations.
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = !useAvx512 && cpuHasAvx();
    std::int32_t i = useAvx512 ? openPassAvx512(level, floorRow, p, out, end, openHigh, span, s)
                     : useAvx  ? openPassAvx(level, floorRow, p, out, end, openHigh, span, s)
                               : 0;
#if defined(__SSE2__)
    const __m128d highLanes = _mm_set1_pd(openHigh);
    const __m128d spanLanes = _mm_set1_pd(span);
    const __m128d strength = _mm_set1_pd(s);
    const __m128d zero = _mm_setzero_pd();
    const __m128 one = _mm_set1_ps(1.0f);
    for (; i + 2 <= end; i += 2) {
        const __m128d above = _mm_sub_pd(lanes::load2(level + i), lanes::load2(floorRow + i));
        const __m128d w = lanes::unitClamp(_mm_div_pd(_mm_sub_pd(highLanes, above), spanLanes));
        const __m128d g = _mm_cvtps_pd(_mm_sub_ps(one, lanes::loadPair(p + i)));
        const __m128d gap = _mm_max_pd(zero, _mm_sub_pd(g, lanes::load2(out + i)));
        lanes::store2(out + i, _mm_sub_pd(g, _mm_mul_pd(_mm_mul_pd(strength, w), gap)));
    }
#endif
    for (; i < end; ++i) {
        const double w = clampToUnit((openHigh - (static_cast<double>(level[i]) - floorRow[i])) / span);
        const double g = 1.0f - p[i];
        const double h = out[i];
        out[i] = static_cast<float>(g - s * w * std::max(g - h, 0.0));
    }
}

void NoiseReducer::dilateMaskOverTime(std::int64_t a)
{
    extremeOverFrames<true>(*this, openedPresence, a, closeDelay, dilatedPresence.data() + rowOf(a), dilateExtreme);
}

void NoiseReducer::closeMaskOverTime(std::int64_t a)
{
    const std::int32_t e = closeDelay;
    const size_t row = rowOf(a);
    const float* g = openedPresence.data() + row;
    float* out = closedPresence.data() + row;
    const double s = smoothingStrength(settings.smoothing, tuning.smoothingFullScale);
    extremeOverFrames<false>(*this, dilatedPresence, a, e, out, closeExtreme);
    // Per bin the closed presence in single precision, eight bins at a time
    // in AVX-512 lanes or four in AVX lanes where the processor has them,
    // then two in SSE2 lanes, by the same operations.
    const std::int32_t end = powerEnd;
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = !useAvx512 && cpuHasAvx();
    std::int32_t i = useAvx512 ? closePassAvx512(g, out, end, s) : useAvx ? closePassAvx(g, out, end, s) : 0;
#if defined(__SSE2__)
    const __m128d strength = _mm_set1_pd(s);
    const __m128d zero = _mm_setzero_pd();
    for (; i + 2 <= end; i += 2) {
        const __m128d x = lanes::load2(g + i);
        const __m128d gap = _mm_max_pd(zero, _mm_sub_pd(lanes::load2(out + i), x));
        lanes::store2(out + i, _mm_add_pd(x, _mm_mul_pd(gap, strength)));
    }
#endif
    for (; i < end; ++i) {
        const double c = out[i];
        const double x = g[i];
        out[i] = static_cast<float>(x + std::max(c - x, 0.0) * s);
    }
}

} // namespace ktr
