#include "restoration/lag_search.h"

#include "dsp/fft_input_order.h"
#include "dsp/power_of_two.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

namespace {

double energyOf(const std::vector<double>& energies, std::int64_t from, std::int64_t to)
{
    return energies[static_cast<std::size_t>(to)] - energies[static_cast<std::size_t>(from)];
}

// One bin of addCrossSpectrum in std::complex arithmetic.
void addCrossTerm(const std::complex<double>* z, std::int32_t n, std::int32_t k, std::complex<double>& sum)
{
    const std::complex<double> zk = z[k];
    const std::complex<double> zMirror = std::conj(z[(n - k) & (n - 1)]);
    const std::complex<double> a = (zk + zMirror) * 0.5;
    const std::complex<double> y = (zk - zMirror) * std::complex<double>(0.0, -0.5);
    sum += std::conj(a) * y;
}

} // namespace

void addCrossSpectrum(const std::complex<double>* z, std::int32_t n, const FftInputOrder& order,
                      std::complex<double>* sum)
{
#if defined(__SSE2__)
    // One complex value per register, real part low. Each product is the
    // compiler's (re, im) = (ac - bd, ad + bc) with a - b taken as a + (-b),
    // which is the same operation.
    const __m128d flipHigh = _mm_set_pd(-0.0, 0.0);
    const __m128d flipLow = _mm_set_pd(0.0, -0.0);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d byRealPart = _mm_set_pd(-0.5, 0.0);  // (dr 0, dr (-0.5))
    const __m128d byImagPart = _mm_set_pd(0.0, -0.5);  // (di (-0.5), di 0)
    const auto* values = reinterpret_cast<const double*>(z);
    auto* sums = reinterpret_cast<double*>(sum);
    for (std::int32_t k = 0; k < n; ++k) {
        const __m128d zk = _mm_loadu_pd(values + 2 * k);
        const __m128d zMirror = _mm_xor_pd(_mm_loadu_pd(values + 2 * ((n - k) & (n - 1))), flipHigh);
        const __m128d a = _mm_mul_pd(_mm_add_pd(zk, zMirror), half);
        const __m128d d = _mm_sub_pd(zk, zMirror);
        const __m128d y = _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(d, d), byRealPart),
                                     _mm_xor_pd(_mm_mul_pd(_mm_unpackhi_pd(d, d), byImagPart), flipLow));
        const __m128d conjugate = _mm_xor_pd(a, flipHigh);
        const __m128d p = _mm_add_pd(
            _mm_mul_pd(_mm_unpacklo_pd(conjugate, conjugate), y),
            _mm_xor_pd(_mm_mul_pd(_mm_unpackhi_pd(conjugate, conjugate), _mm_shuffle_pd(y, y, 1)), flipLow));
        double* target = sums + 2 * order(k);
        if (_mm_movemask_pd(_mm_cmpunord_pd(y, y)) == 3 || _mm_movemask_pd(_mm_cmpunord_pd(p, p)) == 3) {
            addCrossTerm(z, n, k, sum[order(k)]);
            continue;
        }
        _mm_storeu_pd(target, _mm_add_pd(_mm_loadu_pd(target), p));
    }
#else
    for (std::int32_t k = 0; k < n; ++k) addCrossTerm(z, n, k, sum[order(k)]);
#endif
}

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
    const double energy = energyOf(ws.energies, position, position + length);
    double residual = energy;
    for (const std::int64_t shift : {-static_cast<std::int64_t>(lag), static_cast<std::int64_t>(lag)}) {
        const double shiftedEnergy = energyOf(ws.energies, position + shift, position + shift + length);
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
    const double referenceEnergy =
        energyOf(ws.energies, maxLag, context) + energyOf(ws.energies, afterStart, afterStart + sideLength);
    if (!(referenceEnergy > 0.0)) return {};

    const auto n = nextPowerOfTwo(static_cast<std::int32_t>(context));
    FftPlan& plan = ws.planFor(n);
    ws.transform.resize(static_cast<std::size_t>(n));
    ws.crossSpectrum.assign(static_cast<std::size_t>(n), {0.0, 0.0});

    // For each side the C samples ending where its context ends: the context
    // alone as the real part, the context with its lag source as the
    // imaginary part. The transforms' inputs, the cross spectrum included, go
    // straight to where the butterflies read them.
    const FftInputOrder order(plan);
    for (const std::int64_t origin : {std::int64_t{0}, afterStart + sideLength - context}) {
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
        addCrossSpectrum(ws.transform.data(), n, order, ws.crossSpectrum.data());
    }
    order.transform(plan, ws.crossSpectrum, true);

    double best = -1.0;
    std::int32_t bestLag = -1;
    for (std::int32_t g = minLag; g <= maxLag; ++g) {
        const double shiftedEnergy = energyOf(ws.energies, maxLag - g, context - g) +
                                     energyOf(ws.energies, afterStart - g, afterStart + sideLength - g);
        if (!(shiftedEnergy > 0.0)) continue;
        const double correlation = ws.crossSpectrum[static_cast<std::size_t>((n - g) & (n - 1))].real() / n /
                                   std::sqrt(referenceEnergy * shiftedEnergy);
        if (correlation > best) {
            best = correlation;
            bestLag = g;
        }
    }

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
