// The long-term (pitch) model of a gap repair: a periodicity predictor
// 1 - g z^-I found by correlating windows on both sides of the gap with
// their own past, combined with a short-term model of what it leaves.

#include "restoration/declick/declicker.h"

#include "restoration/declick/gap_repair_constants.h"
#include "restoration/declick/scratch_size.h"
#include "restoration/declick/ring_span.h"
#include "dsp/fft_input_order.h"
#include "dsp/levinson_durbin.h"
#include "dsp/cpu_features.h"
#include "dsp/power_of_two.h"
#include "dsp/reversed_lanes_avx512.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ktr {

namespace {

using gap_repair::at;
using gap_repair::kLagZeroLift;

constexpr double kMaxPitchGain = 1.2;

// The spectra X and Y of the real and imaginary parts of one transform Z,
// by conjugate symmetry: X = (Z[k] + conj Z[N-k]) / 2, Y = (Z[k] - conj Z[N-k]) / 2i.
// Plain doubles, so that nothing goes through memory on the way.
struct SeparatedSpectra {
    double xr;
    double xi;
    double yr;
    double yi;
};

SeparatedSpectra separate(const AlignedVector<std::complex<double>>& z, std::int32_t k, std::int32_t size)
{
    const double* zk = reinterpret_cast<const double*>(&z[at(k)]);
    const double* zm = reinterpret_cast<const double*>(&z[at((size - k) & (size - 1))]);
    // b = conj Z[N-k]
    const double br = zm[0];
    const double bi = -zm[1];
    return {(zk[0] + br) / 2.0, (zk[1] + bi) / 2.0, (zk[1] - bi) / 2.0, -(zk[0] - br) / 2.0};
}

// One window's term of a sum over both windows. The first window's terms go
// onto an implied zero rather than a stored one (0.0 + v has the bits of
// zero-fill-then-add), and between them its bins k and N - k reach every
// index, so the sum needs no zero pass.
void addWindowTerm(std::complex<double>& sum, const std::complex<double>& term, bool firstWindow)
{
    if (firstWindow)
        sum = std::complex<double>(0.0 + term.real(), 0.0 + term.imag());
    else
        sum += term;
}

// Prediction error power left by the order-p predictor c of autocorrelation r.
double predictionError(const double* r, const double* c, std::int32_t p)
{
    double predicted = 0.0;
    for (std::int32_t j = 1; j <= p; ++j)
        predicted += c[j - 1] * r[j];
    return r[0] - predicted;
}

// The pitch lag search's best so far, and what its loop reads: both
// windows' running energies of the 3L samples and the transform holding the
// correlations.
struct PitchLagScan {
    const double* prefix0;
    const double* prefix1;
    const double* correlations; // real and imaginary parts by turns
    std::int32_t lagSpan;
    std::int32_t size;
    double energy;
    double bestScore;
    std::int32_t bestLag;
};

#if defined(__x86_64__) || defined(_M_X64)
// Lags w .. w + 7 of the pitch lag loop at once (w + 7 <= L): the same
// operations per lag, the lags that beat the best taken in increasing order,
// so the same outcome. (The zero-masked root: the plain one starts from an
// undefined register, which g++ 12 reports as maybe-uninitialized.)
__attribute__((KTR_TARGET_AVX512)) void scanEightPitchLags(PitchLagScan& scan, std::int32_t w)
{
    const std::int32_t L = scan.lagSpan;
    // Index 3L - w - q and L - w - q in lane q.
    const __m512d d0 = _mm512_sub_pd(avx512::reversedAt(scan.prefix0 + (3 * L - w - 7)),
                                     avx512::reversedAt(scan.prefix0 + (L - w - 7)));
    const __m512d d1 = _mm512_sub_pd(avx512::reversedAt(scan.prefix1 + (3 * L - w - 7)),
                                     avx512::reversedAt(scan.prefix1 + (L - w - 7)));
    const __m512d shifted = _mm512_add_pd(_mm512_add_pd(_mm512_setzero_pd(), d0), d1);
    const __mmask8 counted = _mm512_cmp_pd_mask(shifted, _mm512_setzero_pd(), _CMP_GT_OQ);
    // The real parts of bins L - w - 7 .. L - w, turned round.
    const double* bins = scan.correlations + 2 * (L - w - 7);
    const __m512d real = _mm512_permutex2var_pd(_mm512_loadu_pd(bins), _mm512_set_epi64(0, 2, 4, 6, 8, 10, 12, 14),
                                                _mm512_loadu_pd(bins + 8));
    const __m512d correlation = _mm512_div_pd(real, _mm512_set1_pd(static_cast<double>(scan.size)));
    const __m512d score = _mm512_div_pd(
        correlation, _mm512_maskz_sqrt_pd(0xFF, _mm512_mul_pd(shifted, _mm512_set1_pd(scan.energy))));
    // The best only grows, so a lag not above it now never is.
    auto above =
        static_cast<unsigned>(counted & _mm512_cmp_pd_mask(score, _mm512_set1_pd(scan.bestScore), _CMP_GT_OQ));
    while (above != 0) {
        const int q = std::countr_zero(above);
        above &= above - 1;
        const double c = _mm512_cvtsd_f64(_mm512_maskz_compress_pd(static_cast<__mmask8>(1u << q), score));
        if (c > scan.bestScore) {
            scan.bestScore = c;
            scan.bestLag = w + q;
        }
    }
}
#else
void scanEightPitchLags(PitchLagScan&, std::int32_t) {}
#endif

} // namespace

