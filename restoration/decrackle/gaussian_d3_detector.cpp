#include "restoration/decrackle/gaussian_d3_detector.h"

#include "dsp/cpu_features.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(_M_X64)
#include "dsp/avx512_lanes.h"

#include <immintrin.h>
#endif

namespace ktr {

void DetectorWork::reserve(std::int32_t maxLength, std::int32_t maxKernelHalf)
{
    kernel.reserve(static_cast<std::size_t>(maxKernelHalf) + 2);
    convolution.reserve(static_cast<std::size_t>(maxLength));
    prefixSquares.reserve(static_cast<std::size_t>(maxLength) + 1);
}

namespace {

#if defined(__x86_64__) || defined(_M_X64)
#define KTR_DETECTOR_X86 1
#define KTR_DETECTOR_AVX __attribute__((target("avx")))
#define KTR_DETECTOR_AVX512 __attribute__((KTR_TARGET_AVX512))
#define KTR_DETECTOR_AVX512_INLINE __attribute__((KTR_TARGET_AVX512, always_inline)) inline
#else
#define KTR_DETECTOR_X86 0
#endif

// Tap by tap over tiles of outputs that stay in the first-level cache: each
// output still adds its taps in the order j = 1 .. H from 0, and the inner
// loop has no dependency between outputs.
__attribute__((always_inline)) inline void firTiles(const double* kernel, std::int32_t halfLength,
                                                    const double* input, double* output, std::int32_t count)
{
    constexpr std::int32_t kTile = 256;
    for (std::int32_t start = 0; start < count; start += kTile) {
        const std::int32_t n = std::min(kTile, count - start);
        double* out = output + start;
        const double* in = input + start;
        for (std::int32_t i = 0; i < n; ++i) out[i] = 0.0;
        for (std::int32_t j = 1; j <= halfLength; ++j) {
            const double k = kernel[j];
            const double* before = in - j;
            const double* after = in + j;
            for (std::int32_t i = 0; i < n; ++i) out[i] += k * (before[i] - after[i]);
        }
    }
}

// score[i] = |conv[i]| / (sqrt(mean) + 1e-12), mean the mean of squares over
// the window [lo, hi) = [i - l, i + l + 1) clipped to the block, from the
// prefix sums. Each lane does what the scalar code does (no fused
// operations), so both forms give the same bits.
__attribute__((always_inline)) inline void normaliseRange(const double* prefix, const double* conv,
                                                          std::int64_t n, std::int64_t l, std::int64_t from,
                                                          std::int64_t to, double* output)
{
    const auto score = [&](std::int64_t i, std::int64_t lo, std::int64_t hi) {
        const double count = static_cast<double>(hi - lo);
        const double mean = (prefix[hi] - prefix[lo]) / count;
        const double v = std::abs(conv[i]) / (std::sqrt(mean) + 1e-12);
        // A value can vanish in the prefix sums after a far louder one; the
        // exact ratio never exceeds sqrt(count).
        return v * v > count ? std::sqrt(count) : v;
    };
    // The full windows, where the count is 2 l + 1, form one plain loop.
    const std::int64_t innerFrom = std::clamp(l, from, to);
    const std::int64_t innerTo = std::clamp(n - l - 1, innerFrom, to);
    for (std::int64_t i = from; i < innerFrom; ++i)
        output[i] = score(i, std::max<std::int64_t>(i - l, 0), std::min<std::int64_t>(i + l + 1, n));
    const double count = static_cast<double>(2 * l + 1);
    const double bound = std::sqrt(count);
    const double* upper = prefix + l + 1;
    const double* lower = prefix - l;
    for (std::int64_t i = innerFrom; i < innerTo; ++i) {
        const double mean = (upper[i] - lower[i]) / count;
        const double v = std::abs(conv[i]) / (std::sqrt(mean) + 1e-12);
        output[i] = v * v > count ? bound : v;
    }
    for (std::int64_t i = innerTo; i < to; ++i)
        output[i] = score(i, std::max<std::int64_t>(i - l, 0), std::min<std::int64_t>(i + l + 1, n));
}

#if KTR_DETECTOR_X86
// Sixteen outputs at a time in four registers over all taps (no store and
// reload per tap), the rest as firTiles. Each lane adds k * (before - after)
// tap by tap from 0, unfused, as the scalar code does. Six registers live:
// nothing spills.
KTR_DETECTOR_AVX void firTilesAvx(const double* kernel, std::int32_t halfLength, const double* input,
                                  double* output, std::int32_t count)
{
    constexpr std::int32_t kBlock = 16;
    std::int32_t start = 0;
    for (; start + kBlock <= count; start += kBlock) {
        const double* in = input + start;
        __m256d s0 = _mm256_setzero_pd();
        __m256d s1 = _mm256_setzero_pd();
        __m256d s2 = _mm256_setzero_pd();
        __m256d s3 = _mm256_setzero_pd();
        for (std::int32_t j = 1; j <= halfLength; ++j) {
            const __m256d k = _mm256_broadcast_sd(kernel + j);
            const double* before = in - j;
            const double* after = in + j;
            s0 = _mm256_add_pd(s0, _mm256_mul_pd(k, _mm256_sub_pd(_mm256_loadu_pd(before), _mm256_loadu_pd(after))));
            s1 = _mm256_add_pd(s1, _mm256_mul_pd(k, _mm256_sub_pd(_mm256_loadu_pd(before + 4),
                                                                  _mm256_loadu_pd(after + 4))));
            s2 = _mm256_add_pd(s2, _mm256_mul_pd(k, _mm256_sub_pd(_mm256_loadu_pd(before + 8),
                                                                  _mm256_loadu_pd(after + 8))));
            s3 = _mm256_add_pd(s3, _mm256_mul_pd(k, _mm256_sub_pd(_mm256_loadu_pd(before + 12),
                                                                  _mm256_loadu_pd(after + 12))));
        }
        double* out = output + start;
        _mm256_storeu_pd(out, s0);
        _mm256_storeu_pd(out + 4, s1);
        _mm256_storeu_pd(out + 8, s2);
        _mm256_storeu_pd(out + 12, s3);
    }
    if (start < count)
        firTiles(kernel, halfLength, input + start, output + start, count - start);
}

// Eight outputs from each of the kSums starts over all taps, each lane as
// in firTilesAvx.
template <int kSums>
KTR_DETECTOR_AVX512_INLINE void firSums512(const double* kernel, std::int32_t halfLength, const double* input,
                                           const std::int32_t (&starts)[kSums], double* output)
{
    const double* in[kSums];
    __m512d sums[kSums];
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) {
        in[s] = input + starts[s];
        sums[s] = _mm512_setzero_pd();
    }
    for (std::int32_t j = 1; j <= halfLength; ++j) {
        const __m512d k = _mm512_set1_pd(kernel[j]);
#pragma GCC unroll 8
        for (int s = 0; s < kSums; ++s)
            sums[s] = _mm512_add_pd(sums[s], _mm512_mul_pd(k, _mm512_sub_pd(_mm512_loadu_pd(in[s] - j),
                                                                            _mm512_loadu_pd(in[s] + j))));
    }
#pragma GCC unroll 8
    for (int s = 0; s < kSums; ++s) _mm512_storeu_pd(output + starts[s], sums[s]);
}

// Sixty-four outputs from input on in eight registers, the values before
// them shifted out of nine loads per eight taps.
KTR_DETECTOR_AVX512_INLINE void firSixtyFour512(const double* kernel, std::int32_t halfLength,
                                                const double* input, double* output)
{
    __m512d sums[8];
#pragma GCC unroll 8
    for (int s = 0; s < 8; ++s) sums[s] = _mm512_setzero_pd();
    avx512::tapsBackInEights(
        input, 1, halfLength,
        sums, [&](std::int32_t j, const auto& before) __attribute__((KTR_TARGET_AVX512, always_inline)) {
            const __m512d k = _mm512_set1_pd(kernel[j]);
#pragma GCC unroll 8
            for (int s = 0; s < 8; ++s)
                sums[s] = _mm512_add_pd(
                    sums[s], _mm512_mul_pd(k, _mm512_sub_pd(before(s), _mm512_loadu_pd(input + 8 * s + j))));
        });
#pragma GCC unroll 8
    for (int s = 0; s < 8; ++s) _mm512_storeu_pd(output + 8 * s, sums[s]);
}

// Sixty-four outputs per pass where there are, the rest in eights.
KTR_DETECTOR_AVX512 void firTilesAvx512(const double* kernel, std::int32_t halfLength, const double* input,
                                        double* output, std::int32_t count)
{
    if (count < 8) {
        firTiles(kernel, halfLength, input, output, count);
        return;
    }
    avx512::coverInEights(
        count,
        [&](std::int32_t i) __attribute__((KTR_TARGET_AVX512, always_inline)) {
            firSixtyFour512(kernel, halfLength, input + i, output + i);
        },
        [&]<int kSums>(const std::int32_t(&starts)[kSums]) __attribute__((KTR_TARGET_AVX512, always_inline)) {
            firSums512(kernel, halfLength, input, starts, output);
        });
}

KTR_DETECTOR_AVX void normaliseRangeAvx(const double* prefix, const double* conv, std::int64_t n,
                                        std::int64_t l, std::int64_t from, std::int64_t to, double* output)
{
    normaliseRange(prefix, conv, n, l, from, to, output);
}

// The same loops, the full windows' one 512 bits wide.
KTR_DETECTOR_AVX512 void normaliseRangeAvx512(const double* prefix, const double* conv, std::int64_t n,
                                              std::int64_t l, std::int64_t from, std::int64_t to,
                                              double* output)
{
    normaliseRange(prefix, conv, n, l, from, to, output);
}

bool detectorAvxAvailable()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
#endif

} // namespace

