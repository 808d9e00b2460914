#include "dsp/sliding_dot_product.h"

#include <cstddef>

namespace ktr {

namespace {

template <int kOutputs>
inline void dotBlock(const double* h, std::int32_t m, const double* x, std::ptrdiff_t stride,
                     double* out)
{
    double acc[kOutputs] = {};
    for (std::int32_t k = 0; k < m; ++k) {
        const double coefficient = h[k];
        for (int j = 0; j < kOutputs; ++j)
            acc[j] += coefficient * x[j * stride + k];
    }
    for (int j = 0; j < kOutputs; ++j)
        out[j] = acc[j];
}

} // namespace

void slidingDotProduct(const double* h, std::int32_t m, const double* x, double* out,
                       std::int32_t count, std::int32_t stride)
{
    if (count <= 0)
        return;
    if (m <= 0) {
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = 0.0;
        return;
    }
    const std::ptrdiff_t step = stride;
    std::int32_t i = 0;
    if (stride == 1) {
        for (; i + 8 <= count; i += 8)
            dotBlock<8>(h, m, x + i, 1, out + i);
    } else {
        for (; i + 4 <= count; i += 4)
            dotBlock<4>(h, m, x + i * step, step, out + i);
    }
    for (; i < count; ++i)
        dotBlock<1>(h, m, x + i * step, step, out + i);
}

} // namespace ktr
