// DeClicker::repairLowFrequencyTail: a long low-frequency region gets the
// part of its signal below about 1 kHz replaced by an autoregressive
// interpolation at 1/16 of the rate, then its first 6 ms the full-band gap
// repair. A short region gets the gap repair whole.

#include "restoration/declick/declicker.h"

#include "restoration/declick/floor_division.h"

#include "dsp/hann_window.h"
#include "dsp/levinson_durbin.h"
#include "dsp/toeplitz_solver.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

// Rebuilds the slow part of a long gap on a coarse grid and adds only the difference to
// processedRing. prepareLowFrequencyTail must run first, because it fills the window that the
// repair reads and reserves its buffers. The repair then low-passes and decimates, fits one
// predictor to both sides, solves for the gap samples and upsamples their correction. Without
// enough context, or if the solve fails, the ring skips this correction and only the head goes
// through repairRegion.
constexpr std::int64_t kFactor = 16;
// Must be no less than kWindowLength and kOrder, or the left window and the filter history would
// start before the decimated buffer.
constexpr std::int32_t kContext = 432;     // decimated samples either side of the gap
constexpr std::int32_t kOrder = 48;
constexpr std::int32_t kWindowLength = 384;

std::size_t at(std::int64_t i)
{
    return static_cast<std::size_t>(i);
}

} // namespace

void DeClicker::prepareLowFrequencyTail()
{
    hannWindow(kWindowLength, lowFrequencyWindow);
    const std::int64_t guard = static_cast<std::int64_t>(0.0015 * sampleRate);
    // The longest region that reaches the tail repair, with its guards and
    // the rounding to the decimated grid.
    const std::int64_t longest = std::max<std::int64_t>(lowFrequencyMaxLength, maxRegionMultiBand);
    // Rounding the start down and the end up can add nearly two grid steps, hence + 2: samples 15
    // to 33 span 18, and 18 / 16 + 2 = 3 covers cells 0 to 3.
    const std::int64_t n = (longest + 2 * guard) / kFactor + 2;
    lowFrequencySignal.reserve(at(n + 2 * kContext));
    lowFrequencyPolynomial.reserve(at(kOrder) + 1);
    for (auto* v : {&knownSamples, &arResidual, &rightHandSides, &toeplitzColumn, &interpolated,
                    &toeplitzScratch[0], &toeplitzScratch[1]})
        v->reserve(std::max(v->capacity(), at(n + 2 * kOrder)));
    arAutocorrelation.reserve(std::max(arAutocorrelation.capacity(), at(kOrder) + 1));
    arCoefficients.reserve(std::max(arCoefficients.capacity(), at(kOrder)));
    levinsonScratch.reserve(std::max(levinsonScratch.capacity(), at(kOrder) + 1));
}

