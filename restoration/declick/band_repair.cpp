// DeClicker::repairByBand: a trial AR repair of the span, measured in six
// crossover bands against the span's surroundings; only the bands in which
// the event stands out are replaced, through a zero-phase filter of the
// correction built from the crossover weights.

#include "restoration/declick/declicker.h"

#include "restoration/declick/click_region.h"
#include "restoration/declick/tree_models.h"
#include "dsp/cpu_features.h"
#include "dsp/fft_input_order.h"
#include "dsp/power_of_two.h"
#include "dsp/sliding_dot_product.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace ktr {

namespace {

// Repairs a span by building one trial interpolation, comparing its effect and the span's
// prediction errors with the surroundings band by band, and adding the correction back only where
// a band is accepted. repairByBand drives the path: it fills the per-band measures held as
// members, turns them into a bit mask with bandRuleReplaces, lets modelBandDecision replace that
// mask when models are on, then writes to the processed ring. Bit m of the mask stands for band m
// throughout. prepareBandRepair reserves the work buffers beforehand, so it has to run after the
// sizes it reads are set.
constexpr std::int32_t kAllBands = (1 << DeClicker::kCrossoverBandCount) - 1;
constexpr std::int32_t kPeriodicMark = 0x100;
// Compared as a whole value once two other bits are masked off, while the marks around it are
// tested bit by bit.
constexpr std::int32_t kNearThresholdKind = 0x800;
constexpr std::int32_t kQuietMark = 0x1000;
constexpr std::int32_t kShortEventMark = 0x4000;
constexpr std::int32_t kModelEventKind = 0x8000;

// A negative value would turn into a huge index, so ring positions are masked before they come
// here: with a mask of 7, position -3 becomes 5.
std::size_t at(std::int64_t i)
{
    return static_cast<std::size_t>(i);
}

// Sum of window squares after multiplying x[0 .. n) by the n-point Hann window.
double applyHann(double* x, std::int32_t n, const double* window)
{
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        x[i] *= window[i];
        sum += window[i] * window[i];
    }
    return sum;
}

#if defined(__x86_64__) || defined(_M_X64)
// The two signals' powers of bins k .. k + 7 (1 <= k, k + 7 <= n / 2) in
// 512-bit registers, with the same operations per bin as the loop in
// bandSpectralMeasures: the real and imaginary parts of bins k .. k + 7 and
// of their mirrors n - k .. n - k - 7 gathered into lanes.
__attribute__((KTR_TARGET_AVX512)) std::int32_t spectralMeasuresAvx512(const double* values, std::int32_t n,
                                                                        const double* norms, double* px, double* py)
{
    const __m512d quarter = _mm512_set1_pd(0.25);
    const __m512d xNorm = _mm512_set1_pd(norms[0]);
    const __m512d yNorm = _mm512_set1_pd(norms[1]);
    const __m512i evens = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
    const __m512i odds = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
    // Lane q takes bin n - k - q of the eight bins n - k - 7 .. n - k.
    const __m512i mirroredEvens = _mm512_set_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i mirroredOdds = _mm512_set_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    std::int32_t k = 1;
    for (; k + 7 <= n / 2; k += 8) {
        const __m512d a0 = _mm512_loadu_pd(values + 2 * k);
        const __m512d a1 = _mm512_loadu_pd(values + 2 * k + 8);
        const __m512d b0 = _mm512_loadu_pd(values + 2 * (n - k - 7));
        const __m512d b1 = _mm512_loadu_pd(values + 2 * (n - k - 7) + 8);
        const __m512d ar = _mm512_permutex2var_pd(a0, evens, a1);
        const __m512d ai = _mm512_permutex2var_pd(a0, odds, a1);
        const __m512d br = _mm512_permutex2var_pd(b0, mirroredEvens, b1);
        const __m512d bi = _mm512_permutex2var_pd(b0, mirroredOdds, b1);
        const __m512d re1 = _mm512_add_pd(ar, br);
        const __m512d im1 = _mm512_sub_pd(ai, bi);
        const __m512d im2 = _mm512_add_pd(ai, bi);
        const __m512d re2 = _mm512_sub_pd(ar, br);
        const __m512d x = _mm512_add_pd(_mm512_mul_pd(re1, re1), _mm512_mul_pd(im1, im1));
        const __m512d y = _mm512_add_pd(_mm512_mul_pd(im2, im2), _mm512_mul_pd(re2, re2));
        _mm512_storeu_pd(px + k, _mm512_div_pd(_mm512_mul_pd(x, quarter), xNorm));
        _mm512_storeu_pd(py + k, _mm512_div_pd(_mm512_mul_pd(y, quarter), yNorm));
    }
    return k;
}
#else
std::int32_t spectralMeasuresAvx512(const double*, std::int32_t, const double*, double*, double*)
{
    // Nothing computed: bin 1 is still the next one to do.
    return 1;
}
#endif

} // namespace

