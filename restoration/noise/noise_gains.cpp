// NoiseReducer gain computation: the noise fraction of a frame from its
// shaped presence, the time smoothing of the presence, and the overlap-add
// resynthesis of the noise part.

#include "restoration/noise/noise_reducer.h"

#include "dsp/cpu_features.h"
#include "restoration/noise/db_to_gain.h"
#include "restoration/noise/float_lanes.h"
#include "restoration/noise/mask_passes_avx.h"
#include "restoration/noise/row_sums.h"
#include "restoration/noise/smoothing_amount.h"
#include "restoration/noise/smoothing_window.h"
#include "restoration/noise/unit_clamp.h"
#include "restoration/noise/wide_pass.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

constexpr double kOverlapScale = 2.0 / 3.0;

} // namespace

void NoiseReducer::computeGains(std::int64_t u)
{
    const size_t row = rowOf(u);
    const double smoothing = clampedSmoothing(settings.smoothing);
    if (smoothing == 0.0) {
        const float* p = noiseProbability.data() + row;
        std::copy(p, p + powerEnd, noiseFraction.begin());
    } else {
        const float* level = levelHistory.data() + row;
        const float* floorRow = floorHistory.data() + row;
        const double extra = tuning.smoothingExtraDb * std::clamp((smoothing - 6.0) * 0.25, 0.0, 1.0);
        const double high = tuning.gainWeightHighDb + extra;
        const double span = tuning.gainWeightHighDb - tuning.gainWeightLowDb;
        const std::int32_t end = powerEnd;
        // Per bin the ratio, its clamp, the single precision; eight bins at a
        // time in AVX-512 lanes or four in AVX lanes where the processor has
        // them, then two in SSE2 lanes, by the same operations.
        float* weight = gainWeight.data();
        static const bool useAvx512 = cpuHasAvx512();
        static const bool useAvx = !useAvx512 && cpuHasAvx();
        std::int32_t i = useAvx512 ? gainWeightPassAvx512(level, floorRow, weight, end, high, span)
                         : useAvx  ? gainWeightPassAvx(level, floorRow, weight, end, high, span)
                                   : 0;
#if defined(__SSE2__)
        const __m128d highLanes = _mm_set1_pd(high);
        const __m128d spanLanes = _mm_set1_pd(span);
        for (; i + 2 <= end; i += 2) {
            const __m128d above = _mm_sub_pd(lanes::load2(level + i), lanes::load2(floorRow + i));
            lanes::store2(weight + i, lanes::unitClamp(_mm_div_pd(_mm_sub_pd(highLanes, above), spanLanes)));
        }
#endif
        for (; i < end; ++i) {
            const double above = static_cast<double>(level[i]) - floorRow[i];
            weight[i] = static_cast<float>(clampToUnit((high - above) / span));
        }
        const std::vector<float>& presence = smoothedMask();
        smoothGains(u, smoothing, presence, presence.data() + row);

        // The neighbouring frames' rows, found once for all bins. Presences
        // are never below +0, so their largest value is also the largest
        // with 0 (the start of the per-bin maximum).
        const float* neighbours[2 * SmoothingWindow::kMaxFrames + 1];
        std::int32_t neighbourCount = 0;
        if (tuning.limitToNeighbours && blockExtremes) {
            neighbourExtreme.compute([&](std::int64_t j) { return presence.data() + rowOf(j); }, u, powerEnd,
                                     neighbourPresence.data());
            neighbours[0] = neighbourPresence.data();
            neighbourCount = 1;
        } else if (tuning.limitToNeighbours) {
            const std::int64_t l = frameUnit;
            for (std::int64_t a = std::max<std::int64_t>(u - l, 0); a <= u + l; ++a)
                neighbours[neighbourCount++] = presence.data() + rowOf(a);
        }
        const float* smoothed = smoothedPresence.data();
        float* fraction = noiseFraction.data();
        if (neighbourCount == 1) {
            // One row of neighbour maxima: the same steps as below, in a loop
            // that vectorises.
            const float* n = neighbours[0];
            for (std::int32_t i = 0; i < end; ++i)
                fraction[i] = 1.0f - std::min(smoothed[i], std::max(0.0f, n[i]));
        } else {
            for (std::int32_t i = 0; i < end; ++i) {
                float c = 1.0f;
                if (neighbourCount > 0) {
                    c = 0.0f;
                    for (std::int32_t a = 0; a < neighbourCount; ++a)
                        c = std::max(c, neighbours[a][i]);
                }
                fraction[i] = 1.0f - std::min(smoothed[i], c);
            }
        }
    }

    const Complex* spectrum = spectrumHistory.data() + spectrumRowOf(u);
    const float* fractions = noiseFraction.data();
    const bool placed = placeWeighted(
        [spectrum, fractions](std::int32_t i) { return spectrum[i] * static_cast<double>(fractions[i]); });
    overlapAddWeighted(u, noiseRing, placed);

    if (!isSecondary)
        resynthesize(u, spectrum);
    recoverTreble(u, spectrum);
}

