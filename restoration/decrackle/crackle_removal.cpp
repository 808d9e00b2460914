// DeCrackler: the repair of one accepted crackle.

#include "restoration/decrackle/decrackler.h"

#include "dsp/fft_input_order.h"
#include "dsp/power_of_two.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ktr {

namespace {

using Bins = AlignedVector<std::complex<double>>;

// Makes the first n / 2 + 1 bins the spectrum of a real signal.
void mirrorRealSpectrum(Bins& x, std::int32_t n)
{
    for (std::int32_t j = 1; j < n / 2; ++j)
        x[static_cast<std::size_t>(n - j)] = std::conj(x[static_cast<std::size_t>(j)]);
    // Bins 0 and n / 2 are their own mirror images, so they must be real for the inverse transform
    // to be real.
    x[0] = {x[0].real(), 0.0};
    x[static_cast<std::size_t>(n / 2)] = {x[static_cast<std::size_t>(n / 2)].real(), 0.0};
}

// Applies a per-bin weight w to the removal: keep := 1 - (1 - keep) w.
void scaleRemoval(double& keep, double weight)
{
    keep = 1.0 - (1.0 - keep) * weight;
}

} // namespace

// Index into the plans, windows and bin bands, which init builds for each size 1 << k up to
// geometry.fftLength. n must be a power of two in that range: 256 gives 8.
std::int32_t DeCrackler::sizeIndex(std::int32_t n) const
{
    return ceilLog2(n);
}

// Windowed spectrum of the n samples around centre, which lands at index n / 2, the window's peak.
// Fills the first n values of out.
void DeCrackler::crackleSpectrum(const double* ring, std::int64_t mask, std::int64_t centre, std::int32_t n,
                                 AlignedVector<std::complex<double>>& out)
{
    const std::vector<double>& w = crackleWindows[static_cast<std::size_t>(sizeIndex(n))];
    FftPlan& plan = cracklePlans[static_cast<std::size_t>(sizeIndex(n))];
    const std::int64_t first = centre - n / 2;
    // Straight to the places the butterflies want: the transform then skips
    // its permutation pass (same values, same places).
    const FftInputOrder order(plan);
    for (std::int32_t i = 0; i < n; ++i) {
        // Positions before the stream start count as silence; masking a negative one would read an
        // unrelated part of the ring.
        const std::int64_t position = first + i;
        out[static_cast<std::size_t>(order(i))] = {
            position < 0 ? 0.0 : w[static_cast<std::size_t>(i)] * ring[position & mask], 0.0};
    }
    order.transform(plan, out, false);
}

// Four times the core length, held between 0.25 ms and 1 ms. At 48 kHz the limits are 12 and 48,
// so length 2 gives 12 and length 5 gives 20. init sizes its buffers and prepares its windows from
// the same rule, so the two must change together.
std::int32_t crackleCoreOrder(std::int32_t length, double rate)
{
    return std::clamp(4 * length, std::max(static_cast<std::int32_t>(std::lround(0.00025 * rate)), 8),
                      std::max(static_cast<std::int32_t>(std::lround(0.001 * rate)), 16));
}

