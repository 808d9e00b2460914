#include "restoration/lag_search.h"

#include "restoration/separated_cross_term.h"

#include "dsp/cpu_features.h"
#include "dsp/fft_input_order.h"
#include "dsp/power_of_two.h"
#include "dsp/reversed_lanes_avx512.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KTR_LAG_SEARCH_X86 1
#endif

namespace ktr {

namespace {

// Below this share of its scale a value read from running sums or from the
// FFT is mostly rounding: the difference of two running energies keeps only
// the precision of everything summed before it (a near-silent stretch after a
// loud one reads as a few rounding steps of the loud energy, or as nothing),
// and a cross-correlation keeps only the precision of all the energy that went
// through the transform. Such values are summed directly instead; everywhere
// else the cheap forms stand, bit for bit.
constexpr double kResolvableShare = 1e-9;

double runningDifference(const std::vector<double>& energies, std::int64_t from, std::int64_t to)
{
    return energies[static_cast<std::size_t>(to)] - energies[static_cast<std::size_t>(from)];
}

double energyOf(const LagSearchWorkspace& ws, std::int64_t from, std::int64_t to)
{
    const double running = ws.energies[static_cast<std::size_t>(to)];
    const double energy = runningDifference(ws.energies, from, to);
    if (energy >= kResolvableShare * running) return energy;
    double sum = 0.0;
    for (std::int64_t i = from; i < to; ++i)
        sum += ws.samples[static_cast<std::size_t>(i)] * ws.samples[static_cast<std::size_t>(i)];
    return sum;
}

double laggedProduct(const LagSearchWorkspace& ws, std::int64_t from, std::int64_t to, std::int64_t lag)
{
    double sum = 0.0;
    for (std::int64_t t = from; t < to; ++t)
        sum += ws.samples[static_cast<std::size_t>(t)] * ws.samples[static_cast<std::size_t>(t - lag)];
    return sum;
}

// What the lag loop of the search reads, and its running best.
struct LagScan {
    const double* energies;
    const double* spectrum; // the cross spectrum's values, real and imaginary parts by turns
    std::int64_t maxLag;
    std::int64_t context;
    std::int64_t afterStart;
    std::int64_t afterEnd;
    std::int32_t n;
    double referenceEnergy;
    double transformedEnergy;
    double best;
    std::int32_t bestLag;
};

#if KTR_LAG_SEARCH_X86
// Lags g .. g + 7 of the lag loop at once, when each of them takes its cheap
// forms there (both energies from the running sums, the product from the
// transform): the same operations per lag, and the lags that beat the best
// taken in increasing order, so the same outcome. Returns false, the scan
// unchanged, when one of them does not. (The zero-masked root: the plain one
// starts from an undefined register, which g++ 12 reports as
// maybe-uninitialized.)
__attribute__((KTR_TARGET_AVX512)) bool scanEightLags(LagScan& scan, std::int64_t g)
{
    const double* e = scan.energies;
    const __m512d share = _mm512_set1_pd(kResolvableShare);
    const __m512d toA = avx512::reversedAt(e + (scan.context - g - 7));
    const __m512d toB = avx512::reversedAt(e + (scan.afterEnd - g - 7));
    const __m512d energyA = _mm512_sub_pd(toA, avx512::reversedAt(e + (scan.maxLag - g - 7)));
    const __m512d energyB = _mm512_sub_pd(toB, avx512::reversedAt(e + (scan.afterStart - g - 7)));
    const __mmask8 resolvedA = _mm512_cmp_pd_mask(energyA, _mm512_mul_pd(share, toA), _CMP_GE_OQ);
    const __mmask8 resolvedB = _mm512_cmp_pd_mask(energyB, _mm512_mul_pd(share, toB), _CMP_GE_OQ);
    if ((resolvedA & resolvedB) != 0xFF) return false;
    const __m512d shifted = _mm512_add_pd(energyA, energyB);
    const __mmask8 counted = _mm512_cmp_pd_mask(shifted, _mm512_setzero_pd(), _CMP_GT_OQ);
    const __m512d norm =
        _mm512_maskz_sqrt_pd(0xFF, _mm512_mul_pd(_mm512_set1_pd(scan.referenceEnergy), shifted));
    const __mmask8 fromTransform =
        _mm512_cmp_pd_mask(norm, _mm512_set1_pd(kResolvableShare * scan.transformedEnergy), _CMP_GE_OQ);
    if ((counted & ~fromTransform) != 0) return false;
    // The real parts of bins n - g - 7 .. n - g, turned round.
    const double* bins = scan.spectrum + 2 * (scan.n - g - 7);
    const __m512d real = _mm512_permutex2var_pd(
        _mm512_loadu_pd(bins), _mm512_set_epi64(0, 2, 4, 6, 8, 10, 12, 14), _mm512_loadu_pd(bins + 8));
    const __m512d product = _mm512_div_pd(real, _mm512_set1_pd(static_cast<double>(scan.n)));
    const __m512d correlation = _mm512_div_pd(product, norm);
    // The best only grows, so a lag not above it now never is.
    auto above = static_cast<unsigned>(
        counted & _mm512_cmp_pd_mask(correlation, _mm512_set1_pd(scan.best), _CMP_GT_OQ));
    while (above != 0) {
        const int q = std::countr_zero(above);
        above &= above - 1;
        const double c =
            _mm512_cvtsd_f64(_mm512_maskz_compress_pd(static_cast<__mmask8>(1u << q), correlation));
        if (c > scan.best) {
            scan.best = c;
            scan.bestLag = static_cast<std::int32_t>(g + q);
        }
    }
    return true;
}
#else
bool scanEightLags(LagScan&, std::int64_t)
{
    return false;
}
#endif

} // namespace

void LagSearchWorkspace::prepare(std::int32_t maxWindowLength, std::int32_t maxLag, std::int32_t sideCount)
{
    const std::int32_t context = maxLag + sideCount * maxWindowLength;
    const std::int32_t total = maxWindowLength + 2 * context;
    const std::int32_t fftSize = nextPowerOfTwo(context);
    samples.reserve(static_cast<std::size_t>(total));
    energies.reserve(static_cast<std::size_t>(total) + 1);
    sideResiduals.reserve(static_cast<std::size_t>(2 * sideCount));
    transform.reserve(static_cast<std::size_t>(fftSize));
    crossSpectrum.reserve(static_cast<std::size_t>(fftSize));
    const std::int32_t bits = ceilLog2(fftSize);
    if (static_cast<std::int32_t>(plans.size()) < bits + 1) plans.resize(static_cast<std::size_t>(bits + 1));
    for (std::int32_t k = 0; k <= bits; ++k) plans[static_cast<std::size_t>(k)].init(1 << k);
}

FftPlan& LagSearchWorkspace::planFor(std::int32_t n)
{
    const std::int32_t bits = ceilLog2(n);
    if (static_cast<std::int32_t>(plans.size()) < bits + 1) plans.resize(static_cast<std::size_t>(bits + 1));
    FftPlan& plan = plans[static_cast<std::size_t>(bits)];
    plan.init(n);
    return plan;
}

double residualAfterLag(const LagSearchWorkspace& ws, std::int64_t position, std::int32_t length,
                        std::int32_t lag)
{
    const double energy = energyOf(ws, position, position + length);
    double residual = energy;
    for (const std::int64_t shift : {-static_cast<std::int64_t>(lag), static_cast<std::int64_t>(lag)}) {
        const double shiftedEnergy = energyOf(ws, position + shift, position + shift + length);
        if (!(shiftedEnergy > 0.0)) continue;
        double dot = 0.0;
        for (std::int32_t i = 0; i < length; ++i)
            dot += ws.samples[static_cast<std::size_t>(position + shift + i)] *
                   ws.samples[static_cast<std::size_t>(position + i)];
        residual = std::min(residual, std::max(energy - dot * dot / shiftedEnergy, 0.0));
    }
    return residual;
}

LagSearchResult findPeriodicLagInSamples(LagSearchWorkspace& ws, std::int32_t windowLength,
                                         std::int32_t minLag, std::int32_t maxLag, std::int32_t sideCount)
{
    const std::int64_t L = windowLength;
    const std::int64_t sideLength = sideCount * L;
    const std::int64_t context = maxLag + sideLength;
    const std::int64_t total = L + 2 * context;
    ws.bestLag = 0;
    ws.windowResidual = 0.0;
    ws.residualFloor = 0.0;

    ws.energies.resize(static_cast<std::size_t>(total) + 1);
    // The running sum stays in a register rather than going back through
    // the stored prefix (the same additions).
    double energySoFar = 0.0;
    ws.energies[0] = energySoFar;
    for (std::int64_t i = 0; i < total; ++i) {
        const double v = ws.samples[static_cast<std::size_t>(i)];
        energySoFar = energySoFar + v * v;
        ws.energies[static_cast<std::size_t>(i) + 1] = energySoFar;
    }

    // Side contexts: [maxLag, C) before the window and [C + L, C + L + S L) after it.
    const std::int64_t afterStart = context + L;
    const std::int64_t afterEnd = afterStart + sideLength;
    const double referenceEnergy = energyOf(ws, maxLag, context) + energyOf(ws, afterStart, afterEnd);
    if (!(referenceEnergy > 0.0)) return {};

    const auto n = nextPowerOfTwo(static_cast<std::int32_t>(context));
    FftPlan& plan = ws.planFor(n);
    // Every value of the transform is written below: the buffer only grows,
    // without a zero fill each time a larger search follows a smaller one.
    if (ws.transform.size() < static_cast<std::size_t>(n))
        ws.transform.resize(static_cast<std::size_t>(n));
    // Both sides' terms reach every bin, the first side's onto zero.
    if (ws.crossSpectrum.size() < static_cast<std::size_t>(n))
        ws.crossSpectrum.resize(static_cast<std::size_t>(n));

    // For each side the C samples ending where its context ends: the context
    // alone as the real part, the context with its lag source as the
    // imaginary part. The transforms' inputs, the cross spectrum included, go
    // straight to where the butterflies read them.
    const std::int64_t afterOrigin = afterEnd - context;
    const double transformedEnergy =
        runningDifference(ws.energies, 0, context) + runningDifference(ws.energies, maxLag, context) +
        runningDifference(ws.energies, afterOrigin, afterEnd) +
        runningDifference(ws.energies, afterOrigin + maxLag, afterEnd);
    const FftInputOrder order(plan);
    const std::int64_t origins[2] = {0, afterOrigin};
    for (std::int32_t side = 0; side < 2; ++side) {
        const std::int64_t origin = origins[side];
        for (std::int64_t j = 0; j < n; ++j) {
            double re = 0.0;
            double im = 0.0;
            if (j < context) {
                im = ws.samples[static_cast<std::size_t>(origin + j)];
                if (j >= maxLag) re = im;
            }
            ws.transform[static_cast<std::size_t>(order(static_cast<std::int32_t>(j)))] = {re, im};
        }
        order.transform(plan, ws.transform, false);
        for (std::int32_t k = 0; k < n; ++k)
            addSeparatedCrossTerm(ws.transform, k, n, ws.crossSpectrum[static_cast<std::size_t>(order(k))],
                                  side == 0);
    }
    order.transform(plan, ws.crossSpectrum, true);

    LagScan scan{ws.energies.data(),
                 reinterpret_cast<const double*>(ws.crossSpectrum.data()),
                 maxLag,
                 context,
                 afterStart,
                 afterEnd,
                 n,
                 referenceEnergy,
                 transformedEnergy,
                 -1.0,
                 -1};
    const auto scanLag = [&](std::int32_t g) {
        const double shiftedEnergy =
            energyOf(ws, maxLag - g, context - g) + energyOf(ws, afterStart - g, afterEnd - g);
        if (!(shiftedEnergy > 0.0)) return;
        const double norm = std::sqrt(referenceEnergy * shiftedEnergy);
        const double product = norm >= kResolvableShare * transformedEnergy
                                   ? ws.crossSpectrum[static_cast<std::size_t>((n - g) & (n - 1))].real() / n
                                   : laggedProduct(ws, maxLag, context, g) + laggedProduct(ws, afterStart, afterEnd, g);
        const double correlation = product / norm;
        if (correlation > scan.best) {
            scan.best = correlation;
            scan.bestLag = g;
        }
    };
    static const bool useAvx512 = cpuHasAvx512();
    std::int32_t g = minLag;
    // Eight lags at a time where they all take the cheap forms (maxLag < n
    // keeps the bins they read inside the spectrum).
    if (useAvx512)
        for (; g + 7 <= maxLag; g += 8)
            if (!scanEightLags(scan, g))
                for (std::int32_t q = 0; q < 8; ++q) scanLag(g + q);
    for (; g <= maxLag; ++g) scanLag(g);
    const double best = scan.best;
    const std::int32_t bestLag = scan.bestLag;

    // No lag had a non-silent source: there is no best lag to predict with.
    if (bestLag < 0)
        return {};
    LagSearchResult result;
    result.correlation = std::max(best, 0.0);
    const double own = residualAfterLag(ws, context, windowLength, bestLag);
    ws.sideResiduals.clear();
    for (std::int64_t u = 1; u <= sideCount; ++u) {
        ws.sideResiduals.push_back(residualAfterLag(ws, context - u * L, windowLength, bestLag));
        ws.sideResiduals.push_back(residualAfterLag(ws, context + u * L, windowLength, bestLag));
    }
    const auto middle = ws.sideResiduals.begin() + sideCount;
    std::nth_element(ws.sideResiduals.begin(), middle, ws.sideResiduals.end());
    ws.bestLag = bestLag;
    ws.windowResidual = own;
    ws.residualFloor = referenceEnergy * 0.0005 / sideCount;
    result.ratio = own / std::max(*middle, ws.residualFloor);
    return result;
}

} // namespace ktr