bool DeClicker::fitTwoSidedArModels(std::int64_t start, std::int64_t end, std::int32_t order,
                                    std::vector<double>& polynomial, double& variance)
{
    const std::int32_t shortOrder = std::min(
        std::max(static_cast<std::int32_t>(std::lround(std::min(scale, 1.0) * pitchMaxOrder)), 16), order);
    const std::int32_t minLag = std::max(shortOrder / 4 + 1,
                                         static_cast<std::int32_t>(std::lround(pitchMinLagMs * 0.001 * sampleRate)));
    const std::int32_t maxLag = static_cast<std::int32_t>(std::lround(pitchMaxLagMs * 0.001 * sampleRate));
    if (minLag >= maxLag)
        return false;
    const std::int32_t lagSpan = maxLag; // L
    const std::int32_t windowLength = 2 * lagSpan;
    if (start - 3 * lagSpan < 0 || start - 3 * lagSpan < written - historyLength + 1 || end + 3 * lagSpan > written)
        return false;
    const std::int64_t windowStarts[2] = {start - windowLength, end + lagSpan};

    // Cross-correlation of each window with the 3L samples that end where it
    // ends, summed over both windows, and the energies of both.
    const std::int32_t correlationSize = nextPowerOfTwo(3 * lagSpan);
    FftPlan& correlationPlan = fftPlans[at(ceilLog2(correlationSize))];
    correlationPlan.init(correlationSize);
    // Inputs go straight to the places the butterflies read them from.
    const FftInputOrder correlationOrder(correlationPlan);
    AlignedVector<std::complex<double>>& z = arFftBuffers[0];
    AlignedVector<std::complex<double>>& sum = arFftBuffers[1];
    growTo(z, at(correlationSize));
    growTo(sum, at(correlationSize));
    for (std::int32_t side = 0; side < 2; ++side) {
        const std::int64_t w0 = windowStarts[side];
        // Every value written once: the window and its past, then zeros.
        std::vector<double>& prefix = pitchEnergyPrefix[side];
        prefix.resize(3 * at(lagSpan) + 1);
        // The running energy stays in a register: the chain of additions does
        // not wait for each stored value to come back from memory.
        double energySoFar = 0.0;
        prefix[0] = energySoFar;
        for (std::int32_t j = 0; j < 3 * lagSpan; ++j) {
            const double past = ringSample(processedRing, ringMask, w0 - lagSpan + j);
            const double x = j < windowLength ? ringSample(processedRing, ringMask, w0 + j) : 0.0;
            z[at(correlationOrder(j))] = std::complex<double>(x, past);
            energySoFar = energySoFar + past * past;
            prefix[at(j) + 1] = energySoFar;
        }
        for (std::int32_t j = 3 * lagSpan; j < correlationSize; ++j)
            z[at(correlationOrder(j))] = std::complex<double>(0.0, 0.0);
        correlationOrder.transform(correlationPlan, z, false);
        // conj(X) Y; bin N - k holds the conjugate of bin k, to the bit.
        for (std::int32_t k = 0; k <= correlationSize / 2; ++k) {
            const SeparatedSpectra s = separate(z, k, correlationSize);
            const double re = s.xr * s.yr + s.xi * s.yi;
            const double im = s.xr * s.yi - s.xi * s.yr;
            addWindowTerm(sum[at(correlationOrder(k))], std::complex<double>(re, im), side == 0);
            const std::int32_t mirror = (correlationSize - k) & (correlationSize - 1);
            if (mirror != k)
                addWindowTerm(sum[at(correlationOrder(mirror))], std::complex<double>(re, -im), side == 0);
        }
    }
    // Only lags minLag .. maxLag are read, at L - w.
    correlationOrder.transformFor(correlationPlan, sum, true, lagSpan - maxLag, maxLag - minLag + 1);
    const auto correlation = [&](std::int32_t w) { return sum[at(lagSpan - w)].real() / correlationSize; };
    // x[w0 + j - w] for j < 2L is b[L - w + j] of the 3L samples b.
    const auto shiftedEnergy = [&](std::int32_t w) {
        double e = 0.0;
        for (const std::vector<double>& prefix : pitchEnergyPrefix)
            e += prefix[at(3 * lagSpan - w)] - prefix[at(lagSpan - w)];
        return e;
    };
    const double energy = shiftedEnergy(0);
    if (!(energy > 0.0))
        return false;

    // The first lag with the largest normalised correlation.
    PitchLagScan scan{pitchEnergyPrefix[0].data(),
                      pitchEnergyPrefix[1].data(),
                      reinterpret_cast<const double*>(sum.data()),
                      lagSpan,
                      correlationSize,
                      energy,
                      0.0,
                      0};
    static const bool useAvx512 = cpuHasAvx512();
    std::int32_t w = minLag;
    if (useAvx512)
        for (; w + 7 <= maxLag; w += 8) scanEightPitchLags(scan, w);
    for (; w <= maxLag; ++w) {
        const double shifted = shiftedEnergy(w);
        if (!(shifted > 0.0))
            continue;
        const double score = correlation(w) / std::sqrt(shifted * energy);
        if (score > scan.bestScore) {
            scan.bestScore = score;
            scan.bestLag = w;
        }
    }
    const std::int32_t bestLag = scan.bestLag;
    const double bestScore = scan.bestScore;
    if (bestLag == 0 || bestScore < pitchMinCorrelation)
        return false;
    const double gain = std::clamp(correlation(bestLag) / shiftedEnergy(bestLag), 0.0, kMaxPitchGain);

    // Autocorrelations of the long-term residual (real part) and of the
    // plain signal (imaginary part) over both Hann-windowed windows.
    const std::int32_t spectrumSize = nextPowerOfTwo(shortOrder + 2 * lagSpan + 1);
    FftPlan& spectrumPlan = fftPlans[at(ceilLog2(spectrumSize))];
    spectrumPlan.init(spectrumSize);
    const FftInputOrder spectrumOrder(spectrumPlan);
    growTo(z, at(spectrumSize));
    growTo(sum, at(spectrumSize));
    const double* hann = repairWindows.window(windowLength);
    for (std::int32_t side = 0; side < 2; ++side) {
        const std::int64_t w0 = windowStarts[side];
        for (std::int32_t j = 0; j < windowLength; ++j) {
            const double x = ringSample(processedRing, ringMask, w0 + j);
            const double past = ringSample(processedRing, ringMask, w0 + j - bestLag);
            z[at(spectrumOrder(j))] = std::complex<double>((x - gain * past) * hann[j], x * hann[j]);
        }
        for (std::int32_t j = windowLength; j < spectrumSize; ++j)
            z[at(spectrumOrder(j))] = std::complex<double>(0.0, 0.0);
        spectrumOrder.transform(spectrumPlan, z, false);
        // The power spectra are the same in bins k and N - k.
        for (std::int32_t k = 0; k <= spectrumSize / 2; ++k) {
            const SeparatedSpectra s = separate(z, k, spectrumSize);
            const std::complex<double> power(s.xr * s.xr + s.xi * s.xi, s.yr * s.yr + s.yi * s.yi);
            addWindowTerm(sum[at(spectrumOrder(k))], power, side == 0);
            const std::int32_t mirror = (spectrumSize - k) & (spectrumSize - 1);
            if (mirror != k)
                addWindowTerm(sum[at(spectrumOrder(mirror))], power, side == 0);
        }
    }
    // Only lags 0 .. shortOrder are read.
    spectrumOrder.transformFor(spectrumPlan, sum, true, 0, shortOrder + 1);
    std::vector<double>& rp = pitchAutocorrelations[0];
    std::vector<double>& rq = pitchAutocorrelations[1];
    rp.resize(at(shortOrder) + 1);
    rq.resize(at(shortOrder) + 1);
    for (std::int32_t m = 0; m <= shortOrder; ++m) {
        rp[at(m)] = sum[at(m)].real() / spectrumSize;
        rq[at(m)] = sum[at(m)].imag() / spectrumSize;
    }
    if (!(rp[0] > 0.0) || !(rq[0] > 0.0))
        return false;
    rp[0] = rp[0] * kLagZeroLift;
    rq[0] = rq[0] * kLagZeroLift;
    std::vector<double>& cp = pitchCoefficients[0];
    std::vector<double>& cq = pitchCoefficients[1];
    cp.resize(at(shortOrder));
    cq.resize(at(shortOrder));
    // Either model stands as its recursion left it, failed or not.
    bool residualFitted = false;
    bool plainFitted = false;
    levinsonDurbinPair(rp.data(), rq.data(), shortOrder, cp.data(), cq.data(), levinsonScratch,
                       pairedLevinsonScratch, residualFitted, plainFitted);
    const double residualError = predictionError(rp.data(), cp.data(), shortOrder);
    const double plainError = predictionError(rq.data(), cq.data(), shortOrder);
    if (!(plainError > 0.0) || !(residualError <= pitchMaxErrorRatio * plainError))
        return false;

    // A(z) (1 - g z^-I), with A = [1, -cp]: R + I + 1 taps, mostly zeros.
    polynomial.resize(at(shortOrder) + at(bestLag) + 1);
    std::fill(polynomial.begin(), polynomial.end(), 0.0);
    polynomial[0] = 1.0;
    for (std::int32_t l = 1; l <= shortOrder; ++l)
        polynomial[at(l)] = -cp[at(l) - 1];
    polynomial[at(bestLag)] -= gain;
    for (std::int32_t l = 1; l <= shortOrder; ++l)
        polynomial[at(bestLag + l)] += gain * cp[at(l) - 1];

    // Two Hann windows of 2L carry 1.5 L samples' worth of energy.
    variance = 4.0 / 3.0 * std::max(residualError, 0.0) / static_cast<double>(windowLength);
    return true;
}

} // namespace ktr
