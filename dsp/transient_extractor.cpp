#include "dsp/transient_extractor.h"

#include "dsp/cpu_features.h"
#include "dsp/exp_lanes.h"
#include "dsp/hann_window.h"
#include "dsp/magnitude_float.h"
#include "dsp/power_of_two.h"
#include "dsp/sliding_percentile.h"
#include "dsp/sorted_columns.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace ktr {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSilenceDb = -180.0f;

struct ResolutionRow {
    double sizeAt96k;
    double windowMs;
    double medianWidthHz;
    double a, b, c;
    double lowerEdgeHz;  // 0: none
    double upperEdgeHz;  // 0: none
};

constexpr ResolutionRow kRows[2] = {
    {1024.0, 50.0, 1000.0, 0.283, 0.307, 6.23, 1000.0, 4000.0},
    {256.0, 25.0, 3000.0, 0.457, 0.004, 4.78, 4000.0, 0.0},
};

// Raised-cosine step of +-1/4 octave around an edge: 1 well below, 0 well above.
double belowEdge(double f, double edge, double withoutEdge)
{
    if (edge <= 0.0)
        return withoutEdge;
    const double d = std::log2(f) - std::log2(edge);
    if (d <= -0.25)
        return 1.0;
    if (d >= 0.25)
        return 0.0;
    return 0.5 + 0.5 * std::cos(2.0 * kPi * d + kPi / 2.0);
}

#if defined(__x86_64__) || defined(_M_X64)
// ring[i] += window[i] * frame[i].real() * (2/3) * inverseSize for i < n (a
// multiple of 4), four values at a time: the same products, in the same
// order, and the same sums.
__attribute__((target("avx"))) void overlapAddRealsAvx(double* ring, const double* window,
                                                        const std::complex<double>* frame, std::int32_t n,
                                                        double inverseSize)
{
    const auto* values = reinterpret_cast<const double*>(frame);
    const __m256d twoThirds = _mm256_set1_pd(2.0 / 3.0);
    const __m256d scale = _mm256_set1_pd(inverseSize);
    for (std::int32_t i = 0; i < n; i += 4) {
        const double* at = values + 2 * i;
        // Values i and i + 2, and i + 1 and i + 3: their real parts in order.
        const __m256d even =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(at)), _mm_loadu_pd(at + 4), 1);
        const __m256d odd =
            _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(at + 2)), _mm_loadu_pd(at + 6), 1);
        const __m256d reals = _mm256_unpacklo_pd(even, odd);
        const __m256d added =
            _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(window + i), reals), twoThirds), scale);
        _mm256_storeu_pd(ring + i, _mm256_add_pd(_mm256_loadu_pd(ring + i), added));
    }
}

// overlapAddRealsAvx eight values at a time, for n a multiple of 8:
// the real parts picked out of two loads, then the same products and sums.
__attribute__((KTR_TARGET_AVX512)) void overlapAddReals512(double* ring, const double* window,
                                                           const std::complex<double>* frame, std::int32_t n,
                                                           double inverseSize)
{
    const auto* values = reinterpret_cast<const double*>(frame);
    const __m512d twoThirds = _mm512_set1_pd(2.0 / 3.0);
    const __m512d scale = _mm512_set1_pd(inverseSize);
    const __m512i realParts = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    for (std::int32_t i = 0; i < n; i += 8) {
        const double* at = values + 2 * i;
        const __m512d reals = _mm512_permutex2var_pd(_mm512_loadu_pd(at), realParts, _mm512_loadu_pd(at + 8));
        const __m512d added =
            _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(_mm512_loadu_pd(window + i), reals), twoThirds), scale);
        _mm512_storeu_pd(ring + i, _mm512_add_pd(_mm512_loadu_pd(ring + i), added));
    }
}

// The first pass of an odd-sized transform on a windowed stretch, as the
// analysis forms it (see measureFrame), for halfSize a multiple of 4: four
// pairs per step, each pair's two places (adjacent) in one store.
__attribute__((target("avx"))) void placePairsAvx(std::complex<double>* frame, const std::int32_t* place,
                                                   const double* x, const double* window,
                                                   std::int32_t halfSize)
{
    const __m256d zero = _mm256_setzero_pd();
    const double* xHigh = x + halfSize;
    const double* windowHigh = window + halfSize;
    for (std::int32_t m = 0; m < halfSize; m += 4) {
        const __m256d a = _mm256_mul_pd(_mm256_loadu_pd(x + m), _mm256_loadu_pd(window + m));
        const __m256d b = _mm256_mul_pd(_mm256_loadu_pd(xHigh + m), _mm256_loadu_pd(windowHigh + m));
        const __m256d sum = _mm256_add_pd(a, b);
        const __m256d difference = _mm256_sub_pd(a, b);
        // (sum, 0, difference, 0) of pairs m and m + 2, then m + 1 and m + 3.
        const __m256d evenSums = _mm256_unpacklo_pd(sum, zero);
        const __m256d evenDifferences = _mm256_unpacklo_pd(difference, zero);
        const __m256d oddSums = _mm256_unpackhi_pd(sum, zero);
        const __m256d oddDifferences = _mm256_unpackhi_pd(difference, zero);
        auto* to = reinterpret_cast<double*>(frame);
        _mm256_storeu_pd(to + 2 * place[m], _mm256_permute2f128_pd(evenSums, evenDifferences, 0x20));
        _mm256_storeu_pd(to + 2 * place[m + 1], _mm256_permute2f128_pd(oddSums, oddDifferences, 0x20));
        _mm256_storeu_pd(to + 2 * place[m + 2], _mm256_permute2f128_pd(evenSums, evenDifferences, 0x31));
        _mm256_storeu_pd(to + 2 * place[m + 3], _mm256_permute2f128_pd(oddSums, oddDifferences, 0x31));
    }
}

// Both places of pairs 0 .. count - 1 of the first pass (adjacent) cleared
// by one store each.
__attribute__((target("avx"))) void zeroPairsAvx(std::complex<double>* frame, const std::int32_t* place,
                                                  std::int32_t count)
{
    auto* to = reinterpret_cast<double*>(frame);
    for (std::int32_t m = 0; m < count; ++m)
        _mm256_storeu_pd(to + 2 * place[m], _mm256_setzero_pd());
}

