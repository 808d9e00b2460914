#include "dsp/symmetric_fir.h"

#include <cstddef>

namespace ktr {

namespace {

template <int kOutputs>
inline void foldedBlock(const double* h, std::int32_t half, const double* x, std::ptrdiff_t stride, double* out)
{
    const double* centre = x + half;
    double acc[kOutputs];
    for (int j = 0; j < kOutputs; ++j) acc[j] = h[half] * centre[j * stride];
    for (std::int32_t k = 1; k <= half; ++k) {
        const double coefficient = h[half + k];
        for (int j = 0; j < kOutputs; ++j) acc[j] += coefficient * (centre[j * stride + k] + centre[j * stride - k]);
    }
    for (int j = 0; j < kOutputs; ++j) out[j] = acc[j];
}

} // namespace

void symmetricFir(const double* h, std::int32_t half, const double* x, double* out, std::int32_t count,
                  std::int32_t stride)
{
    // Eight outputs at once keep four two-lane sums in flight.
    const std::ptrdiff_t step = stride;
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) foldedBlock<8>(h, half, x + i * step, step, out + i);
    for (; i < count; ++i) foldedBlock<1>(h, half, x + i * step, step, out + i);
}

} // namespace ktr
