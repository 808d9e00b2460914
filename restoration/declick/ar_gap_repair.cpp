// Autoregressive gap repair: a region of the processed ring is replaced by the
// least-squares interpolation of an AR model fitted on both sides of it, plus
// a seeded excitation at the model's residual level.

#include "restoration/declick/declicker.h"

#include "restoration/declick/click_region.h"
#include "restoration/declick/gap_repair_constants.h"
#include "restoration/declick/scratch_size.h"
#include "restoration/declick/ring_span.h"
#include "restoration/declick/sparse_fir.h"
#include "dsp/cpu_features.h"
#include "dsp/fft_input_order.h"
#include "dsp/levinson_durbin.h"
#include "dsp/power_of_two.h"
#include "dsp/toeplitz_solver.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace ktr {

namespace {

using gap_repair::at;
using gap_repair::kLagZeroLift;

// Mean square of the Hann window: the windowed context carries this share of
// its samples' energy.
constexpr double kHannMeanSquare = 0.375;

#if defined(__x86_64__) || defined(_M_X64)
// The polynomial's autocorrelation of buildInterpolationSystem, tap by tap,
// eight lags at a time in 512-bit registers and the last few under a mask:
// the same product and sum per lag and tap, in list order.
__attribute__((KTR_TARGET_AVX512)) void autocorrelateTapsAvx512(const double* a, const std::int32_t* taps,
                                                                std::int32_t tapCount, std::int32_t p,
                                                                std::int32_t lastLag, double* column)
{
    for (std::int32_t j = 0; j < tapCount; ++j) {
        const std::int32_t k = taps[j];
        const __m512d tap = _mm512_set1_pd(a[k]);
        const std::int32_t count = std::min(lastLag, p - k) + 1;
        for (std::int32_t i = 0; i < count; i += 8) {
            const auto m = count - i >= 8 ? __mmask8(0xFF) : static_cast<__mmask8>((1u << (count - i)) - 1);
            _mm512_mask_storeu_pd(column + i, m,
                                  _mm512_add_pd(_mm512_maskz_loadu_pd(m, column + i),
                                                _mm512_mul_pd(tap, _mm512_maskz_loadu_pd(m, a + k + i))));
        }
    }
}
#else
void autocorrelateTapsAvx512(const double*, const std::int32_t*, std::int32_t, std::int32_t, std::int32_t, double*)
{
}
#endif

} // namespace

void DeClicker::repairRegion(std::int64_t start, std::int64_t end)
{
    const std::int32_t n = static_cast<std::int32_t>(end - start);
    if (n <= 0)
        return;
    const std::int64_t wanted = std::max<std::int64_t>(4 * static_cast<std::int64_t>(n), minArOrder);
    const std::int32_t p = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, maxArOrder));
    if (!fitArModel(start, end, p, 16 * p, arPolynomial, true))
        return;
    if (!interpolate(start, end, arPolynomial, interpolated, excitation))
        return;
    lastRepairMark = std::max(lastRepairMark, start + 1);
    for (std::int32_t i = 0; i < n; ++i)
        processedRing[at((start + i) & ringMask)] = interpolated[at(i)] + excitation[at(i)];
}

bool DeClicker::fitArModel(std::int64_t start, std::int64_t end, std::int32_t order, std::int32_t contextLength,
                           std::vector<double>& polynomial, bool requireContext)
{
    const std::int32_t p = order;
    const std::int64_t leftStart = std::max<std::int64_t>(start - contextLength, 0);
    const std::int32_t leftLength = static_cast<std::int32_t>(start - leftStart);
    const std::int32_t rightLength = static_cast<std::int32_t>(std::min<std::int64_t>(written - end, contextLength));
    // One side of twice the order is enough.
    if (requireContext && leftLength < 2 * p && rightLength < 2 * p)
        return false;

    arAutocorrelation.resize(at(p) + 1);
    double* r = arAutocorrelation.data();
    if (!contextAutocorrelation(leftStart, leftLength, end, rightLength, p, r))
        return false;
    if (r[0] == 0.0) {
        // Digital silence on both sides: any predictor fits it exactly and the
        // least-squares interpolation between zeros is zero, so the gap becomes
        // silence, without excitation. Failing here would keep a click in
        // silence, the most audible kind.
        polynomial.resize(at(p) + 1);
        std::fill(polynomial.begin(), polynomial.end(), 0.0);
        polynomial[0] = 1.0;
        residualVariance = 0.0;
        return true;
    }
    if (!(r[0] > 0.0))
        return false;
    r[0] = r[0] * kLagZeroLift;

    // A failed recursion still leaves the coefficients it reached: they stand.
    arCoefficients.resize(at(p));
    double* c = arCoefficients.data();
    levinsonDurbin(r, p, c, levinsonScratch);

    polynomial.resize(at(p) + 1);
    polynomial[0] = 1.0;
    for (std::int32_t k = 1; k <= p; ++k)
        polynomial[at(k)] = -c[k - 1];

    double predicted = 0.0;
    for (std::int32_t i = 1; i <= p; ++i)
        predicted += c[i - 1] * r[i];
    const double err = r[0] - predicted;
    const std::int32_t usedLength = (rightLength >= p + 2 ? rightLength : 0) + (leftLength >= p + 2 ? leftLength : 0);
    residualVariance = std::max(err, 0.0) / std::max(kHannMeanSquare * static_cast<double>(usedLength), 1.0);
    return true;
}