// The pairs of the inverse transform's first pass for bins 0 .. count - 1
// of values (value m and the conjugate of mirrored[-m]), two per step: the
// same sums and differences as one by one, each pair's two places in one
// store. Returns how many pairs it placed (a multiple of 2).
__attribute__((target("avx"))) std::int32_t
livePairsAvx(std::complex<double>* frame, const std::int32_t* place, const std::complex<double>* values,
             const std::complex<double>* mirrored, std::int32_t count)
{
    // The sign bit of every imaginary part.
    const __m256d imaginarySign = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const auto* from = reinterpret_cast<const double*>(values);
    const auto* back = reinterpret_cast<const double*>(mirrored);
    auto* to = reinterpret_cast<double*>(frame);
    std::int32_t m = 0;
    for (; m + 2 <= count; m += 2) {
        const __m256d value = _mm256_loadu_pd(from + 2 * m);
        // Mirrors -m - 1 and -m, turned to -m and -m - 1, then conjugated.
        const __m256d reversed = _mm256_loadu_pd(back - 2 * (m + 1));
        const __m256d mirror = _mm256_xor_pd(_mm256_permute2f128_pd(reversed, reversed, 0x01), imaginarySign);
        const __m256d sum = _mm256_add_pd(value, mirror);
        const __m256d difference = _mm256_sub_pd(value, mirror);
        _mm256_storeu_pd(to + 2 * place[m], _mm256_permute2f128_pd(sum, difference, 0x20));
        _mm256_storeu_pd(to + 2 * place[m + 1], _mm256_permute2f128_pd(sum, difference, 0x31));
    }
    return m;
}

// The 512-bit lanes' 256-bit halves use the plain extract and cast.
KTR_AVX512_INTRINSICS_BEGIN

// The pairs of the inverse transform's first pass for bins 0 .. count - 1
// of values (value m and the conjugate of mirrored[-m]), four per step: the
// same sums and differences as one by one, each pair's two places in one
// store. Returns how many pairs it placed (a multiple of 4).
__attribute__((KTR_TARGET_AVX512)) std::int32_t livePairs512(std::complex<double>* frame,
                                                             const std::int32_t* place,
                                                             const std::complex<double>* values,
                                                             const std::complex<double>* mirrored,
                                                             std::int32_t count)
{
    // The sign bit of every imaginary part.
    const std::int64_t sign = std::numeric_limits<std::int64_t>::min();
    const __m512i imaginarySign = _mm512_set_epi64(sign, 0, sign, 0, sign, 0, sign, 0);
    const __m512i lowPairs = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i highPairs = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const auto* from = reinterpret_cast<const double*>(values);
    const auto* back = reinterpret_cast<const double*>(mirrored);
    auto* to = reinterpret_cast<double*>(frame);
    std::int32_t m = 0;
    for (; m + 4 <= count; m += 4) {
        const __m512d value = _mm512_loadu_pd(from + 2 * m);
        // Mirrors -m - 3 .. -m, turned to -m .. -m - 3, then conjugated.
        const __m512d reversed = _mm512_loadu_pd(back - 2 * (m + 3));
        const __m512i turned = _mm512_castpd_si512(_mm512_shuffle_f64x2(reversed, reversed, 0x1b));
        const __m512d mirror = _mm512_castsi512_pd(_mm512_xor_si512(turned, imaginarySign));
        const __m512d sum = _mm512_add_pd(value, mirror);
        const __m512d difference = _mm512_sub_pd(value, mirror);
        const __m512d low = _mm512_permutex2var_pd(sum, lowPairs, difference);
        const __m512d high = _mm512_permutex2var_pd(sum, highPairs, difference);
        _mm256_storeu_pd(to + 2 * place[m], _mm512_castpd512_pd256(low));
        _mm256_storeu_pd(to + 2 * place[m + 1], _mm512_extractf64x4_pd(low, 1));
        _mm256_storeu_pd(to + 2 * place[m + 2], _mm512_castpd512_pd256(high));
        _mm256_storeu_pd(to + 2 * place[m + 3], _mm512_extractf64x4_pd(high, 1));
    }
    return m;
}

KTR_AVX512_INTRINSICS_END
#endif

// The exponent of the mask's logistic for bins from .. to - 1, temporal[i
// - from] the temporal median of bin i.
__attribute__((always_inline)) inline void
formMaskArguments(float* __restrict arguments, const float* __restrict temporal,
                  const float* __restrict frequencyMedian, const float* __restrict levels, std::int32_t from,
                  std::int32_t to, float a, float b, float c)
{
    for (std::int32_t i = from; i < to; ++i) {
        const float t = temporal[i - from];
        arguments[i] = c - (a * (frequencyMedian[i] - t) + b * (levels[i] - t));
    }
}

// The masked spectrum of bins from .. to - 1, every one of them weighted.
__attribute__((always_inline)) inline void maskWeightedBins(std::complex<double>* __restrict out,
                                                            const std::complex<double>* __restrict spectrum,
                                                            const double* __restrict weight,
                                                            const double* __restrict exponentials,
                                                            std::int32_t from, std::int32_t to)
{
    for (std::int32_t i = from; i < to; ++i)
        out[i] = spectrum[i] * (weight[i] / (1.0 + exponentials[i]));
}

#if defined(__x86_64__) || defined(_M_X64)
// The loop above compiled for AVX-512, where it runs 512 bits wide: the
// same operations on every bin.
__attribute__((KTR_TARGET_AVX512)) void formMaskArguments512(float* arguments, const float* temporal,
                                                             const float* frequencyMedian,
                                                             const float* levels, std::int32_t from,
                                                             std::int32_t to, float a, float b, float c)
{
    formMaskArguments(arguments, temporal, frequencyMedian, levels, from, to, a, b, c);
}

// The same loop compiled for AVX: the same operations on every bin.
__attribute__((target("avx"))) void formMaskArgumentsAvx(float* arguments, const float* temporal,
                                                         const float* frequencyMedian, const float* levels,
                                                         std::int32_t from, std::int32_t to, float a, float b,
                                                         float c)
{
    formMaskArguments(arguments, temporal, frequencyMedian, levels, from, to, a, b, c);
}

// maskWeightedBins four bins at a time: each bin's mask formed as there,
// then both parts of its value multiplied by it; the last bins one by one.
__attribute__((target("avx"))) void maskWeightedBinsAvx(std::complex<double>* out,
                                                        const std::complex<double>* spectrum,
                                                        const double* weight, const double* exponentials,
                                                        std::int32_t from, std::int32_t to)
{
    const __m256d one = _mm256_set1_pd(1.0);
    std::int32_t i = from;
    for (; i + 4 <= to; i += 4) {
        const __m256d mask =
            _mm256_div_pd(_mm256_loadu_pd(weight + i), _mm256_add_pd(one, _mm256_loadu_pd(exponentials + i)));
        // The masks of bins i, i + 2 and of i + 1, i + 3, each twice; then
        // those of bins i, i + 1 and of i + 2, i + 3.
        const __m256d even = _mm256_unpacklo_pd(mask, mask);
        const __m256d odd = _mm256_unpackhi_pd(mask, mask);
        auto* at = reinterpret_cast<double*>(out + i);
        const auto* values = reinterpret_cast<const double*>(spectrum + i);
        _mm256_storeu_pd(at, _mm256_mul_pd(_mm256_loadu_pd(values), _mm256_permute2f128_pd(even, odd, 0x20)));
        _mm256_storeu_pd(at + 4,
                         _mm256_mul_pd(_mm256_loadu_pd(values + 4), _mm256_permute2f128_pd(even, odd, 0x31)));
    }
    maskWeightedBins(out, spectrum, weight, exponentials, i, to);
}

