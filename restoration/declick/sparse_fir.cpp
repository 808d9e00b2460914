#include "restoration/declick/sparse_fir.h"

namespace ktr {

std::int32_t listNonzeroTaps(const double* taps, std::int32_t tapsSize, std::int32_t* tapIndices)
{
    std::int32_t count = 0;
    for (std::int32_t k = 0; k < tapsSize; ++k) {
        // Written so that NaN is skipped as well as zero.
        if (taps[k] > 0.0 || taps[k] < 0.0)
            tapIndices[count++] = k;
    }
    return count;
}

void applySparseFir(const double* taps, const std::int32_t* tapIndices, std::int32_t tapCount,
                    const double* signal, std::int32_t stride, double* out, std::int32_t count)
{
    // Tap by tap over all outputs: each output still sums its terms in the
    // order of the list (so the bits are those of one sum per output), but
    // the inner loop runs over contiguous samples without a dependency chain.
    for (std::int32_t i = 0; i < count; ++i)
        out[i] = 0.0;
    // Four taps per pass over the outputs, added one after the other.
    std::int32_t j = 0;
    for (; j + 4 <= tapCount; j += 4) {
        const std::int32_t k0 = tapIndices[j];
        const std::int32_t k1 = tapIndices[j + 1];
        const std::int32_t k2 = tapIndices[j + 2];
        const std::int32_t k3 = tapIndices[j + 3];
        const double t0 = taps[k0];
        const double t1 = taps[k1];
        const double t2 = taps[k2];
        const double t3 = taps[k3];
        const double* x0 = signal + stride * k0;
        const double* x1 = signal + stride * k1;
        const double* x2 = signal + stride * k2;
        const double* x3 = signal + stride * k3;
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = out[i] + t0 * x0[i] + t1 * x1[i] + t2 * x2[i] + t3 * x3[i];
    }
    for (; j < tapCount; ++j) {
        const std::int32_t k = tapIndices[j];
        const double tap = taps[k];
        const double* x = signal + stride * k;
        for (std::int32_t i = 0; i < count; ++i)
            out[i] += tap * x[i];
    }
}

} // namespace ktr