bool DeClicker::contextAutocorrelation(std::int64_t leftStart, std::int32_t leftLength, std::int64_t rightStart,
                                       std::int32_t rightLength, std::int32_t p, double* r)
{
    const std::int32_t ll = leftLength < p + 2 ? 0 : leftLength;
    const std::int32_t lr = rightLength < p + 2 ? 0 : rightLength;
    if (ll == 0 && lr == 0)
        return false;

    // Long enough that the two sides' autocorrelations up to lag p do not
    // wrap around.
    const std::int32_t size = nextPowerOfTwo(std::max(ll, lr) + p + 1);
    FftPlan& plan = fftPlans[at(ceilLog2(size))];
    plan.init(size);

    AlignedVector<std::complex<double>>& z = arFftBuffers[0];
    AlignedVector<std::complex<double>>& power = arFftBuffers[1];
    growTo(z, at(size));
    growTo(power, at(size));
    // Both transforms' inputs go straight to where the butterflies read them.
    const FftInputOrder order(plan);
    // The left side goes into the real part, the right side into the
    // imaginary part: one transform serves both. Every value is written
    // once, the zeros beyond either side included.
    const double* leftWindow = ll > 0 ? repairWindows.window(ll) : nullptr;
    const double* rightWindow = lr > 0 ? repairWindows.window(lr) : nullptr;
    for (std::int32_t j = 0; j < size; ++j) {
        const double left = j < ll ? ringSample(processedRing, ringMask, leftStart + j) * leftWindow[j] : 0.0;
        const double right = j < lr ? ringSample(processedRing, ringMask, rightStart + j) * rightWindow[j] : 0.0;
        z[at(order(j))] = std::complex<double>(left, right);
    }
    order.transform(plan, z, false);

    // (|Z[k]|^2 + |Z[N - k]|^2) / 2 is the sum of the two sides' power
    // spectra; it is the same for k and N - k.
    for (std::int32_t k = 0; k <= size / 2; ++k) {
        const std::int32_t mirror = (size - k) & (size - 1);
        const std::complex<double> a = z[at(k)];
        const std::complex<double> b = z[at(mirror)];
        const double value =
            (a.real() * a.real() + a.imag() * a.imag() + (b.real() * b.real() + b.imag() * b.imag())) / 2.0;
        power[at(order(k))] = std::complex<double>(value, 0.0);
        power[at(order(mirror))] = std::complex<double>(value, 0.0);
    }
    // Only lags 0 .. p are read.
    order.transformFor(plan, power, true, 0, p + 1);
    for (std::int32_t k = 0; k <= p; ++k)
        r[k] = power[at(k)].real() / static_cast<double>(size);
    return true;
}

bool DeClicker::interpolate(std::int64_t start, std::int64_t end, const std::vector<double>& polynomial,
                            std::vector<double>& interpolatedOut, std::vector<double>& excitationOut)
{
    double variance = residualVariance;
    const std::vector<double>* model = &polynomial;
    if (pitchMinGapMs > 0.0 && static_cast<double>(end - start) >= pitchMinGapMs * 0.001 * sampleRate) {
        if (fitTwoSidedArModels(start, end, static_cast<std::int32_t>(polynomial.size()) - 1, pitchPolynomial,
                                variance))
            model = &pitchPolynomial;
    }

    bool ok = solveInterpolation(*model, variance, start, end, interpolatedOut, excitationOut);
    if (!ok && model == &pitchPolynomial)
        ok = solveInterpolation(polynomial, residualVariance, start, end, interpolatedOut, excitationOut);
    if (!ok)
        return false;

    if (roughnessScale > 0.0 && ((eventKind & kOnsetMark) == 0 || refineOnsets != 0))
        refineRepair(start, end, interpolatedOut, excitationOut);
    return true;
}