void NoiseReducer::overlapAddWeighted(std::int64_t u, std::vector<double>& ring, bool placed)
{
    if (!placed && skipUnreadWork)
        return;
    const std::int32_t n = fftSize;
    if (fft.reversal.empty())
        fft.executeRealOutput(frame, true);
    else
        fft.runButterfliesRealOutput(frame.data(), true);
    // n is a power of two: multiplying by its exact reciprocal rounds the
    // same real number as dividing by it, so the bits are the same.
    const double inverseSize = 1.0 / n;
    const std::int64_t q = (u + 1) * hop - n;
    // The positions from 0 on, in runs of consecutive ring cells (two where
    // the frame wraps around the ring's end).
    for (std::int32_t i = static_cast<std::int32_t>(std::clamp<std::int64_t>(-q, 0, n)); i < n;) {
        const auto at = static_cast<std::int32_t>((q + i) & mask);
        const std::int32_t run = std::min(n - i, ringSize - at);
        runWide([out = ring.data() + at, w = window.data() + i, x = frame.data() + i, run,
                 inverseSize]() __attribute__((always_inline)) {
            double* const cells = out;
            const double* const weights = w;
            const Complex* const values = x;
            const double scale = inverseSize;
            const std::int32_t count = run;
            for (std::int32_t k = 0; k < count; ++k)
                cells[k] += weights[k] * values[k].real() * kOverlapScale * scale;
        });
        i += run;
    }
}