void DeClicker::repairLowFrequencyTail(std::int64_t start, std::int64_t end)
{
    const std::int64_t headLength = static_cast<std::int64_t>(0.006 * sampleRate);
    if (end - start <= headLength) {
        repairRegion(start, end);
        return;
    }
    const std::int64_t guard = static_cast<std::int64_t>(0.0015 * sampleRate);
    // At 48 kHz the guard is 72 samples, so a region 10000 to 10480 gives e = 620, g = 660 and 40
    // unknown decimated samples.
    const std::int64_t e = floorDiv(start - guard, kFactor);
    const std::int64_t g = ceilDiv(end + guard, kFactor);
    const std::int64_t k = lowPassHalfLength;
    const std::int64_t reach = kFactor * kContext;

    // The filter reaches k samples beyond the outermost decimated positions, so all of that must
    // lie at or after 0 and already be written.
    if (e * kFactor - reach - k >= 0 && written >= g * kFactor + k + reach) {
        // Decimation: the low-pass only at every 16th position, folded.
        const auto n = static_cast<std::int32_t>(g - e);
        const auto h = static_cast<std::int32_t>(n + 2 * kContext);
        lowFrequencySignal.resize(at(h));
        double* d = lowFrequencySignal.data();
        const double* c = lowPassFir.data();
        const auto x = [this](std::int64_t t) { return processedRing[at(t & ringMask)]; };
        for (std::int32_t i = 0; i < h; ++i) {
            const std::int64_t t = (e - kContext + i) * kFactor;
            double v = c[k] * x(t);
            // Folding relies on symmetric taps around c[k]: one coefficient serves both t - j and
            // t + j.
            for (std::int64_t j = 1; j <= k; ++j) v += c[k + j] * (x(t - j) + x(t + j));
            d[i] = v;
        }

        // Autocorrelation of the 384 windowed samples on either side.
        arAutocorrelation.resize(at(kOrder) + 1);
        double* r = arAutocorrelation.data();
        const double* w = lowFrequencyWindow.data();
        const double* left = d + (kContext - kWindowLength);
        const double* right = d + kContext + n;
        for (std::int32_t l = 0; l <= kOrder; ++l) {
            double sumLeft = 0.0;
            double sumRight = 0.0;
            for (std::int32_t m = 0; m < kWindowLength - l; ++m) {
                sumLeft += left[m] * w[m] * (left[l + m] * w[l + m]);
                sumRight += right[m] * w[m] * (right[l + m] * w[l + m]);
            }
            // The sides are summed separately, so no lag product pairs samples across the damaged
            // gap.
            r[l] = sumLeft + sumRight;
        }

        bool solved = false;
        if (r[0] > 0.0) {
            // Slightly raising lag zero keeps the recursion well conditioned for nearly
            // predictable signals.
            r[0] = r[0] * 1.00001;
            arCoefficients.resize(at(kOrder));
            // A failed recursion still leaves usable coefficients.
            levinsonDurbin(r, kOrder, arCoefficients.data(), levinsonScratch);
            lowFrequencyPolynomial.resize(at(kOrder) + 1);
            double* a = lowFrequencyPolynomial.data();
            a[0] = 1.0;
            for (std::int32_t j = 1; j <= kOrder; ++j) a[j] = -arCoefficients[at(j - 1)];

            // Least-squares interpolation of the decimated gap.
            knownSamples.resize(at(n + 2 * kOrder));
            double* known = knownSamples.data();
            for (std::int32_t i = 0; i < n + 2 * kOrder; ++i) {
                const std::int32_t y = kContext - kOrder + i;
                // Gap samples, at known[48] to known[47 + n], are zeroed so that the residual
                // holds only what the known neighbours contribute.
                known[i] = y >= kContext && y < kContext + n ? 0.0 : d[y];
            }
            arResidual.resize(at(n + kOrder));
            double* residual = arResidual.data();
            // These n + kOrder outputs are exactly the prediction errors that some gap sample
            // influences; the last one reaches 48 samples past the gap.
            for (std::int32_t m = 0; m < n + kOrder; ++m) {
                double v = 0.0;
                for (std::int32_t j = 0; j <= kOrder; ++j) v += a[j] * known[m + kOrder - j];
                residual[m] = v;
            }
            rightHandSides.resize(at(n));
            double* rhs = rightHandSides.data();
            for (std::int32_t m = 0; m < n; ++m) {
                double v = 0.0;
                for (std::int32_t j = 0; j <= kOrder; ++j) v += a[j] * residual[m + j];
                // Correlating the residual with the same filter gives the right side of the normal
                // equations, negated because the gap must cancel the known part.
                rhs[m] = -v;
            }
            toeplitzColumn.resize(at(n));
            double* column = toeplitzColumn.data();
            // The matrix depends only on the lag between two gap samples, so one column describes
            // it; beyond lag 48 the filter copies no longer overlap and entries are zero.
            for (std::int32_t m = 0; m < n; ++m) {
                double v = 0.0;
                if (m <= kOrder)
                    for (std::int32_t j = 0; j <= kOrder - m; ++j) v += a[j] * a[j + m];
                column[m] = v;
            }
            interpolated.resize(at(n));
            solved = solveToeplitz(column, n, rhs, interpolated.data(), toeplitzScratch[0], toeplitzScratch[1]);
        }

        if (solved) {
            // The correction of the decimated gap, upsampled: only the band
            // below sampleRate / 32 changes, over the region and its guards.
            const std::int64_t big = decimatorHalfLength;
            const double* fir = decimatorFir.data();
            const double* y = interpolated.data();
            const std::int64_t first = e * kFactor - big;
            lastRepairMark = std::max(lastRepairMark, first + 1);
            // y points into this same vector, so from here on y[j] reads the correction, not the
            // interpolated value.
            for (std::int32_t j = 0; j < n; ++j) interpolated[at(j)] = y[j] - d[kContext + j];
            for (std::int64_t q = first; q < g * kFactor + big; ++q) {
                // Keeps the taps within 0 to 2 * big. With e = 0 and big = 32, q = 40 uses grid
                // samples 1 to 4, if the gap has them, with taps 56, 40, 24 and 8.
                const std::int64_t jFirst = std::max<std::int64_t>(ceilDiv(q - big, kFactor) - e, 0);
                const std::int64_t jLast = std::min<std::int64_t>(floorDiv(q + big, kFactor) - e, n - 1);
                double v = 0.0;
                for (std::int64_t j = jFirst; j <= jLast; ++j) v += y[j] * fir[q + big - (e + j) * kFactor];
                // Adding in place is possible because d was computed in full before the first
                // write.
                processedRing[at(q & ringMask)] += v;
            }
        }
    }
    repairRegion(start, std::min(end, start + headLength));
}

} // namespace ktr