void antisymmetricFir(const double* kernel, std::int32_t halfLength, const double* input, double* output,
                      std::int32_t count)
{
#if KTR_DETECTOR_X86
    static const bool avx512 = cpuHasAvx512();
    if (avx512) {
        firTilesAvx512(kernel, halfLength, input, output, count);
        return;
    }
    static const bool avx = detectorAvxAvailable();
    if (avx) {
        firTilesAvx(kernel, halfLength, input, output, count);
        return;
    }
#endif
    firTiles(kernel, halfLength, input, output, count);
}

namespace {

// Running sums of squares: the sum is kept in a register, and up to three
// detectors' sums run side by side so that their additions overlap (each
// sum still adds its terms in order from 0).
void prefixSumsOfSquares(DetectorWork* const* works, std::int32_t count, std::int32_t reach)
{
    const auto length = static_cast<std::size_t>(reach);
    if (count == 3) {
        const double* c0 = works[0]->convolution.data();
        const double* c1 = works[1]->convolution.data();
        const double* c2 = works[2]->convolution.data();
        double* p0 = works[0]->prefixSquares.data();
        double* p1 = works[1]->prefixSquares.data();
        double* p2 = works[2]->prefixSquares.data();
        double s0 = 0.0;
        double s1 = 0.0;
        double s2 = 0.0;
        p0[0] = p1[0] = p2[0] = 0.0;
        for (std::size_t i = 0; i < length; ++i) {
            const double a0 = std::abs(c0[i]);
            const double a1 = std::abs(c1[i]);
            const double a2 = std::abs(c2[i]);
            s0 = s0 + a0 * a0;
            s1 = s1 + a1 * a1;
            s2 = s2 + a2 * a2;
            p0[i + 1] = s0;
            p1[i + 1] = s1;
            p2[i + 1] = s2;
        }
        return;
    }
    for (std::int32_t d = 0; d < count; ++d) {
        const double* c = works[d]->convolution.data();
        double* p = works[d]->prefixSquares.data();
        double sum = 0.0;
        p[0] = 0.0;
        for (std::size_t i = 0; i < length; ++i) {
            const double a = std::abs(c[i]);
            sum = sum + a * a;
            p[i + 1] = sum;
        }
    }
}

} // namespace

