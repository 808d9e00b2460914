#pragma once
// Periodic-lag search: how well a short window and its surroundings are
// predicted by a copy of themselves one period earlier or later.
//
//   LagSearchWorkspace ws;
//   ws.prepare (maxWindowLength, maxLag, sideCount)
//       sizes every vector and builds one FFT plan per power of two the
//       search can meet for windows up to maxWindowLength samples and lags up
//       to maxLag; the only call that allocates.
//   LagSearchResult r = findPeriodicLag (ws, source, start, end, minLag,
//                                        maxLag, sideCount)
//       source (position) -> double reads the signal; positions below 0 read
//       as 0 without asking it. Searches lags minLag .. maxLag for the window
//       [start, end) of length L with sideCount windows of L on each side:
//         correlation  normalised correlation of the two side contexts
//                      (sideCount x L samples before and after the window)
//                      with their copies shifted back by the best lag, >= 0
//         ratio        residual energy of the window after the best
//                      one-period prediction, over the upper median of the
//                      same residual of the 2 x sideCount side windows
//       {0, 1e9} when L <= 0, the lag range is empty or minLag <= 0, or the
//       side contexts are silent. A periodic event predicts itself as well as
//       its neighbours do (small ratio); a click in periodic material does not.
//   residualAfterLag (ws, position, length, lag)
//       energy left in ws.samples[position .. position + length) after the
//       better of the predictions from lag samples before or after.
//   periodAlignedRatio (ws, source, result, start, end, sideCount, low, high)
//       the ratio of the last search on [start, end) measured again against
//       side windows a whole number of best lags away, the same phase of the
//       neighbouring periods (see below).
//
// Both sides are cross-correlated with all lags at once by one forward FFT
// each (the context and its lagged source packed as real and imaginary
// parts) and one inverse FFT of the accumulated cross spectrum. Energies
// and correlations far below what the running sums or the transform can
// resolve (near-silence after or around loud material) are summed directly,
// so a correlation never passes 1 by rounding. Within the prepared sizes the
// search allocates nothing; the stages each keep a workspace of their own.

#include "dsp/fft_plan.h"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ktr {

struct LagSearchResult {
    double correlation = 0.0;
    double ratio = 1e9;
};

struct LagSearchWorkspace {
    LagSearchWorkspace() = default;
    LagSearchWorkspace(LagSearchWorkspace&&) noexcept = default;
    LagSearchWorkspace& operator=(LagSearchWorkspace&&) noexcept = default;
    LagSearchWorkspace(const LagSearchWorkspace&) = delete;
    LagSearchWorkspace& operator=(const LagSearchWorkspace&) = delete;

    void prepare(std::int32_t maxWindowLength, std::int32_t maxLag, std::int32_t sideCount);
    // The plan for size n (a power of two); built here only when prepare did
    // not foresee the size.
    FftPlan& planFor(std::int32_t n);

    std::vector<double> samples;       // the window with its contexts
    std::vector<double> energies;      // running energies: energies[i] = sum of samples[0 .. i)^2
    std::vector<double> sideResiduals; // residuals of the side windows
    AlignedVector<std::complex<double>> transform;
    AlignedVector<std::complex<double>> crossSpectrum;
    std::vector<FftPlan> plans; // plans[k] has size 2^k (or is empty)

    // The last search's best lag (0 when none), the window's residual after
    // it and the least denominator of the ratio.
    std::int32_t bestLag = 0;
    double windowResidual = 0.0;
    double residualFloor = 0.0;
};

// The search on ws.samples, already holding window length + 2 C values
// (C = maxLag + sideCount x windowLength, the window at index C).
LagSearchResult findPeriodicLagInSamples(LagSearchWorkspace& ws, std::int32_t windowLength,
                                         std::int32_t minLag, std::int32_t maxLag, std::int32_t sideCount);

double residualAfterLag(const LagSearchWorkspace& ws, std::int64_t position, std::int32_t length,
                        std::int32_t lag);