// Gets two real signals' power spectra from one complex transform, x in the real part and y in the
// imaginary part. For real signals the sum of bin k and the conjugate of bin n - k holds only x,
// the difference only y. n must be a power of two, since the mirror index is masked with n - 1.
// The norms nx and ny are divisors and must not be zero. Only bins 0 to n / 2 are written, and
// samples past n are ignored.
void DeClicker::bandSpectralMeasures(std::int32_t n, const double* x, std::int32_t xLength, double nx,
                                     const double* y, std::int32_t yLength, double ny, double* px, double* py)
{
    FftPlan& plan = fftPlans[at(ceilLog2(n))];
    plan.init(n);
    AlignedVector<std::complex<double>>& z = spectrumBuffers[0];
    // Every value written once, the zeros beyond either signal included,
    // straight to where the butterflies read it.
    const FftInputOrder order(plan);
    z.resize(at(n));
    const std::int32_t xEnd = std::min(xLength, n);
    const std::int32_t yEnd = std::min(yLength, n);
    for (std::int32_t i = 0; i < n; ++i) z[at(order(i))] = {i < xEnd ? x[i] : 0.0, i < yEnd ? y[i] : 0.0};
    order.transform(plan, z, false);
    const auto bin = [&](std::int32_t k) {
        // The sum and difference are twice the separate spectra, hence the division of the power
        // by 4. At bin 0 the mask folds the mirror index n back to 0.
        const std::complex<double> a = z[at(k)];
        const std::complex<double> b = z[at((n - k) & (n - 1))];
        const double re1 = a.real() + b.real();
        const double im1 = a.imag() - b.imag();
        const double im2 = a.imag() + b.imag();
        const double re2 = a.real() - b.real();
        px[k] = (re1 * re1 + im1 * im1) / 4.0 / nx;
        py[k] = (im2 * im2 + re2 * re2) / 4.0 / ny;
    };
    std::int32_t k = 0;
    static const bool useAvx512 = cpuHasAvx512();
    if (useAvx512 && n >= 16) {
        // Bin 0 (its own mirror) alone, then eight bins at a time from bin
        // 1; the loops below take the rest.
        const double norms[2] = {nx, ny};
        bin(0);
        k = spectralMeasuresAvx512(reinterpret_cast<const double*>(z.data()), n, norms, px, py);
    }
#if defined(__SSE2__)
    // Two bins at a time, the real parts of both in one register and the
    // imaginary parts in another: the same operations per bin, so the same
    // bits, with half the divisions' issue cost.
    const auto* values = reinterpret_cast<const double*>(z.data());
    const __m128d quarter = _mm_set1_pd(0.25);
    const __m128d xNorm = _mm_set1_pd(nx);
    const __m128d yNorm = _mm_set1_pd(ny);
    // Starting from k = 0 the pairs end at n / 2 - 1, because n / 2 + 1 is odd, and bin n / 2 is
    // left to the scalar loop. The masks let bin 0 pair with itself here as well.
    for (; k + 1 <= n / 2; k += 2) {
        const __m128d a0 = _mm_loadu_pd(values + 2 * k);
        const __m128d a1 = _mm_loadu_pd(values + 2 * (k + 1));
        const __m128d b0 = _mm_loadu_pd(values + 2 * ((n - k) & (n - 1)));
        const __m128d b1 = _mm_loadu_pd(values + 2 * ((n - k - 1) & (n - 1)));
        const __m128d ar = _mm_unpacklo_pd(a0, a1);
        const __m128d ai = _mm_unpackhi_pd(a0, a1);
        const __m128d br = _mm_unpacklo_pd(b0, b1);
        const __m128d bi = _mm_unpackhi_pd(b0, b1);
        const __m128d re1 = _mm_add_pd(ar, br);
        const __m128d im1 = _mm_sub_pd(ai, bi);
        const __m128d im2 = _mm_add_pd(ai, bi);
        const __m128d re2 = _mm_sub_pd(ar, br);
        const __m128d x = _mm_add_pd(_mm_mul_pd(re1, re1), _mm_mul_pd(im1, im1));
        const __m128d y = _mm_add_pd(_mm_mul_pd(im2, im2), _mm_mul_pd(re2, re2));
        _mm_storeu_pd(px + k, _mm_div_pd(_mm_mul_pd(x, quarter), xNorm));
        _mm_storeu_pd(py + k, _mm_div_pd(_mm_mul_pd(y, quarter), yNorm));
    }
#endif
    for (; k <= n / 2; ++k) bin(k);
}