// maskWeightedBins eight bins at a time: each bin's mask formed as there,
// then both parts of its value multiplied by it; the last bins one by one.
__attribute__((KTR_TARGET_AVX512)) void maskWeightedBins512(std::complex<double>* out,
                                                            const std::complex<double>* spectrum,
                                                            const double* weight, const double* exponentials,
                                                            std::int32_t from, std::int32_t to)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512i lowBins = _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3);
    const __m512i highBins = _mm512_setr_epi64(4, 4, 5, 5, 6, 6, 7, 7);
    std::int32_t i = from;
    for (; i + 8 <= to; i += 8) {
        const __m512d mask =
            _mm512_div_pd(_mm512_loadu_pd(weight + i), _mm512_add_pd(one, _mm512_loadu_pd(exponentials + i)));
        auto* at = reinterpret_cast<double*>(out + i);
        const auto* values = reinterpret_cast<const double*>(spectrum + i);
        const __m512d lowMasks = _mm512_permutex2var_pd(mask, lowBins, mask);
        const __m512d highMasks = _mm512_permutex2var_pd(mask, highBins, mask);
        _mm512_storeu_pd(at, _mm512_mul_pd(_mm512_loadu_pd(values), lowMasks));
        _mm512_storeu_pd(at + 8, _mm512_mul_pd(_mm512_loadu_pd(values + 8), highMasks));
    }
    maskWeightedBins(out, spectrum, weight, exponentials, i, to);
}
#endif

// ring[i] += window[i] * frame[i].real() * (2/3) * inverseSize for i <
// count, the widest form the processor has that fits count.
inline void overlapAddReals(double* ring, const double* window, const std::complex<double>* frame,
                            std::int32_t count, double inverseSize)
{
#if defined(__x86_64__) || defined(_M_X64)
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = cpuHasAvx();
    if (useAvx512 && count % 8 == 0) {
        overlapAddReals512(ring, window, frame, count, inverseSize);
        return;
    }
    if (useAvx && count % 4 == 0) {
        overlapAddRealsAvx(ring, window, frame, count, inverseSize);
        return;
    }
#endif
    for (std::int32_t i = 0; i < count; ++i)
        ring[i] += window[i] * frame[i].real() * (2.0 / 3.0) * inverseSize;
}

// One contiguous run of output positions: the delayed input, the sum of
// both resolutions' overlap-add (taken out of the rings), and from them the
// outputs. The buffers never overlap one another.
template <bool Active, bool WithTransient>
inline void handOut(std::int32_t run, const double* __restrict delayedInput, double* __restrict first,
                    double* __restrict second, double boost, double* __restrict delayed,
                    double* __restrict emphasised, double* __restrict transient)
{
    for (std::int32_t m = 0; m < run; ++m) {
        double s = 0.0;
        s += first[m];
        s += second[m];
        first[m] = 0.0;
        second[m] = 0.0;
        const double d = delayedInput[m];
        delayed[m] = d;
        emphasised[m] = Active ? d + boost * s : d;
        if constexpr (WithTransient)
            transient[m] = Active ? s : 0.0;
    }
}

#if defined(__x86_64__) || defined(_M_X64)
// Loads and stores of a whole step of eight, or of a last step's lanes
// (masked ones are slower here, so whole steps take the plain ones).
template <bool Masked>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512d loadStep512(__mmask8 lanes, const double* from)
{
    if constexpr (Masked)
        return _mm512_maskz_loadu_pd(lanes, from);
    else
        return _mm512_loadu_pd(from);
}

template <bool Masked>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void storeStep512(__mmask8 lanes, double* to, __m512d v)
{
    if constexpr (Masked)
        _mm512_mask_storeu_pd(to, lanes, v);
    else
        _mm512_storeu_pd(to, v);
}

// One step of handOutActive512.
template <bool WithTransient, bool Masked>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void
handOutStep512(__mmask8 lanes, const double* delayedInput, double* first, double* second, __m512d scale,
               double* delayed, double* emphasised, double* transient)
{
    const __m512d zero = _mm512_setzero_pd();
    const __m512d s =
        _mm512_add_pd(_mm512_add_pd(zero, loadStep512<Masked>(lanes, first)), loadStep512<Masked>(lanes, second));
    storeStep512<Masked>(lanes, first, zero);
    storeStep512<Masked>(lanes, second, zero);
    const __m512d d = loadStep512<Masked>(lanes, delayedInput);
    storeStep512<Masked>(lanes, delayed, d);
    storeStep512<Masked>(lanes, emphasised, _mm512_add_pd(d, _mm512_mul_pd(scale, s)));
    if constexpr (WithTransient)
        storeStep512<Masked>(lanes, transient, s);
}

// handOut<true, WithTransient> eight positions at a time, the last ones by
// one masked step: the same sums from +0 in the same order, and the same
// product and sum per position.
template <bool WithTransient>
__attribute__((KTR_TARGET_AVX512)) void
handOutActive512(std::int32_t run, const double* delayedInput, double* first, double* second, double boost,
                 double* delayed, double* emphasised, double* transient)
{
    const __m512d scale = _mm512_set1_pd(boost);
    std::int32_t m = 0;
    for (; m + 8 <= run; m += 8)
        handOutStep512<WithTransient, false>(0xFF, delayedInput + m, first + m, second + m, scale, delayed + m,
                                             emphasised + m, WithTransient ? transient + m : nullptr);
    if (m < run)
        handOutStep512<WithTransient, true>(static_cast<__mmask8>((1u << (run - m)) - 1u), delayedInput + m,
                                            first + m, second + m, scale, delayed + m, emphasised + m,
                                            WithTransient ? transient + m : nullptr);
}

