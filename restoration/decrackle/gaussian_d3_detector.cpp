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
    for (std::int32_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (std::int32_t j = 1; j <= halfLength; ++j)
            sum += kernel[j] * (input[i - j] - input[i + j]);
        output[i] = sum;
    }
}

void gaussianD3Detector(const double* input, std::int32_t n, double s, std::int32_t normHalfWidth,
                        DetectorWork& work, double* output)
{
    const auto size = static_cast<std::size_t>(std::max(n, 0));
    const auto k = static_cast<std::int32_t>(std::ceil(4.0 * s));
    const std::int32_t half = k + 1;

    work.convolution.assign(size, 0.0);
    if (n >= 2 * k + 3) {
        work.kernel.resize(static_cast<std::size_t>(half) + 1);
        work.kernel[0] = 0.0;
        for (std::int32_t i = 1; i <= half; ++i) {
            const double t = i / s;
            work.kernel[static_cast<std::size_t>(i)] = std::exp(-t * t / 2.0) * (t * t * t - 3.0 * t);
        }
        antisymmetricFir(work.kernel.data(), half, input + half, work.convolution.data() + half, n - 2 * half);
    }

    work.prefixSquares.resize(size + 1);
    work.prefixSquares[0] = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
        const double a = std::abs(work.convolution[i]);
        work.prefixSquares[i + 1] = work.prefixSquares[i] + a * a;
    }
    const std::int64_t l = normHalfWidth;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t lo = std::max<std::int64_t>(i - l, 0);
        const std::int64_t hi = std::min<std::int64_t>(i + l + 1, n);
        const double mean = (work.prefixSquares[static_cast<std::size_t>(hi)] -
                             work.prefixSquares[static_cast<std::size_t>(lo)]) /
                            static_cast<double>(hi - lo);
        const double count = static_cast<double>(hi - lo);
        const double score = std::abs(work.convolution[static_cast<std::size_t>(i)]) / (std::sqrt(mean) + 1e-12);
        // A value can vanish in the prefix sums after a far louder one; the
        // exact ratio never exceeds sqrt(count).
        output[i] = std::min(score, std::sqrt(count));
    }
}

} // namespace ktr