// Computes replacement samples for the core into crackleCoreResult, from eight orders of context
// on each side, without touching the ring. On false, removeCrackle falls through to the spectral
// path. Length 5 at order 20 solves a segment of 160 + 5 + 160 samples.
bool DeCrackler::interpolateCrackle(std::int64_t start, std::int32_t length, const CrackleRings& rings)
{
    const std::int32_t order = crackleCoreOrder(length, sampleRate);
    const std::int64_t context = 8 * order;
    // Nine orders must exist on each side, one more than the context copied below, both after the
    // stream start and before the write position.
    if (start - 9 * order < 0 || rings.written < start + length + 9 * order) return false;
    const std::int64_t count = length + 2 * context;
    crackleCoreSegment.resize(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        crackleCoreSegment[static_cast<std::size_t>(i)] = rings.output[(start - context + i) & rings.mask];
    return solveCrackleCore(crackleCoreSegment.data(), static_cast<std::int32_t>(context), length, order,
                            static_cast<std::int32_t>(context), tuning.coreExcitation, start,
                            crackleCoreResult, crackleRepair);
}

// Repairs the crackle at a in place in rings.output. The neighbours' band powers set a kept
// fraction per bin, the settings then weaken that removal, and the result either filters an
// interpolated core or scales the crackle's own spectrum.
void DeCrackler::removeCrackle(std::int64_t a, std::int32_t halfWidth, std::int64_t coreStart,
                               std::int32_t coreLength, const CrackleRings& rings,
                               const EngineSettings& settings, const BandFloorTracker& floor)
{
    constexpr std::int32_t kBands = BandFloorTracker::kBandCount;
    const double rate = sampleRate;
    // At least four half-widths, so the taper at the end stays in the middle half of the window.
    // Half-width 84 gives 336, hence 512.
    const std::int32_t n = nextPowerOfTwo(4 * halfWidth);
    const std::int32_t half = n / 2;
    const double binHz = rate / n;
    FftPlan& plan = cracklePlans[static_cast<std::size_t>(sizeIndex(n))];
    const std::vector<double>& window = crackleWindows[static_cast<std::size_t>(sizeIndex(n))];

    // The crackle from the ring that carries earlier repairs, its neighbours
    // from the one that was never repaired.
    Bins& x = crackleClickSpectrum;
    crackleSpectrum(rings.output, rings.mask, a, n, x);
    // Two windows before the crackle and two after, none overlapping the crackle's own. Indices 0
    // and 1 are the earlier side, which both reference modes and the onset test rely on.
    const std::int64_t offsets[4] = {-2 * n, -n, n, 2 * n};
    for (std::int32_t k = 0; k < 4; ++k) {
        crackleSpectrum(rings.analysis, rings.mask, a + offsets[k], n, crackleNeighbourSpectrum);
        for (std::int32_t j = 0; j <= half; ++j)
            neighbourPower[k][static_cast<std::size_t>(j)] =
                std::norm(crackleNeighbourSpectrum[static_cast<std::size_t>(j)]);
    }

    double reference[kBands] = {};
    double crackle[kBands] = {};
    std::int32_t count[kBands] = {};
    // The band of each bin j, bandIndexOf (j x rate / N), from set-up.
    const std::uint8_t* binBands = crackleBinBands[static_cast<std::size_t>(sizeIndex(n))].data();
    const auto bandOfBin = [binBands](std::int32_t j) { return static_cast<std::int32_t>(binBands[j]); };
    for (std::int32_t j = 1; j <= half; ++j) {
        double p[4];
        for (std::int32_t k = 0; k < 4; ++k) p[k] = neighbourPower[k][static_cast<std::size_t>(j)];
        double ref;
        // The median ignores a single loud neighbour: powers 1, 2, 3, 50 give 2.5. The other mode
        // needs p in time order, so only this branch sorts; it would give 26.5.
        if (tuning.referenceMode == 0) {
            std::sort(p, p + 4);
            ref = (p[1] + p[2]) * 0.5;
        } else {
            ref = std::max((p[0] + p[1]) * 0.5, (p[2] + p[3]) * 0.5);
        }
        const std::int32_t band = bandOfBin(j);
        reference[band] += ref;
        crackle[band] += std::norm(x[static_cast<std::size_t>(j)]);
        count[band] += 1;
    }

    double bandKeep[kBands];
    for (std::int32_t i = 0; i < kBands; ++i) {
        bandKeep[i] = 1.0;
        if (count[i] == 0) continue;
        const double least = BandFloorTracker::bandEdges[i] < 8000.0 ? tuning.minKeepLow : tuning.minKeepHigh;
        // The cap at 1 means a band is never amplified. With keepExponent 4, a band at twice its
        // neighbours' power keeps 0.5 ^ 2 = 0.25; at ten times, 0.01 is raised to the least
        // fraction, 0.1.
        bandKeep[i] = std::max(
            std::pow(std::min(reference[i] / (crackle[i] + 1e-30), 1.0), tuning.keepExponent / 2.0), least);
        // Must follow the ratio above, which needs both powers at the same transform size.
        reference[i] = reference[i] * floor.fftSize / n; // in the band floor's units
    }

    // Smoothed 1/4, 1/2, 1/4 across bins to soften the steps between bands, from a copy so that no
    // bin reads an already smoothed one. A step from 1 to 0.2 becomes 1, 0.8, 0.4, 0.2.
    for (std::int32_t j = 0; j <= half; ++j) keepCopy[static_cast<std::size_t>(j)] = bandKeep[bandOfBin(j)];
    for (std::int32_t j = 0; j <= half; ++j)
        crackleKeep[static_cast<std::size_t>(j)] =
            0.5 * keepCopy[static_cast<std::size_t>(j)] +
            0.25 * (keepCopy[static_cast<std::size_t>(std::max(j - 1, 0))] +
                    keepCopy[static_cast<std::size_t>(std::min(j + 1, half))]);

    // Noise Level: bands far above the floor take only part of their attenuation.
    if (settings.noiseLevel < 2 && floor.frameCount > 4) {
        const bool low = settings.noiseLevel == 0;
        const double factor = low ? tuning.lowNoiseFloorFactor : tuning.mediumNoiseFloorFactor;
        const double depth = low ? tuning.lowNoiseMinDepth : tuning.mediumNoiseMinDepth;
        double weight[kBands];
        // A band at ten times the floor gets max(0.6, 0.1) = 0.6 on Low and max(0.8, 0.3) = 0.8 on
        // Medium. A kept fraction of 0.25 at weight 0.6 becomes 1 - 0.75 x 0.6 = 0.55.
        for (std::int32_t i = 0; i < kBands; ++i)
            weight[i] = count[i] == 0 ? 1.0
                                      : std::clamp(std::max(depth, factor * floor.bandFloor[i] /
                                                                       (reference[i] / count[i] + 1e-30)),
                                                   0.0, 1.0);
        for (std::int32_t j = 0; j <= half; ++j)
            scaleRemoval(crackleKeep[static_cast<std::size_t>(j)], weight[bandOfBin(j)]);
    }

    // Spectral onset softening (when onsets are not skipped at detection).
    if (settings.protectTransients && tuning.transientSkip == 0) {
        double before = 1e-30;
        double after = 1e-30;
        for (std::int32_t j = 1; j <= half && j * binHz < tuning.onsetProtectMaxHz; ++j) {
            before += neighbourPower[0][static_cast<std::size_t>(j)] +
                      neighbourPower[1][static_cast<std::size_t>(j)];
            after += neighbourPower[2][static_cast<std::size_t>(j)] +
                     neighbourPower[3][static_cast<std::size_t>(j)];
        }
        // 0 up to onsetRatioStart, 1 from onsetRatioFull, logarithmic between: a power rise of 1.2
        // gives log(1.2 / 1.05) / log(1.4 / 1.05), about 0.46.
        const double q = std::clamp(std::log(after / (before * tuning.onsetRatioStart)) /
                                        std::log(tuning.onsetRatioFull / tuning.onsetRatioStart),
                                    0.0, 1.0);
        if (q > 0.0)
            for (std::int32_t j = 0; j <= half; ++j)
                scaleRemoval(crackleKeep[static_cast<std::size_t>(j)],
                             1.0 - (j * binHz >= 3000.0 ? q * tuning.onsetHighFactor : q));
    }

    // Affect Above: a smoothstep across the octave centred on f0.
    const double f0 = settings.affectAboveHz;
    if (f0 > 25.0) {
        for (std::int32_t j = 0; j <= half; ++j) {
            const double f = std::max(j * binHz, 1.0);
            double weight;
            if (f <= f0 / std::numbers::sqrt2)
                weight = 0.0;
            else if (f >= f0 * std::numbers::sqrt2)
                weight = 1.0;
            else {
                // u runs from 0 to 1 over the octave. For f0 = 1000 Hz nothing is removed below
                // about 707 Hz, everything above about 1414 Hz, and half at 1000 Hz.
                const double u = std::log2(std::numbers::sqrt2 * f / f0);
                weight = (3.0 - 2.0 * u) * u * u;
            }
            scaleRemoval(crackleKeep[static_cast<std::size_t>(j)], weight);
        }
    }

    // Core path: its correction spans a +- N/2, so it must fit the window and
    // land on samples that have not been handed on yet.
    const bool coreFits = coreLength > 0 && -half < coreStart - a && coreStart + coreLength - a < half &&
                          a - half >= rings.readIndex;
    if (coreFits && interpolateCrackle(coreStart, coreLength, rings)) {
        Bins& y = crackleCoreSpectrum;
        std::fill(y.begin(), y.begin() + n, std::complex<double>{0.0, 0.0});
        // Index of the core in a window where a sits at half. Only the difference from the present
        // samples is transformed, so zeros elsewhere mean no change.
        const std::int64_t offset = coreStart - a + half;
        for (std::int32_t t = 0; t < coreLength; ++t)
            y[static_cast<std::size_t>(offset + t)] = {crackleCoreResult[static_cast<std::size_t>(t)] -
                                                           rings.output[(coreStart + t) & rings.mask],
                                                       0.0};
        plan.execute(y, false);
        // Rescales the removal so that the deepest possible one passes the whole correction: with
        // both least fractions at 0.1, keep 0.1 gives 1, keep 0.55 gives 0.5 and keep 1 gives 0.
        const double deepest = 1.0 - std::min(tuning.minKeepLow, tuning.minKeepHigh);
        for (std::int32_t j = 0; j <= half; ++j)
            y[static_cast<std::size_t>(j)] *=
                std::clamp((1.0 - crackleKeep[static_cast<std::size_t>(j)]) / deepest, 0.0, 1.0);
        mirrorRealSpectrum(y, n);
        plan.execute(y, true);
        // Weighting the bins spreads the correction beyond the core, so the whole window is added
        // back. The division by n is the inverse transform's scale.
        for (std::int32_t l = 0; l < n; ++l) {
            const std::int64_t position = a - half + l;
            if (position >= 0)
                rings.output[position & rings.mask] += y[static_cast<std::size_t>(l)].real() / n;
        }
        return;
    }

    // Tapered spectral path: remove the excess with a triangle of half-width H.
    for (std::int32_t j = 0; j <= half; ++j)
        x[static_cast<std::size_t>(j)] *= crackleKeep[static_cast<std::size_t>(j)] - 1.0;
    // x now holds the spectrum times keep - 1, the negative of the excess, so adding it to the
    // ring removes the excess.
    mirrorRealSpectrum(x, n);
    plan.execute(x, true);
    // The triangle reaches zero at +- halfWidth, so the loop stops one sample short.
    for (std::int32_t k = -(halfWidth - 1); k <= halfWidth - 1; ++k) {
        const std::int64_t position = a + k;
        if (position < 0) continue;
        const auto i = static_cast<std::size_t>(half + k);
        // Dividing by window undoes the analysis window. As halfWidth is at most n / 4, the Hann
        // value stays above 0.5 here and the division at most doubles a sample.
        rings.output[position & rings.mask] +=
            (1.0 - static_cast<double>(std::abs(k)) / halfWidth) * (x[i].real() / n) / window[i];
    }
}

} // namespace ktr