// The same four positions at a time, the last ones one by one.
template <bool WithTransient>
__attribute__((target("avx"))) void handOutActiveAvx(std::int32_t run, const double* delayedInput,
                                                     double* first, double* second, double boost,
                                                     double* delayed, double* emphasised, double* transient)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d scale = _mm256_set1_pd(boost);
    std::int32_t m = 0;
    for (; m + 4 <= run; m += 4) {
        const __m256d s =
            _mm256_add_pd(_mm256_add_pd(zero, _mm256_loadu_pd(first + m)), _mm256_loadu_pd(second + m));
        _mm256_storeu_pd(first + m, zero);
        _mm256_storeu_pd(second + m, zero);
        const __m256d d = _mm256_loadu_pd(delayedInput + m);
        _mm256_storeu_pd(delayed + m, d);
        _mm256_storeu_pd(emphasised + m, _mm256_add_pd(d, _mm256_mul_pd(scale, s)));
        if constexpr (WithTransient)
            _mm256_storeu_pd(transient + m, s);
    }
    handOut<true, WithTransient>(run - m, delayedInput + m, first + m, second + m, boost, delayed + m,
                                 emphasised + m, WithTransient ? transient + m : nullptr);
}
#endif

// handOut<true, WithTransient> in the widest form the processor has.
template <bool WithTransient>
inline void handOutActive(std::int32_t run, const double* delayedInput, double* first, double* second,
                          double boost, double* delayed, double* emphasised, double* transient)
{
#if defined(__x86_64__) || defined(_M_X64)
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = cpuHasAvx();
    if (useAvx512) {
        handOutActive512<WithTransient>(run, delayedInput, first, second, boost, delayed, emphasised,
                                        transient);
        return;
    }
    if (useAvx) {
        handOutActiveAvx<WithTransient>(run, delayedInput, first, second, boost, delayed, emphasised,
                                        transient);
        return;
    }
#endif
    handOut<true, WithTransient>(run, delayedInput, first, second, boost, delayed, emphasised, transient);
}

} // namespace

void TransientExtractor::init(double rate, std::int32_t granule)
{
    sampleRate = rate;
    enabled = rate >= 16000.0 && rate <= 400000.0;
    delaySamples = 0;
    const double scale = rate / 96000.0;
    for (int row = 0; row < 2; ++row) {
        const ResolutionRow& spec = kRows[row];
        TransientResolution& res = resolutions[row];
        const double w = spec.sizeAt96k * scale;
        std::int32_t n = 64;
        if (std::lround(w) > 64) {
            while (n < std::lround(w))
                n *= 2;
            if (n > 64 && n / w > 1.414)
                n /= 2;
        }
        res.fftSize = n;
        res.hop = n / 4;
        res.bins = n / 2 + 1;
        res.frames = std::max<std::int32_t>(
            static_cast<std::int32_t>(std::lround(spec.windowMs * 0.001 * rate / res.hop)) | 1, 3);
        res.half = res.frames / 2;
        res.historyLength = res.frames + 1;
        res.medianWidth = std::max<std::int32_t>(
            static_cast<std::int32_t>(std::lround(n * spec.medianWidthHz / rate)) | 1, 3);
        res.medianRiseWeight = spec.a;
        res.levelRiseWeight = spec.b;
        res.maskOffset = spec.c;
        res.fft.init(n);
        res.window.resize(static_cast<size_t>(n));
        computePeriodicHannWindow(n, res.window.data());

        res.bandWeight.assign(static_cast<size_t>(res.bins), 0.0);
        res.firstBin = res.bins;
        res.endBin = 0;
        for (std::int32_t i = 0; i < res.bins; ++i) {
            const double f = std::max(i * rate / n, 1.0);
            const double weight = belowEdge(f, spec.upperEdgeHz, 1.0) - belowEdge(f, spec.lowerEdgeHz, 0.0);
            res.bandWeight[i] = weight;
            if (weight > 0.0) {
                res.firstBin = std::min(res.firstBin, i);
                res.endBin = i + 1;
            }
        }
        res.wholeBandWeighted = true;
        for (std::int32_t i = res.firstBin; i < res.endBin; ++i)
            res.wholeBandWeighted = res.wholeBandWeighted && res.bandWeight[i] > 0.0;
        if (res.endBin <= res.firstBin) {
            res.spanBegin = 0;
            res.spanEnd = 0;
        } else {
            res.spanBegin = std::max(res.firstBin - res.medianWidth / 2, 0);
            res.spanEnd = std::min(res.endBin + res.medianWidth / 2, res.bins);
        }

        const size_t cells = static_cast<size_t>(res.historyLength) * static_cast<size_t>(res.bins);
        res.spectrumHistory.assign(cells, {});
        res.levelHistory.assign(cells, kSilenceDb);
        res.windowColumns = (std::max(res.endBin - res.firstBin, 0) + 7) / 8 * 8;
        res.windowStride = (res.windowColumns + 15) / 16 * 16;
        res.sortedWindows.assign(static_cast<size_t>(res.windowStride) * static_cast<size_t>(res.frames),
                                 kSilenceDb);
        res.leavingLevels.assign(static_cast<size_t>(res.windowColumns), kSilenceDb);
        res.enteringLevels.assign(static_cast<size_t>(res.windowColumns), kSilenceDb);
        res.frame.assign(static_cast<size_t>(n), {});
        res.frameInput.assign(static_cast<size_t>(n), 0.0);
        res.frequencyMedian.assign(static_cast<size_t>(res.bins), 0.0f);
        res.halfSpectrum.assign(static_cast<size_t>(res.bins), {});
        res.maskArguments.assign(static_cast<size_t>(res.bins), 0.0f);
        res.maskExponentials.assign(static_cast<size_t>(res.bins), 0.0);
        res.percentileScratch.reserve(static_cast<size_t>(res.medianWidth));
        res.windowScratch.assign(static_cast<size_t>(res.frames), kSilenceDb);
        res.silentRows.assign(static_cast<size_t>(res.historyLength), 0);
        delaySamples = std::max(delaySamples, n + (res.half + 1) * res.hop);
    }
    const std::int32_t g = std::max<std::int32_t>(granule, 1);
    const std::int32_t needed = delaySamples + 64;
    delaySamples = (needed + g - 1) / g * g;
    // Every read and overlap-add lands within delaySamples of the newest
    // sample; twice that keeps most frames clear of the wrap.
    ringSize = nextPowerOfTwo(2 * delaySamples);
    mask = ringSize - 1;
    inputRing.assign(static_cast<size_t>(ringSize), 0.0);
    // Taken from the library at run time, as the analysis takes it: a
    // constant folded by the compiler could be rounded differently.
    volatile float zeroMagnitude = 0.0f;
    silentLevel = 20.0f * std::log10(zeroMagnitude + 1e-9f);
    for (TransientResolution& res : resolutions)
        res.overlapRing.assign(static_cast<size_t>(ringSize), 0.0);
    reset();
}

