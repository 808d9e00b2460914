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
//
// Both sides are cross-correlated with all lags at once by one forward FFT
// each (the context and its lagged source packed as real and imaginary
// parts) and one inverse FFT of the accumulated cross spectrum. Within the
// prepared sizes the search allocates nothing; the stages each keep a
// workspace of their own.

#include "dsp/fft_plan.h"

#include <complex>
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
    std::vector<std::complex<double>> transform;
    std::vector<std::complex<double>> crossSpectrum;
    std::vector<FftPlan> plans; // plans[k] has size 2^k (or is empty)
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

} // namespace ktr