template <typename Source>
LagSearchResult findPeriodicLag(LagSearchWorkspace& ws, const Source& source, std::int64_t start,
                                std::int64_t end, std::int32_t minLag, std::int32_t maxLag,
                                std::int32_t sideCount)
{
    const std::int64_t length = end - start;
    if (length <= 0 || maxLag < minLag || minLag <= 0 || sideCount <= 0) return {};
    const std::int64_t context = maxLag + sideCount * length;
    const std::int64_t total = length + 2 * context;
    ws.samples.resize(static_cast<std::size_t>(total));
    const std::int64_t first = start - context;
    for (std::int64_t i = 0; i < total; ++i) {
        const std::int64_t position = first + i;
        ws.samples[static_cast<std::size_t>(i)] = position < 0 ? 0.0 : static_cast<double>(source(position));
    }
    return findPeriodicLagInSamples(ws, static_cast<std::int32_t>(length), minLag, maxLag, sideCount);
}

// The window's residual over the upper median of the residuals of side
// windows at u x step before and after it (u = 1 .. sideCount), step the
// smallest whole number of best lags that is at least the window length. A
// pulse of voiced material is then compared with the neighbouring pulses,
// not with the quiet part of its period, which any jitter or shimmer would
// leave far better predicted. Each side window is predicted from one lag
// before or after it, never from samples of the window itself; windows and
// predictions must lie inside [low, high) of the source, and a window without
// a prediction does not count. Returns result.ratio when the search found no
// lag or no side window counts. Allocates nothing within the prepared sizes.
template <typename Source>
double periodAlignedRatio(LagSearchWorkspace& ws, const Source& source, const LagSearchResult& result,
                          std::int64_t start, std::int64_t end, std::int32_t sideCount, std::int64_t low,
                          std::int64_t high)
{
    const std::int64_t lag = ws.bestLag;
    const std::int64_t length = end - start;
    if (lag <= 0 || length <= 0) return result.ratio;
    const std::int64_t step = (length + lag - 1) / lag * lag;
    ws.sideResiduals.clear();
    for (std::int64_t u = 1; u <= sideCount; ++u) {
        for (const std::int64_t p : {start - u * step, start + u * step}) {
            if (p < low || p + length > high) continue;
            // The predictions from one lag before and after, unless they
            // leave the source or overlap the window.
            const std::int64_t sources[2] = {p - lag, p + lag};
            bool usable[2];
            for (int k = 0; k < 2; ++k) {
                const std::int64_t q = sources[k];
                usable[k] = !(q < low || q + length > high || (q < end && q + length > start));
            }
            // The window's energy and each source's energy and product with
            // it: five sums side by side, each adding its terms in order from
            // 0 (an unusable source reads the window instead, unused).
            const std::int64_t q0 = usable[0] ? sources[0] : p;
            const std::int64_t q1 = usable[1] ? sources[1] : p;
            double energy = 0.0;
            double sourceEnergy[2] = {0.0, 0.0};
            double dot[2] = {0.0, 0.0};
            for (std::int64_t i = 0; i < length; ++i) {
                const double x = source(p + i);
                const double a = source(q0 + i);
                const double b = source(q1 + i);
                energy += x * x;
                sourceEnergy[0] += a * a;
                dot[0] += a * x;
                sourceEnergy[1] += b * b;
                dot[1] += b * x;
            }
            double residual = energy;
            bool predicted = false;
            for (int k = 0; k < 2; ++k) {
                if (!usable[k] || !(sourceEnergy[k] > 0.0)) continue;
                residual = std::min(residual, std::max(energy - dot[k] * dot[k] / sourceEnergy[k], 0.0));
                predicted = true;
            }
            if (predicted) ws.sideResiduals.push_back(residual);
        }
    }
    if (ws.sideResiduals.empty()) return result.ratio;
    const auto middle = ws.sideResiduals.begin() + static_cast<std::ptrdiff_t>(ws.sideResiduals.size() / 2);
    std::nth_element(ws.sideResiduals.begin(), middle, ws.sideResiduals.end());
    return ws.windowResidual / std::max(*middle, ws.residualFloor);
}

} // namespace ktr
