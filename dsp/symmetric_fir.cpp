/*
 * Applies a symmetric FIR filter to doubles, either directly on a signal or on one already split
 * into its stride phases, and builds that split. Each filter entry point lets a wide kernel chosen
 * by processor features take the leading outputs, then finishes the rest from the index it
 * returned. Every path here adds the centre product first and then the pairs outwards, so an
 * output's rounding does not depend on which loop computed it. For phase input, stridePhases has
 * to run first with the same stride and phaseLength.
 */
#include "dsp/symmetric_fir.h"

#include "dsp/cpu_features.h"
#include "dsp/fir_kernels_avx.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

namespace {

// Sums kOutputs neighbouring outputs side by side, output j centred at x[half + j * stride]. The
// sums stay in a local array until the end, so out is written only after every input of the block
// is read. With half 0 only the centre product remains.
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

#if defined(__SSE2__)
// Eight unit-stride outputs in four two-lane sums, written out because the
// compiler does not keep the plain form in registers. The same operations in
// the same order as foldedBlock, so the same bits.
inline void foldedBlockOf8(const double* h, std::int32_t half, const double* x, double* out)
{
    const double* c = x + half;
    const __m128d centreTap = _mm_set1_pd(h[half]);
    __m128d a0 = _mm_mul_pd(centreTap, _mm_loadu_pd(c));
    __m128d a1 = _mm_mul_pd(centreTap, _mm_loadu_pd(c + 2));
    __m128d a2 = _mm_mul_pd(centreTap, _mm_loadu_pd(c + 4));
    __m128d a3 = _mm_mul_pd(centreTap, _mm_loadu_pd(c + 6));
    for (std::int32_t k = 1; k <= half; ++k) {
        const __m128d tap = _mm_set1_pd(h[half + k]);
        // Unaligned loads are needed here: c + k and c - k move by one double per tap, so they
        // cannot stay on 16-byte boundaries.
        const double* up = c + k;
        const double* down = c - k;
        a0 = _mm_add_pd(a0, _mm_mul_pd(tap, _mm_add_pd(_mm_loadu_pd(up), _mm_loadu_pd(down))));
        a1 = _mm_add_pd(a1, _mm_mul_pd(tap, _mm_add_pd(_mm_loadu_pd(up + 2), _mm_loadu_pd(down + 2))));
        a2 = _mm_add_pd(a2, _mm_mul_pd(tap, _mm_add_pd(_mm_loadu_pd(up + 4), _mm_loadu_pd(down + 4))));
        a3 = _mm_add_pd(a3, _mm_mul_pd(tap, _mm_add_pd(_mm_loadu_pd(up + 6), _mm_loadu_pd(down + 6))));
    }
    _mm_storeu_pd(out, a0);
    _mm_storeu_pd(out + 2, a1);
    _mm_storeu_pd(out + 4, a2);
    _mm_storeu_pd(out + 6, a3);
}
#else
inline void foldedBlockOf8(const double* h, std::int32_t half, const double* x, double* out)
{
    foldedBlock<8>(h, half, x, 1, out);
}
#endif

} // namespace

void symmetricFir(const double* h, std::int32_t half, const double* x, double* out, std::int32_t count,
                  std::int32_t stride)
{
    // Eight outputs at once keep four two-lane sums in flight.
    const std::ptrdiff_t step = stride;
    // Shared by all the loops below, each going on where the last stopped: 21 outputs without a
    // wide kernel take two blocks of eight, then five single ones.
    std::int32_t i = 0;
    if (stride == 1) {
        static const bool useAvx512 = cpuHasAvx512();
        static const bool useAvx = cpuHasAvx();
        if (useAvx512)
            i = symmetricFirAvx512(h, half, x, out, count);
        else if (useAvx)
            i = symmetricFirAvx(h, half, x, out, count);
        for (; i + 8 <= count; i += 8) foldedBlockOf8(h, half, x + i, out + i);
    } else {
        for (; i + 8 <= count; i += 8) foldedBlock<8>(h, half, x + i * step, step, out + i);
    }
    for (; i < count; ++i) foldedBlock<1>(h, half, x + i * step, step, out + i);
}

void symmetricFirPhases(const double* h, std::int32_t half, const double* phases, std::int64_t phaseLength,
                        std::int32_t stride, double* out, std::int32_t count)
{
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = cpuHasAvx();
    std::int32_t i = 0;
    if (useAvx512) i = symmetricFirPhasesAvx512(h, half, phases, phaseLength, stride, out, count);
    // This kernel takes no start index and begins at output 0, so it runs only when nothing has
    // been done yet.
    if (i == 0 && useAvx) i = symmetricFirPhasesAvx(h, half, phases, phaseLength, stride, out, count);
    for (; i < count; ++i) {
        // Gives x[i * stride + j] from the phase layout. With stride 4, i = 2 and j = 7 it reads
        // phase 3, entry 2 + 1 = 3, which is x[3 + 3 * 4] = x[15].
        const auto at = [&](std::int32_t j) { return phases[(j % stride) * phaseLength + i + j / stride]; };
        double acc = h[half] * at(half);
        for (std::int32_t k = 1; k <= half; ++k) acc += h[half + k] * (at(half + k) + at(half - k));
        out[i] = acc;
    }
}

void stridePhases(const double* x, std::int64_t span, std::int32_t stride, std::int64_t phaseLength,
                  double* phases)
{
    static const bool useAvx512 = cpuHasAvx512();
    const std::int64_t done = useAvx512 ? stridePhasesAvx512(x, span, stride, phaseLength, phases) : 0;
    for (std::int32_t r = 0; r < stride; ++r) {
        double* phase = phases + r * phaseLength;
        const double* source = x + r;
        // The number of span values falling in phase r, rounded up: span 10 and stride 4 give 3,
        // 3, 2 and 2. phaseLength must be no smaller, or the copy would run into the next phase.
        const std::int64_t filled = (span - r + stride - 1) / stride;
        for (std::int64_t m = done; m < filled; ++m) phase[m] = source[m * stride];
        for (std::int64_t m = filled; m < phaseLength; ++m) phase[m] = 0.0;
    }
}

} // namespace ktr
