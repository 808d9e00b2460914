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
    for (std::int32_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (std::int32_t j = 0; j < tapCount; ++j) {
            const std::int32_t k = tapIndices[j];
            sum += taps[k] * signal[i + stride * k];
        }
        out[i] = sum;
    }
}

} // namespace ktr