// The order of the tests decides: the refusals come first, so a later acceptance cannot override
// them. withMarks set to false gives a verdict without the onset refusal and without the quiet and
// short-event acceptances; modelBandDecision asks for that form as a model input.
bool DeClicker::bandRuleReplaces(std::int32_t m, std::int32_t t, const double* bandThreshold, bool withMarks) const
{
    // The span's own level over its surroundings' level in this band, as measured by repairByBand
    // before the trial is applied.
    const double ratio = bandLevelRatio[m];
    // The equality holds only if no other bit is set: 0x8800 reduces to 0x800 and matches, whereas
    // 0x1800 keeps its quiet mark and does not.
    if ((t & ~(kModelEventKind | kOnsetMark)) == kNearThresholdKind && m < nearThresholdMinBand)
        return false;
    if ((t & kPeriodicMark) != 0 && m < periodicMarkMinBand)
        return false;
    if (withMarks && (t & kOnsetMark) != 0 && m < protectBandCount)
        return false;
    if (m == 0 && ratio < bandZeroRatioLimit)
        return false;
    // The tiny addend keeps the division defined when the context has no prediction error, as in
    // digital silence; any real error in the event then gives a huge quotient.
    if (bandErrorEvent[m] / (bandErrorContext[m] + 1e-30) > bandThreshold[m])
        return true;
    // The top bands need no evidence once past the refusals. Their threshold is 0, yet an event
    // error of exactly 0 would fail the strict comparison above, so this line is still needed.
    if (m >= 4)
        return true;
    // A second way in for the low bands: the span is loud against its context and the trial would
    // change it by a large amount. With a threshold of 4, the correction must exceed 2.5 times the
    // context power.
    if (m < bandRuleScoreBands && ratio >= protectBandScore &&
        bandCorrection[m] > 0.625 * bandThreshold[m] * bandContext[m])
        return true;
    if (!withMarks)
        return false;
    // Over a chain of impulses the ratio measures the music between them,
    // which quiet surroundings say nothing about.
    if ((t & kQuietMark) != 0 && !eventChained && ratio >= quietLimitRatio)
        return true;
    if ((t & kShortEventMark) != 0 && m >= 1 && ratio >= shortEventLimit)
        return true;
    return false;
}