void gaussianD3Detector(const double* input, std::int32_t n, double s, std::int32_t normHalfWidth,
                        DetectorWork& work, double* output, std::int32_t from, std::int32_t to)
{
    DetectorWork* works[] = {&work};
    gaussianD3Detectors(&input, &s, 1, n, normHalfWidth, works, &output, from, to);
}

void gaussianD3Detectors(const double* const* inputs, const double* widths, std::int32_t count, std::int32_t n,
                         std::int32_t normHalfWidth, DetectorWork* const* works, double* const* outputs,
                         std::int32_t from, std::int32_t to)
{
    if (to < 0 || to > n) to = n;
    from = std::clamp(from, 0, to);
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    const std::int64_t l = normHalfWidth;
    // The outputs asked for read the response up to `to + l`; the prefix sums
    // still start at the block's first sample.
    const auto reach = static_cast<std::int32_t>(std::min<std::int64_t>(to + l, n));

    for (std::int32_t d = 0; d < count; ++d) {
        DetectorWork& work = *works[d];
        const double s = widths[d];
        const auto k = static_cast<std::int32_t>(std::ceil(4.0 * s));
        const std::int32_t half = k + 1;
        // Zero where the filter does not fit or is not asked for; the
        // filter writes the rest.
        work.convolution.resize(size);
        double* conv = work.convolution.data();
        if (n >= 2 * k + 3 && reach > half) {
            work.kernel.resize(static_cast<std::size_t>(half) + 1);
            work.kernel[0] = 0.0;
            for (std::int32_t i = 1; i <= half; ++i) {
                const double t = i / s;
                work.kernel[static_cast<std::size_t>(i)] = std::exp(-t * t / 2.0) * (t * t * t - 3.0 * t);
            }
            const std::int32_t outputs = std::min(n - half, reach) - half;
            std::fill(conv, conv + half, 0.0);
            antisymmetricFir(work.kernel.data(), half, inputs[d] + half, conv + half, outputs);
            std::fill(conv + half + outputs, conv + size, 0.0);
        } else {
            std::fill(conv, conv + size, 0.0);
        }
        work.prefixSquares.resize(size + 1);
    }
    prefixSumsOfSquares(works, count, reach);

    for (std::int32_t d = 0; d < count; ++d) {
        const double* prefix = works[d]->prefixSquares.data();
        const double* conv = works[d]->convolution.data();
#if KTR_DETECTOR_X86
        static const bool avx512 = cpuHasAvx512();
        if (avx512) {
            normaliseRangeAvx512(prefix, conv, n, l, from, to, outputs[d]);
            continue;
        }
        static const bool avx = detectorAvxAvailable();
        if (avx) {
            normaliseRangeAvx(prefix, conv, n, l, from, to, outputs[d]);
            continue;
        }
#endif
        normaliseRange(prefix, conv, n, l, from, to, outputs[d]);
    }
}

} // namespace ktr