bool DeClicker::solveInterpolation(const std::vector<double>& polynomial, double variance, std::int64_t start,
                                   std::int64_t end, std::vector<double>& interpolatedOut,
                                   std::vector<double>& excitationOut)
{
    if (!buildInterpolationSystem(start, end, polynomial))
        return false;
    const std::int32_t n = static_cast<std::int32_t>(end - start);
    interpolatedOut.resize(at(n));
    excitationOut.resize(at(n));
    const double* column = toeplitzColumn.data();
    const double* rhs1 = rightHandSides.data();

    if (!(excitationGain > 0.0) || !(variance > 0.0)) {
        if (!solveToeplitz(column, n, rhs1, interpolatedOut.data(), toeplitzScratch[0], toeplitzScratch[1]))
            return false;
        std::fill(excitationOut.begin(), excitationOut.end(), 0.0);
        return true;
    }

    if (useRobustVariance != 0 && ((eventKind & kOnsetMark) == 0 || refineOnsets != 0)) {
        const double robust = robustResidualVariance(start, end, polynomial);
        if (robust >= 0.0)
            variance = std::min(robust, variance);
    }
    const double sigma = std::sqrt(variance) * excitationGain * (eventLoud ? loudExcitationFactor : 1.0);
    makeExcitationNoise(start, end, polynomial, sigma);
    const double* rhs2 = rightHandSides.data() + n;
    return solveToeplitzTwoRhs(column, n, rhs1, rhs2, interpolatedOut.data(), excitationOut.data(),
                               toeplitzScratch[0], toeplitzScratch[1]);
}

bool DeClicker::buildInterpolationSystem(std::int64_t start, std::int64_t end, const std::vector<double>& polynomial)
{
    const std::int32_t p = static_cast<std::int32_t>(polynomial.size()) - 1;
    const std::int32_t n = static_cast<std::int32_t>(end - start);
    if (start - p < 0 || written < end + p)
        return false;

    // The signal around the gap with the gap itself zero-filled.
    knownSamples.resize(at(n) + 2 * at(p));
    double* known = knownSamples.data();
    copyRingSpan(processedRing, ringMask, start - p, p, known);
    std::fill(known + p, known + p + n, 0.0);
    copyRingSpan(processedRing, ringMask, end, p, known + p + n);

    const double* a = polynomial.data();
    tapIndices.resize(at(p) + 1);
    const std::int32_t tapCount = listNonzeroTaps(a, p + 1, tapIndices.data());
    const std::int32_t* taps = tapIndices.data();

    // Prediction errors of the zero-filled signal at start .. end + p - 1:
    // every error that involves a missing sample.
    arResidual.resize(at(n) + at(p));
    applySparseFir(a, taps, tapCount, known + p, -1, arResidual.data(), n + p);

    // rhs1 = -A^T residual; the second half of rightHandSides is the
    // excitation's right-hand side.
    rightHandSides.resize(2 * at(n));
    double* rhs1 = rightHandSides.data();
    applySparseFir(a, taps, tapCount, arResidual.data(), +1, rhs1, n);
    for (std::int32_t i = 0; i < n; ++i)
        rhs1[i] = -rhs1[i];

    // A^T A is Toeplitz: its column is the polynomial's autocorrelation.
    toeplitzColumn.resize(at(n));
    double* column = toeplitzColumn.data();
    // column[i] sums a[k] a[k + i] over the listed k with k + i <= p, in list
    // order; run tap by tap so that the inner loop is contiguous.
    const std::int32_t lastLag = std::min(p, n - 1);
    std::fill(column, column + n, 0.0);
    static const bool useAvx512 = cpuHasAvx512();
    if (useAvx512) {
        autocorrelateTapsAvx512(a, taps, tapCount, p, lastLag, column);
        return true;
    }
    for (std::int32_t j = 0; j < tapCount; ++j) {
        const std::int32_t k = taps[j];
        const double tap = a[k];
        const std::int32_t lags = std::min(lastLag, p - k);
        for (std::int32_t i = 0; i <= lags; ++i)
            column[i] += tap * a[k + i];
    }
    return true;
}

} // namespace ktr