// Returns a new mask; ruleMask is only consulted in the modes that use it. Bands from
// firstModelBand up follow the band model in every mode. Below that, mode 0 or less takes the band
// model, 1 needs rule and band model together, 2 keeps the rule, 3 takes the low-band model, and 4
// adds the low-band model's acceptances to the rule where lowBandModelMask allows.
std::int32_t DeClicker::modelBandDecision(std::int32_t ruleMask, const double* bandThreshold)
{
    // A NaN setting would pass through the clamps below and make every comparison with the models
    // false, so it counts as 0.
    const double protect = std::isnan(settings.protect) ? 0.0 : static_cast<double>(settings.protect);
    const double shift = bandModelProtectSlope * (protect - 5.0);
    // A protect setting of 5 leaves the probabilities unshifted. With a slope of 0.02, a setting
    // of 10 moves 0.5 to 0.6. The clamps keep the values away from 0 and 1, where a logit is
    // infinite.
    const double bandLogit = probabilityLogit(std::clamp(bandModelProbability + shift, 0.05, 0.9));
    const double lowLogit = probabilityLogit(std::clamp(lowBandModelProbability + shift, 0.05, 0.95));
    const std::int32_t mode =
        (settings.extraPrecision || nearThresholdAlways != 0) ? extraPrecisionMode : bandDecisionMode;

    float features[kBandRepairFeatureCount];
    std::int32_t mask = 0;
    for (std::int32_t m = 0; m < kCrossoverBandCount; ++m) {
        const bool rule = (ruleMask >> m & 1) != 0;
        bool replaced = false;
        if (m < firstModelBand && mode == 2) {
            replaced = rule;  // the model's answer would not be used
        } else {
            // The feature is the mark-free verdict on rawEventKind, not the bit from ruleMask,
            // which was formed from eventKind with its marks.
            bandVector(m, bandRuleReplaces(m, rawEventKind, bandThreshold, false), features);
            if (m < firstModelBand && mode > 2) {
                const bool d = TreeEnsemble::predict(kLowBandRepairModel, features) > lowLogit;
                replaced = mode == 4 ? rule || (d && (lowBandModelMask >> m & 1) != 0) : d;
            } else {
                const bool d = TreeEnsemble::predict(kBandRepairModel, features) > bandLogit;
                if (m >= firstModelBand || mode <= 0)
                    replaced = d;
                else
                    replaced = rule && d;  // mode 1
            }
        }
#ifdef KTR_TRAINING_DUMP
        if (dumpHook.onBand != nullptr) {
            // The branch for mode 2 skipped the features, but the record carries them and both
            // predictions, so they are built here.
            if (m < firstModelBand && mode == 2)
                bandVector(m, bandRuleReplaces(m, rawEventKind, bandThreshold, false), features);
            DeClickBandRecord record{dumpHook.spanStart, dumpHook.spanEnd, m, mode,
                                     TreeEnsemble::predict(kBandRepairModel, features),
                                     TreeEnsemble::predict(kLowBandRepairModel, features), rule, replaced, features};
            // A negative answer keeps the decision; 0 refuses the band and a positive value
            // accepts it.
            const std::int32_t decision = dumpHook.onBand(dumpHook.context, *this, record);
            if (decision >= 0)
                replaced = decision != 0;
        }
#endif
        if (replaced)
            mask |= 1 << m;
    }
    return mask;
}

