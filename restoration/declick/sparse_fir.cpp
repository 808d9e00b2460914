#include "restoration/declick/sparse_fir.h"

#include "dsp/cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define KTR_SPARSE_X86 1
#endif

namespace ktr {

namespace {

#if KTR_SPARSE_X86
// The passes below four outputs at a time in 256-bit registers: the same
// additions in the same order, so the same bits. No FMA, and no 256-bit
// value leaves a register (64-bit Windows aligns the stack to 16 bytes).
// Each returns the first output not done.
__attribute__((target("avx"))) std::int32_t addFourTapsAvx(double* out, const double* x0, const double* x1,
                                                           const double* x2, const double* x3, double t0,
                                                           double t1, double t2, double t3, std::int32_t count)
{
    const __m256d c0 = _mm256_set1_pd(t0);
    const __m256d c1 = _mm256_set1_pd(t1);
    const __m256d c2 = _mm256_set1_pd(t2);
    const __m256d c3 = _mm256_set1_pd(t3);
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m256d v = _mm256_add_pd(_mm256_loadu_pd(out + i), _mm256_mul_pd(c0, _mm256_loadu_pd(x0 + i)));
        v = _mm256_add_pd(v, _mm256_mul_pd(c1, _mm256_loadu_pd(x1 + i)));
        v = _mm256_add_pd(v, _mm256_mul_pd(c2, _mm256_loadu_pd(x2 + i)));
        v = _mm256_add_pd(v, _mm256_mul_pd(c3, _mm256_loadu_pd(x3 + i)));
        _mm256_storeu_pd(out + i, v);
    }
    return i;
}

__attribute__((target("avx"))) std::int32_t addOneTapAvx(double* out, const double* x, double tap,
                                                         std::int32_t count)
{
    const __m256d c = _mm256_set1_pd(tap);
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm256_storeu_pd(out + i, _mm256_add_pd(_mm256_loadu_pd(out + i), _mm256_mul_pd(c, _mm256_loadu_pd(x + i))));
    return i;
}

// The same passes eight outputs at a time in 512-bit registers, the last
// few under a mask (the lanes are independent, so the same bits). Each does
// every output. The four taps come by pointer: on 64-bit Windows they would
// otherwise be read from the stack.
__attribute__((KTR_TARGET_AVX512)) void addFourTapsAvx512(double* out, const double* x0, const double* x1,
                                                          const double* x2, const double* x3, const double* t,
                                                          std::int32_t count)
{
    const __m512d c0 = _mm512_set1_pd(t[0]);
    const __m512d c1 = _mm512_set1_pd(t[1]);
    const __m512d c2 = _mm512_set1_pd(t[2]);
    const __m512d c3 = _mm512_set1_pd(t[3]);
    for (std::int32_t i = 0; i < count; i += 8) {
        const __mmask8 m = count - i >= 8 ? __mmask8(0xFF) : static_cast<__mmask8>((1u << (count - i)) - 1);
        __m512d v = _mm512_add_pd(_mm512_maskz_loadu_pd(m, out + i),
                                  _mm512_mul_pd(c0, _mm512_maskz_loadu_pd(m, x0 + i)));
        v = _mm512_add_pd(v, _mm512_mul_pd(c1, _mm512_maskz_loadu_pd(m, x1 + i)));
        v = _mm512_add_pd(v, _mm512_mul_pd(c2, _mm512_maskz_loadu_pd(m, x2 + i)));
        v = _mm512_add_pd(v, _mm512_mul_pd(c3, _mm512_maskz_loadu_pd(m, x3 + i)));
        _mm512_mask_storeu_pd(out + i, m, v);
    }
}

__attribute__((KTR_TARGET_AVX512)) void addOneTapAvx512(double* out, const double* x, double tap,
                                                        std::int32_t count)
{
    const __m512d c = _mm512_set1_pd(tap);
    for (std::int32_t i = 0; i < count; i += 8) {
        const __mmask8 m = count - i >= 8 ? __mmask8(0xFF) : static_cast<__mmask8>((1u << (count - i)) - 1);
        _mm512_mask_storeu_pd(out + i, m,
                              _mm512_add_pd(_mm512_maskz_loadu_pd(m, out + i),
                                            _mm512_mul_pd(c, _mm512_maskz_loadu_pd(m, x + i))));
    }
}
#else
void addFourTapsAvx512(double*, const double*, const double*, const double*, const double*, const double*,
                       std::int32_t)
{
}

void addOneTapAvx512(double*, const double*, double, std::int32_t) {}

std::int32_t addFourTapsAvx(double*, const double*, const double*, const double*, const double*, double, double,
                            double, double, std::int32_t)
{
    return 0;
}

std::int32_t addOneTapAvx(double*, const double*, double, std::int32_t)
{
    return 0;
}
#endif

} // namespace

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
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = cpuHasAvx();
    std::int32_t j = 0;
    if (useAvx512) {
        for (; j + 4 <= tapCount; j += 4) {
            const std::int32_t k0 = tapIndices[j];
            const std::int32_t k1 = tapIndices[j + 1];
            const std::int32_t k2 = tapIndices[j + 2];
            const std::int32_t k3 = tapIndices[j + 3];
            const double t[4] = {taps[k0], taps[k1], taps[k2], taps[k3]};
            addFourTapsAvx512(out, signal + stride * k0, signal + stride * k1, signal + stride * k2,
                              signal + stride * k3, t, count);
        }
        for (; j < tapCount; ++j)
            addOneTapAvx512(out, signal + stride * tapIndices[j], taps[tapIndices[j]], count);
        return;
    }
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
        std::int32_t i = useAvx ? addFourTapsAvx(out, x0, x1, x2, x3, t0, t1, t2, t3, count) : 0;
        for (; i < count; ++i)
            out[i] = out[i] + t0 * x0[i] + t1 * x1[i] + t2 * x2[i] + t3 * x3[i];
    }
    for (; j < tapCount; ++j) {
        const std::int32_t k = tapIndices[j];
        const double tap = taps[k];
        const double* x = signal + stride * k;
        std::int32_t i = useAvx ? addOneTapAvx(out, x, tap, count) : 0;
        for (; i < count; ++i)
            out[i] += tap * x[i];
    }
}

} // namespace ktr
