/*
 * Computes the dot product of h with x at evenly spaced positions, splitting the outputs into
 * blocks that share each loaded coefficient. For stride 1 a wide kernel chosen by processor goes
 * first and reports how many outputs it finished; blocks of eight continue from there. Other
 * strides use blocks of four, and single outputs finish either path. The index i carries the
 * progress through these stages, so each must leave it at the first output not yet written.
 */
#include "dsp/sliding_dot_product.h"

#include "dsp/cpu_features.h"
#include "dsp/fir_kernels_avx.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Eight unit-stride outputs in four two-lane sums: the same products added in
// the same order as dotBlock<8>, kept in registers.
inline void dotBlockOf8(const double* h, std::int32_t m, const double* x, double* out)
{
    __m128d a0 = _mm_setzero_pd();
    __m128d a1 = _mm_setzero_pd();
    __m128d a2 = _mm_setzero_pd();
    __m128d a3 = _mm_setzero_pd();
    for (std::int32_t k = 0; k < m; ++k) {
        const __m128d coefficient = _mm_set1_pd(h[k]);
        const double* v = x + k;
        // Lanes 0 and 1 of a0 gather outputs 0 and 1, from x[k] and x[k + 1]; v advances one
        // double per step, so the loads must be unaligned.
        a0 = _mm_add_pd(a0, _mm_mul_pd(coefficient, _mm_loadu_pd(v)));
        a1 = _mm_add_pd(a1, _mm_mul_pd(coefficient, _mm_loadu_pd(v + 2)));
        a2 = _mm_add_pd(a2, _mm_mul_pd(coefficient, _mm_loadu_pd(v + 4)));
        a3 = _mm_add_pd(a3, _mm_mul_pd(coefficient, _mm_loadu_pd(v + 6)));
    }
    _mm_storeu_pd(out, a0);
    _mm_storeu_pd(out + 2, a1);
    _mm_storeu_pd(out + 4, a2);
    _mm_storeu_pd(out + 6, a3);
}
#else
inline void dotBlockOf8(const double* h, std::int32_t m, const double* x, double* out)
{
    dotBlock<8>(h, m, x, 1, out);
}
#endif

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
    // Widened so that i * step is not a 32-bit product: i = 70000 with stride 40000 gives
    // 2800000000, past the int32 range.
    const std::ptrdiff_t step = stride;
    std::int32_t i = 0;
    if (stride == 1) {
        static const bool useAvx512 = cpuHasAvx512();
        static const bool useAvx = cpuHasAvx();
        if (useAvx512) i = slidingDotProductAvx512(h, m, x, out, count);
        // This kernel takes no starting index and begins at output 0, so it runs only if the wider
        // one finished nothing.
        if (i == 0 && useAvx) i = slidingDotProductAvx(h, m, x, out, count);
        for (; i + 8 <= count; i += 8)
            dotBlockOf8(h, m, x + i, out + i);
    } else {
        for (; i + 4 <= count; i += 4)
            dotBlock<4>(h, m, x + i * step, step, out + i);
    }
    // With count = 21 and no wide kernel, stride 1 leaves outputs 16 to 20 for here.
    for (; i < count; ++i)
        dotBlock<1>(h, m, x + i * step, step, out + i);
}

} // namespace ktr