// Works on [a, b). shift must hold at least four factors, one for each of bands 0 to 3. The ring
// is written only at the very end, so all measurements see the unrepaired signal.
void DeClicker::repairByBand(std::int64_t a, std::int64_t b, double threshold, const double* shift)
{
    const auto n = static_cast<std::int32_t>(b - a);
    if (n <= 0)
        return;
    // Four times the span length, held between the two limits, with the upper one winning: a span
    // of 10 samples asks for order 40.
    const auto p = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(4LL * n, minArOrder), maxArOrder));
    // The fit reads 16 p samples on each side and the interpolation p. One order more is demanded
    // here, so both sides are complete and the fit need not check its context.
    if (a - 17LL * p < 0 || written < b + 17LL * p)
        return;

    // Trial repair and the change it would make.
    if (!fitArModel(a, b, p, 16 * p, arPolynomial, false))
        return;
    if (!interpolate(a, b, arPolynomial, interpolated, excitation))
        return;
    // The excitation is left out until the bands are chosen, so the correction power measures the
    // interpolation alone and not the added noise.
    bandDiff.resize(at(n));
    for (std::int32_t i = 0; i < n; ++i)
        bandDiff[at(i)] = interpolated[at(i)] - processedRing[at((a + i) & ringMask)];

    // The processed signal over [a - p - K, b + p + K) and the prediction
    // errors e[q] = sum_j poly[j] x[q - j], run as reversed taps.
    const std::int32_t K = bandMeasureSpan;
    // Sample q sits at index q - origin, which puts a at p + K.
    const std::int64_t origin = a - p - K;
    bandSignal.resize(at(n + 2 * p + 2 * K));
    for (std::size_t i = 0; i < bandSignal.size(); ++i)
        bandSignal[i] = processedRing[at((origin + static_cast<std::int64_t>(i)) & ringMask)];
    bandErrorTaps.resize(at(p + 1));
    for (std::int32_t k = 0; k <= p; ++k) bandErrorTaps[at(k)] = arPolynomial[at(p - k)];
    // An error at q needs the p samples before it, so the read begins at q - p. The earliest
    // request, q = a - K, lands exactly on index 0.
    const auto errorsAt = [this, origin, p](std::int64_t q, std::int32_t count, double* out) {
        slidingDotProduct(bandErrorTaps.data(), p + 1, bandSignal.data() + (q - p - origin), out, count, 1);
    };

    // Errors at a to b + p - 1 can involve a sample of the span, and M never goes beyond them.
    // With n = 10, p = 40 and a minimum of 32, M = 10 + min(32, 40) = 42.
    const std::int32_t M = n + std::min(std::max(minMeasureSpan, n), p);
    bandEventErrors.resize(at(M));
    errorsAt(a, M, bandEventErrors.data());

    // Both context stretches stay p samples clear of any error the span can touch or of the span
    // itself. With K = 100 and p = 40 each has 60 errors: a - 100 to a - 41, and b + 80 to b +
    // 139, the last sample of bandSignal. When K is not above p there are none, and the floor on
    // the window energy keeps the later division defined.
    const std::int32_t sideErrors = std::max(K - p, 0);
    bandContextErrors.resize(at(2 * sideErrors));
    double errorWindowEnergy = 0.0;
    if (sideErrors > 0) {
        errorsAt(a - K, sideErrors, bandContextErrors.data());
        errorsAt(b + 2 * p, sideErrors, bandContextErrors.data() + sideErrors);
        // One window spans both sides joined together, so its peak falls at the join and the
        // samples nearest the event weigh most.
        errorWindowEnergy = applyHann(bandContextErrors.data(), 2 * sideErrors, repairWindows.window(2 * sideErrors));
    }

    bandContextSignal.resize(at(2 * K));
    // Copies a - K to a - 1 and then b to b + K - 1, leaving out the span itself.
    for (std::int32_t i = 0; i < K; ++i) {
        bandContextSignal[at(i)] = bandSignal[at(p + i)];
        bandContextSignal[at(K + i)] = bandSignal[at(p + K + n + i)];
    }
    const double contextWindowEnergy = applyHann(bandContextSignal.data(), 2 * K, repairWindows.window(2 * K));

    // Six spectra from three transforms: event error and context error,
    // context and correction, the present span (with the unused trial).
    const std::int32_t N = crossoverFftSize;
    const std::int32_t bins = N / 2 + 1;
    bandSpectra.resize(at(6 * bins));
    double* eventErrorPower = bandSpectra.data();
    double* contextErrorPower = eventErrorPower + bins;
    double* contextPower = contextErrorPower + bins;
    double* correctionPower = contextPower + bins;
    double* originalPower = correctionPower + bins;
    double* unusedPower = originalPower + bins;
    // Dividing by the length or by the window's energy turns each spectrum into a power per
    // sample, so stretches of different length can be compared.
    bandSpectralMeasures(N, bandEventErrors.data(), M, M, bandContextErrors.data(), 2 * sideErrors,
                         std::max(errorWindowEnergy, 1e-30), eventErrorPower, contextErrorPower);
    bandSpectralMeasures(N, bandContextSignal.data(), 2 * K, std::max(contextWindowEnergy, 1e-30), bandDiff.data(),
                         n, n, contextPower, correctionPower);
    bandSpectralMeasures(N, bandSignal.data() + p + K, n, n, interpolated.data(), n, n, originalPower, unusedPower);

    for (std::int32_t m = 0; m < kCrossoverBandCount; ++m) {
        const double* w = crossoverWeightsMain.data() + static_cast<std::ptrdiff_t>(m) * bins;
        double errorEvent = 0.0;
        double errorContext = 0.0;
        double context = 0.0;
        double correction = 0.0;
        double original = 0.0;
        for (std::int32_t k = crossoverFirstBin[m]; k < crossoverEndBin[m]; ++k) {
            errorEvent += w[k] * eventErrorPower[k];
            errorContext += w[k] * contextErrorPower[k];
            context += w[k] * contextPower[k];
            correction += w[k] * correctionPower[k];
            original += w[k] * originalPower[k];
        }
        // Kept as members because bandRuleReplaces reads them from there.
        bandErrorEvent[m] = errorEvent;
        bandErrorContext[m] = errorContext;
        bandContext[m] = context;
        bandCorrection[m] = correction;
        bandLevelRatio[m] = original / (context + 1e-30);
    }

    // Band thresholds, the rule lines, the models, the loud rule.
    double bandThreshold[kCrossoverBandCount];
    for (std::int32_t m = 0; m < kCrossoverBandCount; ++m) {
        // The extra ratio applies to bands below 3 only. With threshold 4, shift 1.5 and ratio 2,
        // such a band needs 12, while band 3 with the same shift needs 6.
        const double v = (m >= protectRatioFirstBand && m < 3) ? protectBandRatio : 1.0;
        bandThreshold[m] = m < 4 ? shift[m] * threshold * v : 0.0;
    }
    std::int32_t replaced = 0;
    for (std::int32_t m = 0; m < kCrossoverBandCount; ++m)
        if (bandRuleReplaces(m, eventKind, bandThreshold, true))
            replaced |= 1 << m;