bool TransientExtractor::isActive() const
{
    return enabled && (gain > 1.000000001 || forced);
}

void TransientExtractor::setGainDb(double dB)
{
    double d = 0.0;
    if (dB > 20.0)
        d = 20.0;
    else if (dB >= 0.0 && dB <= 20.0)
        d = dB;
    gain = std::pow(10.0, d / 20.0);
}

void TransientExtractor::reset()
{
    std::fill(inputRing.begin(), inputRing.end(), 0.0);
    for (TransientResolution& res : resolutions) {
        std::fill(res.overlapRing.begin(), res.overlapRing.end(), 0.0);
        std::fill(res.spectrumHistory.begin(), res.spectrumHistory.end(), std::complex<double>{});
        std::fill(res.levelHistory.begin(), res.levelHistory.end(), kSilenceDb);
        std::fill(res.sortedWindows.begin(), res.sortedWindows.end(), kSilenceDb);
        std::fill(res.silentRows.begin(), res.silentRows.end(), 0);
        res.windowsSilent = false;
        res.windowsHeld = true;
        res.frameCount = 0;
    }
    written = 0;
    lastSound = std::numeric_limits<std::int64_t>::min();
    lapsed = false;
}

void TransientExtractor::process(const double* input, double* delayed, double* emphasised, std::int32_t count,
                                 double* transient)
{
    if (!enabled) {
        for (std::int32_t i = 0; i < count; ++i) {
            delayed[i] = input[i];
            emphasised[i] = input[i];
            if (transient != nullptr)
                transient[i] = 0.0;
        }
        return;
    }
    const bool active = isActive();
    const bool skip = active && forced && transientUnread;
    const bool runFrames = active && !skip;
    if (runFrames && lapsed) {
        for (TransientResolution& res : resolutions)
            catchUp(res);
        lapsed = false;
    }
    // (gain - 1) x emphasis, formed once: the product is the same each time.
    const double boost = (gain - 1.0) * emphasis;
    std::int32_t i = 0;
    while (i < count) {
        // The samples up to and including the next one at which a frame
        // falls due. A frame reads only input already written, and its
        // synthesis adds only to positions beyond those this segment hands
        // out, so writing the segment's input first, running the frames and
        // then handing out its output keeps every value of the sample by
        // sample order.
        std::int64_t due = (resolutions[0].frameCount + 1) * resolutions[0].hop;
        due = std::min(due, (resolutions[1].frameCount + 1) * resolutions[1].hop);
        const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(due - written, count - i));
        const std::int64_t begin = written;
        for (std::int32_t j = 0; j < length;) {
            const auto at = static_cast<std::int32_t>((begin + j) & mask);
            const std::int32_t run = std::min(length - j, ringSize - at);
            std::copy(input + i + j, input + i + j + run, inputRing.data() + at);
            j += run;
        }
        written = begin + length;
        // The newest sample that is not a zero, looked for from the end.
        for (std::int32_t j = length - 1; j >= 0; --j) {
            if (input[i + j] != 0.0) {
                lastSound = begin + j;
                break;
            }
        }
        for (TransientResolution& res : resolutions) {
            const std::int64_t k = res.frameCount;
            if (written < (k + 1) * res.hop)
                continue;
            if (runFrames)
                analyseFrame(res, k);
            else if (!skip)
                // The rows stay as they are while the frames pass: the
                // levels later leaving the windows need not be in them.
                res.windowsHeld = false;
            // A stretch unread in which no frame fell due leaves nothing to make up.
            lapsed = lapsed || skip;
            res.frameCount = k + 1;
            const std::int64_t t = k - res.half;
            if (t >= 0 && runFrames)
                synthesiseFrame(res, t, 0);
        }
        std::int32_t j = 0;
        for (; j < length && begin + j - delaySamples < 0; ++j) {
            delayed[i + j] = 0.0;
            emphasised[i + j] = 0.0;
            if (transient != nullptr)
                transient[i + j] = 0.0;
        }
        double* coarse = resolutions[0].overlapRing.data();
        double* fine = resolutions[1].overlapRing.data();
        while (j < length) {
            const auto at = static_cast<std::int32_t>((begin + j - delaySamples) & mask);
            const std::int32_t run = std::min(length - j, ringSize - at);
            const double* d = inputRing.data() + at;
            double* first = coarse + at;
            double* second = fine + at;
            double* outDelayed = delayed + i + j;
            double* outEmphasised = emphasised + i + j;
            double* outTransient = transient != nullptr ? transient + i + j : nullptr;
            if (runFrames && outTransient != nullptr)
                handOutActive<true>(run, d, first, second, boost, outDelayed, outEmphasised, outTransient);
            else if (runFrames)
                handOutActive<false>(run, d, first, second, boost, outDelayed, outEmphasised, outTransient);
            else if (outTransient != nullptr)
                handOut<false, true>(run, d, first, second, boost, outDelayed, outEmphasised, outTransient);
            else
                handOut<false, false>(run, d, first, second, boost, outDelayed, outEmphasised, outTransient);
            j += run;
        }
        i += length;
    }
}

void TransientExtractor::analyseFrame(TransientResolution& res, std::int64_t k)
{
    measureFrame(res, k);
    slideWindows(res, k);
}