void NoiseReducer::smoothGains(std::int64_t u, double smoothing, const std::vector<float>& presence,
                               const float* rowU)
{
    const double c = dbToGain(settings.contentDb);
    const double g = dbToGain(settings.noiseDb);
    const double r = c > 0.0 ? std::clamp(g / c, 0.01, 1.0) : 1.0;
    const bool logDomain = tuning.logDomainSmoothing != 0 && r < 0.999;

    const SmoothingWindow extent = smoothingWindow(smoothing, tuning, frameUnit, lookAhead);
    const std::int32_t backFrames = extent.backFrames;
    const std::int32_t count = extent.count();
    const double* weights = extent.weights;
    const double weightSum = extent.weightSum;
    const float* rows[SmoothingWindow::kMaxFrames];
    for (std::int32_t k = 0; k < count; ++k)
        rows[k] = presence.data() + rowOf(u - backFrames + k);

    // Log-domain rows are computed once per frame and kept for the frames
    // that follow, as long as r stays.
    const double* logs[SmoothingWindow::kMaxFrames];
    if (logDomain) {
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int64_t frameIndex = std::max<std::int64_t>(u - backFrames + k, 0);
            const auto slot = static_cast<size_t>(frameIndex % kLogRows);
            double* cached = logPresence.data() + slot * static_cast<size_t>(historyStride);
            if (logFrame[slot] != frameIndex || logRatio[slot] != r) {
                presenceLog.values(rows[k], r, cached, powerEnd);
                logFrame[slot] = frameIndex;
                logRatio[slot] = r;
            }
            logs[k] = cached;
        }
    }

    // Every bin's weighted sum and change add up over the rows in the order
    // of the frames, as for one bin alone; rows of weight 0 add nothing.
    const bool adaptive = tuning.changeAdaptive != 0;
    const std::int32_t pairs = count - 1;
    const std::int32_t end = powerEnd;
    double* sums = smoothingSum.data();
    double weighting[SmoothingWindow::kMaxFrames];
    const double* weightedLogs[SmoothingWindow::kMaxFrames];
    const float* weightedRows[SmoothingWindow::kMaxFrames];
    std::int32_t weighted = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        if (!(weights[k] > 0.0))
            continue;
        weighting[weighted] = weights[k];
        if (logDomain)
            weightedLogs[weighted] = logs[k];
        weightedRows[weighted] = rows[k];
        ++weighted;
    }
    if (logDomain)
        weightedRowMeans(weightedLogs, weighting, weighted, weightSum, end, sums);
    else
        weightedRowMeans(weightedRows, weighting, weighted, weightSum, end, sums);
    double* changes = smoothingChange.data();
    if (adaptive)
        rowChangeSums(rows, count, end, changes);
    // The cached exponential of the log-domain means in a pass of its own;
    // then per bin the clamped presence, the change factor and the blend,
    // eight bins at a time in AVX-512 lanes or four in AVX lanes where the
    // processor has them, then two in SSE2 lanes, by the same operations.
    if (logDomain)
        smoothedExp.values(sums, 0.0, sums, end);
    const double scale = tuning.changeScale;
    const double floor = tuning.changeFloor;
    const double complement = 1.0 - r;
    float* smoothed = smoothedPresence.data();
    const float* weight = gainWeight.data();
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = !useAvx512 && cpuHasAvx();
    const SmoothBlend blend{sums, changes, rowU, weight, smoothed, logDomain,
                            adaptive, r, complement, scale, floor, pairs};
    std::int32_t i = useAvx512 ? smoothBlendPassAvx512(blend, end)
                     : useAvx  ? smoothBlendPassAvx(blend, end)
                               : 0;
#if defined(__SSE2__)
    const __m128d ratioLanes = _mm_set1_pd(r);
    const __m128d complementLanes = _mm_set1_pd(complement);
    const __m128d pairLanes = _mm_set1_pd(pairs);
    const __m128d scaleLanes = _mm_set1_pd(scale);
    const __m128d floorLanes = _mm_set1_pd(floor);
    const __m128d one = _mm_set1_pd(1.0);
    for (; i + 2 <= end; i += 2) {
        __m128d v = _mm_loadu_pd(sums + i);
        if (logDomain)
            v = lanes::unitClamp(_mm_div_pd(_mm_sub_pd(v, ratioLanes), complementLanes));
        __m128d d = one;
        if (adaptive) {
            const __m128d change = _mm_loadu_pd(changes + i);
            const __m128d mean = pairs > 0 ? _mm_div_pd(change, pairLanes) : _mm_setzero_pd();
            d = lanes::clampBetween(_mm_div_pd(mean, scaleLanes), floorLanes, one);
        }
        const __m128d x = lanes::load2(rowU + i);
        const __m128d blend = _mm_mul_pd(_mm_mul_pd(lanes::load2(weight + i), d), _mm_sub_pd(v, x));
        lanes::store2(smoothed + i, _mm_add_pd(x, blend));
    }
#endif
    for (; i < end; ++i) {
        const double v = logDomain ? clampToUnit((sums[i] - r) / complement) : sums[i];
        double d = 1.0;
        if (adaptive) {
            const double mean = pairs > 0 ? changes[i] / pairs : 0.0;
            d = clampBetween(mean / scale, floor, 1.0);
        }
        const double x = rowU[i];
        smoothed[i] = static_cast<float>(x + weight[i] * d * (v - x));
    }
}

} // namespace ktr