#ifdef KTR_TRAINING_DUMP
    dumpHook.spanStart = a;
    dumpHook.spanEnd = b;
#endif
    if (modelDecision)
        replaced = modelBandDecision(replaced, bandThreshold);
    // Runs after the models, so a loud event can win back a low band they refused. It only adds
    // bands, and the counter counts bands, not events.
    if (eventLoud && loudAcceptRatio > 0.0 && loudAcceptFirstBand < 3) {
        for (std::int32_t m = std::max(loudAcceptFirstBand, 0); m <= 2; ++m) {
            if ((replaced >> m & 1) == 0 && bandLevelRatio[m] >= loudAcceptRatio) {
                replaced |= 1 << m;
                ++loudBandAccepts;
            }
        }
    }

    acceptedBands = replaced;
    if (replaced == 0)
        return;
    for (std::int32_t i = 0; i < n; ++i) bandDiff[at(i)] += excitation[at(i)];  // now the full correction

    // With every band accepted no filter is needed: the span is overwritten directly and its
    // neighbours stay untouched.
    if (replaced == kAllBands) {
        for (std::int32_t i = 0; i < n; ++i)
            processedRing[at((a + i) & ringMask)] = interpolated[at(i)] + excitation[at(i)];
        lastRepairMark = std::max(lastRepairMark, a + 1);
        return;
    }

    // Zero-phase band filter of the correction, padded by V on each side.
    const std::int32_t V = bandRepairContext;
    // Leaves at least V zeros on both sides of the correction, room for the filter's ringing
    // before it wraps around. With V = 100 and n = 60, 260 rounds up to 512, giving 100 zeros
    // before and 352 after.
    const std::int32_t E = nextPowerOfTwo(2 * V + n);
    const std::vector<double>* weights = &crossoverWeightsRepair;
    // Weights depend on the transform size. Two sizes have ready tables; for others they are
    // computed into a work table during the repair.
    if (E == 2 * bandRepairFftSize) {
        weights = &crossoverWeightsRepairDouble;
    } else if (E != bandRepairFftSize) {
        crossoverWeights(E, crossoverWeightsWork);
        weights = &crossoverWeightsWork;
    }
    if (written < a + E - V) {
        // The filtered correction would reach unwritten samples: nothing was repaired.
        acceptedBands = 0;
        return;
    }
    AlignedVector<std::complex<double>>& z = spectrumBuffers[1];
    FftPlan& plan = fftPlans[at(ceilLog2(E))];
    plan.init(E);
    const FftInputOrder order(plan);
    z.assign(at(E), {0.0, 0.0});
    for (std::int32_t i = 0; i < n; ++i) z[at(order(V + i))] = {bandDiff[at(i)], 0.0};
    order.transform(plan, z, false);
    const std::int32_t half = E / 2 + 1;
    for (std::int32_t k = 0; k <= E / 2; ++k) {
        double gain = 0.0;
        for (std::int32_t m = 0; m < kCrossoverBandCount; ++m)
            if ((replaced >> m & 1) != 0)
                gain += (*weights)[at(m * half + k)];
        // The gain is real and equal for k and E - k, which keeps the phase at zero and the result
        // real. Bins 0 and E / 2 are their own mirrors and must not be scaled twice.
        z[at(k)] *= gain;
        if (k > 0 && k < E - k)
            z[at(E - k)] *= gain;
    }
    plan.execute(z, true);
    // The filter spreads the correction beyond the span, so the first changed sample is a - V, not
    // a.
    lastRepairMark = std::max(lastRepairMark, a - V + 1);
    // The whole block is added, not just the span. The division by E undoes the scaling of the
    // unnormalized inverse transform.
    for (std::int32_t i = 0; i < E; ++i)
        processedRing[at((a - V + i) & ringMask)] += z[at(i)].real() / E;
}