void TransientExtractor::measureFrame(TransientResolution& res, std::int64_t k)
{
    const std::int32_t n = res.fftSize;
    const std::int64_t start = (k + 1) * res.hop - n;
    const std::int64_t h = res.historyLength;
    const auto row = static_cast<size_t>(k % h);
    const size_t bins = static_cast<size_t>(res.bins);
    std::complex<double>* spectrum = res.spectrumHistory.data() + row * bins;
    float* levels = res.levelHistory.data() + row * bins;
    // Digital silence: every windowed sample and every transform output is
    // a zero (of either sign), so every magnitude is +0 and every level the
    // one of a zero magnitude. The zeros' signs reach nothing: the
    // synthesis of such a frame adds only zeros, and skips them (see
    // synthesiseFrame).
    if (lastSound < start) {
        std::fill(spectrum + res.spanBegin, spectrum + res.spanEnd, std::complex<double>{});
        std::fill(levels + res.spanBegin, levels + res.spanEnd, silentLevel);
        res.silentRows[row] = 1;
        return;
    }
    res.silentRows[row] = 0;
    // The windowed frame goes straight to its bit-reversed places, which
    // saves the transform its permutation pass (same values, same places).
    // With an odd number of radix-2 stages the first pass only combines the
    // pairs of places (2j, 2j + 1), which hold samples m and m + n/2: those
    // sums and differences are formed here, as that pass would form them.
    const bool reversed = !res.fft.reversal.empty();
    const bool pairs = reversed && (res.fft.log2Size & 1) != 0;
    const std::int32_t* place = res.fft.reversal.data();
    std::complex<double>* frame = res.frame.data();
    const double* window = res.window.data();
    const std::int32_t halfSize = n / 2;
    const double* x = inputRing.data() + (start & mask);
    if (start < 0 || (start & mask) + n > ringSize) {
        // The frame's samples in order, zeros before the input's start, the
        // rest taken across the ring's end.
        double* gathered = res.frameInput.data();
        std::int32_t i = 0;
        for (; i < n && start + i < 0; ++i)
            gathered[i] = 0.0;
        while (i < n) {
            const auto at = static_cast<std::int32_t>((start + i) & mask);
            const std::int32_t run = std::min(n - i, ringSize - at);
            std::copy(inputRing.data() + at, inputRing.data() + at + run, gathered + i);
            i += run;
        }
        x = gathered;
    }
    if (pairs) {
        std::int32_t m = 0;
#if defined(__x86_64__) || defined(_M_X64)
        static const bool useAvx = cpuHasAvx();
        if (useAvx && halfSize % 4 == 0) {
            placePairsAvx(frame, place, x, window, halfSize);
            m = halfSize;
        }
#endif
#if defined(__SSE2__)
        // Two pairs per step, the same products, sums and differences.
        const __m128d zero = _mm_setzero_pd();
        for (; m + 2 <= halfSize; m += 2) {
            const __m128d a = _mm_mul_pd(_mm_loadu_pd(x + m), _mm_loadu_pd(window + m));
            const __m128d b = _mm_mul_pd(_mm_loadu_pd(x + m + halfSize), _mm_loadu_pd(window + m + halfSize));
            const __m128d sum = _mm_add_pd(a, b);
            const __m128d difference = _mm_sub_pd(a, b);
            auto* to = reinterpret_cast<double*>(frame + place[m]);
            _mm_storeu_pd(to, _mm_unpacklo_pd(sum, zero));
            _mm_storeu_pd(to + 2, _mm_unpacklo_pd(difference, zero));
            auto* next = reinterpret_cast<double*>(frame + place[m + 1]);
            _mm_storeu_pd(next, _mm_unpackhi_pd(sum, zero));
            _mm_storeu_pd(next + 2, _mm_unpackhi_pd(difference, zero));
        }
#endif
        for (; m < halfSize; ++m) {
            const double a = x[m] * window[m];
            const double b = x[m + halfSize] * window[m + halfSize];
            frame[place[m]] = {a + b, 0.0};
            frame[place[m] + 1] = {a - b, 0.0};
        }
    } else if (reversed) {
        std::int32_t i = 0;
#if defined(__SSE2__)
        const __m128d zero = _mm_setzero_pd();
        for (; i + 2 <= n; i += 2) {
            const __m128d windowed = _mm_mul_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(window + i));
            _mm_storeu_pd(reinterpret_cast<double*>(frame + place[i]), _mm_unpacklo_pd(windowed, zero));
            _mm_storeu_pd(reinterpret_cast<double*>(frame + place[i + 1]), _mm_unpackhi_pd(windowed, zero));
        }
#endif
        for (; i < n; ++i)
            frame[place[i]] = {x[i] * window[i], 0.0};
    } else {
        for (std::int32_t i = 0; i < n; ++i)
            frame[i] = {x[i] * window[i], 0.0};
    }
    // Only the span's bins are read.
    if (pairs)
        res.fft.runButterfliesAfterPairsFor(frame, false, res.spanBegin, res.spanEnd - res.spanBegin);
    else if (reversed)
        res.fft.runButterfliesFor(frame, false, res.spanBegin, res.spanEnd - res.spanBegin);
    else
        res.fft.executeFor(res.frame, false, res.spanBegin, res.spanEnd - res.spanBegin);

    // n is a power of two: dividing by it and multiplying by its exact
    // reciprocal round the same real number, so the bits are the same.
    const double inverseSize = 1.0 / n;
    // The magnitudes first (the span's values copied to its row on the
    // way), then their logarithms in a loop of their own.
    magnitudesAsFloat(res.frame.data() + res.spanBegin, res.spanEnd - res.spanBegin, 2.0, inverseSize,
                      levels + res.spanBegin, spectrum + res.spanBegin);
    for (std::int32_t i = res.spanBegin; i < res.spanEnd; ++i)
        levels[i] = 20.0f * std::log10(levels[i] + 1e-9f);
}

void TransientExtractor::slideWindows(TransientResolution& res, std::int64_t k)
{
    const std::int64_t h = res.historyLength;
    const size_t bins = static_cast<size_t>(res.bins);
    const float* levels = res.levelHistory.data() + static_cast<size_t>(k % h) * bins;
    const std::int32_t frames = res.frames;
    const float* leavingRow =
        k >= frames ? res.levelHistory.data() + static_cast<size_t>((k - frames) % h) * bins : nullptr;
    // Columns of bins with weight 0 and the padding columns keep their
    // all -180 dB windows: replacing -180 by -180 moves nothing.
    float* leavingCopy = res.leavingLevels.data();
    float* enteringCopy = res.enteringLevels.data();
    const float* leaving = leavingCopy;
    const float* entering = enteringCopy;
    if (res.wholeBandWeighted && res.windowColumns == res.endBin - res.firstBin) {
        // No padding columns: the rows' band levels are read where they
        // are (the leaving levels stay -180 dB before the first rows).
        entering = levels + res.firstBin;
        if (leavingRow != nullptr)
            leaving = leavingRow + res.firstBin;
    } else if (res.wholeBandWeighted) {
        std::copy(levels + res.firstBin, levels + res.endBin, enteringCopy);
        if (leavingRow != nullptr)
            std::copy(leavingRow + res.firstBin, leavingRow + res.endBin, leavingCopy);
        else
            std::fill(leavingCopy, leavingCopy + (res.endBin - res.firstBin), kSilenceDb);
    } else {
        for (std::int32_t i = res.firstBin; i < res.endBin; ++i) {
            const auto c = static_cast<size_t>(i - res.firstBin);
            const bool windowed = res.bandWeight[i] > 0.0;
            leavingCopy[c] = windowed && leavingRow != nullptr ? leavingRow[i] : kSilenceDb;
            enteringCopy[c] = windowed ? levels[i] : kSilenceDb;
        }
    }
    if (windowsStaySilent(res, leaving, entering))
        return;
    res.windowsSilent = false;
    if (res.windowColumns <= 0)
        return;
    if (res.windowsHeld)
        res.windowsHeld = replaceHeldSortedColumns(res.sortedWindows.data(), frames, res.windowColumns,
                                                   res.windowStride, leaving, entering);
    else
        replaceSortedColumns(res.sortedWindows.data(), frames, res.windowColumns, res.windowStride, leaving,
                             entering);
}

