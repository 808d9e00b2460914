#include "restoration/decrackle/gaussian_d3_detector.h"

#include <algorithm>
#include <cmath>

namespace ktr {

void DetectorWork::reserve(std::int32_t maxLength, std::int32_t maxKernelHalf)
{
    kernel.reserve(static_cast<std::size_t>(maxKernelHalf) + 2);
    convolution.reserve(static_cast<std::size_t>(maxLength));
    prefixSquares.reserve(static_cast<std::size_t>(maxLength) + 1);
}

void antisymmetricFir(const double* kernel, std::int32_t halfLength, const double* input, double* output,
                      std::int32_t count)
{
    // Tap by tap over all outputs: each output still sums its taps in order
    // j = 1 .. H from 0, and the inner loop has no dependency between outputs.
    for (std::int32_t i = 0; i < count; ++i)
        output[i] = 0.0;
    for (std::int32_t j = 1; j <= halfLength; ++j) {
        const double k = kernel[j];
        const double* before = input - j;
        const double* after = input + j;
        for (std::int32_t i = 0; i < count; ++i)
            output[i] += k * (before[i] - after[i]);
    }
}

void gaussianD3Detector(const double* input, std::int32_t n, double s, std::int32_t normHalfWidth,
                        DetectorWork& work, double* output, std::int32_t from, std::int32_t to)
{
    if (to < 0 || to > n)
        to = n;
    from = std::clamp(from, 0, to);
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    const auto k = static_cast<std::int32_t>(std::ceil(4.0 * s));
    const std::int32_t half = k + 1;
    const std::int64_t l = normHalfWidth;
    // The outputs asked for read the response up to `to + l`; the prefix sums
    // still start at the block's first sample.
    const auto reach = static_cast<std::int32_t>(std::min<std::int64_t>(to + l, n));

    work.convolution.assign(size, 0.0);
    if (n >= 2 * k + 3 && reach > half) {
        work.kernel.resize(static_cast<std::size_t>(half) + 1);
        work.kernel[0] = 0.0;
        for (std::int32_t i = 1; i <= half; ++i) {
            const double t = i / s;
            work.kernel[static_cast<std::size_t>(i)] = std::exp(-t * t / 2.0) * (t * t * t - 3.0 * t);
        }
        const std::int32_t count = std::min(n - half, reach) - half;
        antisymmetricFir(work.kernel.data(), half, input + half, work.convolution.data() + half, count);
    }

    work.prefixSquares.resize(size + 1);
    work.prefixSquares[0] = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(reach); ++i) {
        const double a = std::abs(work.convolution[i]);
        work.prefixSquares[i + 1] = work.prefixSquares[i] + a * a;
    }
    const double* prefix = work.prefixSquares.data();
    const double* conv = work.convolution.data();
    for (std::int64_t i = from; i < to; ++i) {
        const std::int64_t lo = std::max<std::int64_t>(i - l, 0);
        const std::int64_t hi = std::min<std::int64_t>(i + l + 1, n);
        const double count = static_cast<double>(hi - lo);
        const double mean = (prefix[hi] - prefix[lo]) / count;
        double score = std::abs(conv[i]) / (std::sqrt(mean) + 1e-12);
        // A value can vanish in the prefix sums after a far louder one; the
        // exact ratio never exceeds sqrt(count).
        if (score * score > count)
            score = std::sqrt(count);
        output[i] = score;
    }
}

} // namespace ktr