// Reserves capacity for the longest span, so that the resizes during a repair stay within it and
// need no allocation. The region limits, order, measuring span and transform sizes must be final
// before this call.
void DeClicker::prepareBandRepair()
{
    // The longest span a repair meets: the longest multi-band region with
    // its repair margins (as the gap repair's room).
    const std::int64_t maxSpan = maxRegionMultiBand + std::lround(0.008 * sampleRate);
    const std::int64_t K = bandMeasureSpan;
    const std::int64_t p = maxArOrder;
    const auto reserve = [](std::vector<double>& v, std::int64_t count) { v.reserve(at(count)); };
    reserve(bandSignal, maxSpan + 2 * p + 2 * K);
    reserve(bandErrorTaps, p + 1);
    reserve(bandDiff, maxSpan);
    reserve(bandEventErrors, 2 * maxSpan);
    // Holds 2 (K - p) errors at most, so 2 K is enough for any order.
    reserve(bandContextErrors, 2 * K);
    reserve(bandContextSignal, 2 * K);
    reserve(bandSpectra, 6 * (crossoverFftSize / 2 + 1));
    const std::int32_t largestCorrection = nextPowerOfTwo(static_cast<std::int32_t>(2 * bandRepairContext + maxSpan));
    reserve(crossoverWeightsWork, kCrossoverBandCount * (largestCorrection / 2 + 1));
    // The buffers serve different transforms, the measurements and the correction filter; each
    // gets room for the largest of them.
    for (auto& buffer : spectrumBuffers)
        buffer.reserve(at(std::max({crossoverFftSize, largestCorrection, 2 * bandRepairFftSize})));
    for (std::int32_t size = crossoverFftSize; size <= largestCorrection; size *= 2)
        fftPlans[at(ceilLog2(size))].init(size);

    // Stereo features: the event with its pads and both 5-ms sides.
    const std::int64_t stereoSpan = std::max<std::int64_t>(maxSpan, lowFrequencyMaxLength) +
                                    2 * std::lround(sampleRate * 0.0052) + 16;
    reserve(stereoOwn, stereoSpan);
    reserve(stereoPartner, stereoSpan);

    // Lag search: the periodicity window of the longest region, one plan per
    // power of two it can meet.
    const auto samples = [this](double ms) { return static_cast<std::int32_t>(std::lround(ms * 0.001 * sampleRate)); };
    const std::int32_t longestWindow =
        std::max(maxRegionMultiBand, lowFrequencyMaxLength) + 2 * samples(periodPadMs) + samples(periodMinWindowMs) + 2;
    // The longest lag is never below the shortest one, nor below 2 samples, even if the period
    // settings are tiny or reversed.
    lagSearch.prepare(longestWindow, std::max(samples(periodMaxMs), std::max(samples(periodMinMs), 2)), 3);
}

} // namespace ktr