// Replacing a value by itself in a list that holds nothing else leaves the
// list as it is. The level of a zero magnitude is not 0, so == tells its
// bits apart from every other value's.
bool TransientExtractor::windowsStaySilent(TransientResolution& res, const float* leaving,
                                           const float* entering) const
{
    if (!res.wholeBandWeighted)
        return false;
    const std::int32_t columns = res.endBin - res.firstBin;
    for (std::int32_t c = 0; c < columns; ++c)
        if (!(entering[c] == silentLevel && leaving[c] == silentLevel))
            return false;
    if (!res.windowsSilent) {
        const auto stride = static_cast<size_t>(res.windowStride);
        for (std::int32_t k = 0; k < res.frames; ++k) {
            const float* list = res.sortedWindows.data() + static_cast<size_t>(k) * stride;
            for (std::int32_t c = 0; c < columns; ++c)
                if (!(list[c] == silentLevel))
                    return false;
        }
        res.windowsSilent = true;
    }
    return true;
}

void TransientExtractor::synthesiseFrame(TransientResolution& res, std::int64_t t, std::int64_t from)
{
    const std::int32_t n = res.fftSize;
    const size_t bins = static_cast<size_t>(res.bins);
    const auto row = static_cast<size_t>(t % res.historyLength);
    const float* levels = res.levelHistory.data() + row * bins;
    const std::complex<double>* spectrum = res.spectrumHistory.data() + row * bins;
    const float* medians =
        res.sortedWindows.data() + static_cast<size_t>(res.half) * static_cast<size_t>(res.windowStride);
    // A frame of zeros: every band bin's mask is a number in 0 .. weight
    // unless a temporal median is NaN, so every masked value, and so every
    // value of the inverse transform, is a zero, and adding a zero leaves
    // each overlap-add sum as it is (the sums never hold -0: they start at
    // +0, +0 plus a zero is +0, and nonzero values that cancel give +0).
    if (res.silentRows[row] != 0) {
        bool numbers = true;
        for (std::int32_t c = 0; c < res.endBin - res.firstBin; ++c)
            numbers = numbers && medians[c] == medians[c];
        if (numbers)
            return;
    }

    res.frequencyMedian.resize(bins);
    const std::int32_t half = res.medianWidth / 2;
    slidingPercentile(levels, res.bins, half, res.medianWidth, half, res.frequencyMedian.data(),
                      res.percentileScratch, res.firstBin, res.endBin);

    const auto a = static_cast<float>(res.medianRiseWeight);
    const auto b = static_cast<float>(res.levelRiseWeight);
    const auto c = static_cast<float>(res.maskOffset);
    // Every value goes straight to its bit-reversed place (see analyseFrame),
    // the mirrored conjugates after them. With an odd number of radix-2
    // stages the half spectrum goes to halfSpectrum instead, and the pairs
    // of the first pass (bins m and m + n/2, the latter the conjugate of bin
    // n/2 - m) are combined on the way to their places.
    const std::int32_t* place = res.fft.reversal.empty() ? nullptr : res.fft.reversal.data();
    const bool pairs = place != nullptr && (res.fft.log2Size & 1) != 0;
    std::complex<double>* frame = res.frame.data();
    std::complex<double>* out = pairs ? res.halfSpectrum.data() : frame;
    // Bins outside the band are 0. The half spectrum never holds anything
    // else there (it is zeroed by init), so only the frame is cleared.
    if (!pairs) {
        const auto clear = [&](std::int32_t from, std::int32_t to) {
            for (std::int32_t i = from; i < to; ++i)
                out[place == nullptr ? i : place[i]] = {};
        };
        clear(0, std::min(res.firstBin, res.bins));
        clear(std::max(res.endBin, res.firstBin), res.bins);
    }
    // The exponent of every band bin first (plain float arithmetic that
    // vectorises), then the exponentials, then the masks: the same
    // operations on the same values as bin by bin.
    float* arguments = res.maskArguments.data();
    double* exponentials = res.maskExponentials.data();
    const float* frequencyMedian = res.frequencyMedian.data();
#if defined(__x86_64__) || defined(_M_X64)
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = cpuHasAvx();
    if (useAvx512)
        formMaskArguments512(arguments, medians, frequencyMedian, levels, res.firstBin, res.endBin, a, b, c);
    else if (useAvx)
        formMaskArgumentsAvx(arguments, medians, frequencyMedian, levels, res.firstBin, res.endBin, a, b, c);
    else
#endif
        formMaskArguments(arguments, medians, frequencyMedian, levels, res.firstBin, res.endBin, a, b, c);
    expLanes(arguments + res.firstBin, res.endBin - res.firstBin, exponentials + res.firstBin);
    if (pairs && res.wholeBandWeighted) {
        const double* weight = res.bandWeight.data();
#if defined(__x86_64__) || defined(_M_X64)
        if (useAvx512)
            maskWeightedBins512(out, spectrum, weight, exponentials, res.firstBin, res.endBin);
        else if (useAvx)
            maskWeightedBinsAvx(out, spectrum, weight, exponentials, res.firstBin, res.endBin);
        else
#endif
            maskWeightedBins(out, spectrum, weight, exponentials, res.firstBin, res.endBin);
    } else {
        for (std::int32_t i = res.firstBin; i < res.endBin; ++i) {
            const std::int32_t to = pairs || place == nullptr ? i : place[i];
            if (!(res.bandWeight[i] > 0.0)) {
                out[to] = {};
                continue;
            }
            const double gainMask = res.bandWeight[i] / (1.0 + exponentials[i]);
            out[to] = spectrum[i] * gainMask;
        }
    }
    if (pairs) {
        const std::complex<double>* half = res.halfSpectrum.data();
        const std::int32_t h = n / 2;
        frame[place[0]] = half[0] + half[h];
        frame[place[0] + 1] = half[0] - half[h];
        // A pair of two bins outside the band gives (+0, +0) at both places;
        // the others are the band's bins m and those whose mirror h - m is
        // one: two ranges, taken in order.
        const auto zeroPairs = [&](std::int32_t from, std::int32_t to) {
#if defined(__x86_64__) || defined(_M_X64)
            if (useAvx && to > from) {
                zeroPairsAvx(frame, place + from, to - from);
                return;
            }
#endif
            for (std::int32_t m = from; m < to; ++m) {
                frame[place[m]] = {};
                frame[place[m] + 1] = {};
            }
        };
        const auto livePairs = [&](std::int32_t from, std::int32_t to) {
            std::int32_t m = from;
#if defined(__x86_64__) || defined(_M_X64)
            // The 512-bit form leaves at most three pairs: they go one by one.
            if (useAvx512)
                m += livePairs512(frame, place + from, half + from, half + (h - from), to - from);
            else if (useAvx)
                m += livePairsAvx(frame, place + from, half + from, half + (h - from), to - from);
#endif
#if defined(__SSE2__)
            // (re, im) in one register: the conjugate by the sign of its
            // imaginary part, then the same sums and differences.
            const __m128d imaginarySign = _mm_set_pd(-0.0, 0.0);
            const auto* values = reinterpret_cast<const double*>(half);
            for (; m < to; ++m) {
                const __m128d value = _mm_loadu_pd(values + 2 * m);
                const __m128d mirrored = _mm_xor_pd(_mm_loadu_pd(values + 2 * (h - m)), imaginarySign);
                auto* at = reinterpret_cast<double*>(frame + place[m]);
                _mm_storeu_pd(at, _mm_add_pd(value, mirrored));
                _mm_storeu_pd(at + 2, _mm_sub_pd(value, mirrored));
            }
#endif
            for (; m < to; ++m) {
                const std::complex<double> mirrored = std::conj(half[h - m]);
                frame[place[m]] = half[m] + mirrored;
                frame[place[m] + 1] = half[m] - mirrored;
            }
        };
        std::int32_t ranges[2][2] = {{res.firstBin, res.endBin}, {h - res.endBin + 1, h - res.firstBin + 1}};
        if (ranges[1][0] < ranges[0][0])
            std::swap(ranges[0], ranges[1]);
        std::int32_t m = 1;
        for (const auto& range : ranges) {
            const std::int32_t from = std::clamp(range[0], m, h);
            const std::int32_t to = std::clamp(range[1], m, h);
            if (to <= from)
                continue;
            zeroPairs(m, from);
            livePairs(from, to);
            m = to;
        }
        zeroPairs(m, h);
        res.fft.runButterfliesAfterPairsRealOutput(frame, true);
    } else if (place != nullptr) {
        for (std::int32_t i = 1; i < n / 2; ++i)
            frame[place[n - i]] = std::conj(frame[place[i]]);
        res.fft.runButterfliesRealOutput(frame, true);
    } else {
        for (std::int32_t i = 1; i < n / 2; ++i)
            frame[n - i] = std::conj(frame[i]);
        res.fft.executeRealOutput(res.frame, true);
    }

    // Exact reciprocal of the power of two n: the same bits as dividing.
    const double inverseSize = 1.0 / n;
    const std::int64_t start = (t + 1) * res.hop - n;
    if (start >= from) {
        // Up to the ring's end, then on from its start: each position's sum
        // takes the same value either way.
        const auto at = static_cast<std::int32_t>(start & mask);
        const std::int32_t run = std::min(n, ringSize - at);
        overlapAddReals(res.overlapRing.data() + at, res.window.data(), frame, run, inverseSize);
        if (run < n)
            overlapAddReals(res.overlapRing.data(), res.window.data() + run, frame + run, n - run,
                            inverseSize);
    } else {
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int64_t q = start + i;
            if (q >= from)
                res.overlapRing[static_cast<size_t>(q & mask)] +=
                    res.window[i] * frame[i].real() * (2.0 / 3.0) * inverseSize;
        }
    }
}

void TransientExtractor::catchUp(TransientResolution& res)
{
    const std::int64_t count = res.frameCount;
    const std::int64_t hop = res.hop;
    const std::int32_t frames = res.frames;
    const std::int64_t h = res.historyLength;
    const size_t bins = static_cast<size_t>(res.bins);
    const auto rowOf = [&](std::int64_t a) { return static_cast<size_t>((a % h + h) % h) * bins; };
    // Positions from `pending` on are not handed out yet. The first frame
    // whose overlap-add reaches one of them is synthesised at the analysis
    // of frame `from`; the replay starts there, from the rows and windows as
    // they stood before it. Its oldest frame starts less than twice the
    // delay before the newest sample, which the input ring still holds.
    const std::int64_t pending = written - delaySamples;
    const std::int64_t firstSynthesised = pending > 0 ? pending / hop : 0;
    const std::int64_t from = std::min(firstSynthesised + res.half, count);
    for (std::int64_t a = from - frames; a < from; ++a) {
        if (a >= 0) {
            measureFrame(res, a);
            continue;
        }
        // Before the start: the rows as reset leaves them.
        const size_t row = rowOf(a);
        res.silentRows[row / bins] = 0;
        std::fill(res.spectrumHistory.begin() + static_cast<std::ptrdiff_t>(row) + res.spanBegin,
                  res.spectrumHistory.begin() + static_cast<std::ptrdiff_t>(row) + res.spanEnd,
                  std::complex<double>{});
        std::fill(res.levelHistory.begin() + static_cast<std::ptrdiff_t>(row) + res.spanBegin,
                  res.levelHistory.begin() + static_cast<std::ptrdiff_t>(row) + res.spanEnd, kSilenceDb);
    }
    // A window that only ever replaced one of its values by another holds
    // the last levels in ascending order, whatever order they came in.
    // Columns of bins with weight 0 stay at -180 dB.
    float* scratch = res.windowScratch.data();
    const auto columns = static_cast<size_t>(res.windowStride);
    res.windowsSilent = false;
    res.windowsHeld = true;
    for (std::int32_t i = res.firstBin; i < res.endBin; ++i) {
        if (!(res.bandWeight[i] > 0.0))
            continue;
        for (std::int32_t j = 0; j < frames; ++j) {
            const float level = res.levelHistory[rowOf(from - frames + j) + static_cast<size_t>(i)];
            res.windowsHeld = res.windowsHeld && level == level && !(level == 0.0f && std::signbit(level));
            scratch[j] = level;
        }
        std::sort(scratch, scratch + frames);
        const auto c = static_cast<size_t>(i - res.firstBin);
        for (std::int32_t j = 0; j < frames; ++j)
            res.sortedWindows[static_cast<size_t>(j) * columns + c] = scratch[j];
    }
    // The positions not handed out may hold part of an overlap-add from
    // before the frames lapsed: they are summed again, frame by frame in
    // order, from 0.
    const std::int64_t clearFrom = std::max<std::int64_t>(pending, 0);
    for (std::int64_t q = clearFrom; q < written; ++q)
        res.overlapRing[static_cast<size_t>(q & mask)] = 0.0;
    for (std::int64_t k = from; k < count; ++k) {
        analyseFrame(res, k);
        synthesiseFrame(res, k - res.half, clearFrom);
    }
}

} // namespace ktr
