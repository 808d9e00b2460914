#pragma once
// Per-bin sums over a few rows (the floor's five-frame sums and its mean over
// neighbouring bins, the time smoothing's weighted mean and its frame-to-frame
// change), thirty-two bins at a time in AVX-512 lanes or sixteen in AVX lanes
// where the processor has them (row_sums_avx.h), then two at a time in SSE2
// lanes (every x86-64 has them), else bin by bin. For i < end:
//
//   rowSums:           out[i] = 0 + rows[0][i] + ... + rows[m-1][i]
//   weightedRowMeans:  out[i] = (0 + w[0] x rows[0][i] + ... + w[m-1] x rows[m-1][i]) / divisor
//   rowChangeSums:     out[i] = 0 + |rows[1][i] - rows[0][i]| + ...
//                                 + |rows[m-1][i] - rows[m-2][i]|
//
// each sum added in that order from +0, the rows' values in double precision.
// A bin's sum stays in a register over the rows (a pass per row would load
// and store it once per row); the lanes carry out the same IEEE operations
// in the same order, so the bits are those of the scalar form.

#include "dsp/cpu_features.h"
#include "restoration/noise/float_lanes.h"
#include "restoration/noise/row_sums_avx.h"

#include <cmath>
#include <cstdint>


namespace ktr {

namespace rowsums {

#if defined(__SSE2__)
using lanes::load2;

// The lane forms over blocks of 2 B bins from bin i on, B sums in registers
// (so that each row's pointer and weight serve several of them); they return
// the first bin left.
template <std::int32_t B, typename Value>
std::int32_t sumLanes(const Value* const* rows, std::int32_t rowCount, std::int32_t end, double* out,
                      std::int32_t i)
{
    for (; i + 2 * B <= end; i += 2 * B) {
        __m128d sum[B];
        for (std::int32_t b = 0; b < B; ++b)
            sum[b] = _mm_setzero_pd();
        for (std::int32_t k = 0; k < rowCount; ++k) {
            const Value* row = rows[k] + i;
            for (std::int32_t b = 0; b < B; ++b)
                sum[b] = _mm_add_pd(sum[b], load2(row + 2 * b));
        }
        for (std::int32_t b = 0; b < B; ++b)
            _mm_storeu_pd(out + i + 2 * b, sum[b]);
    }
    return i;
}

template <std::int32_t B, typename Value>
std::int32_t weightedMeanLanes(const Value* const* rows, const double* weights, std::int32_t rowCount,
                               double divisor, std::int32_t end, double* out, std::int32_t i)
{
    const __m128d by = _mm_set1_pd(divisor);
    for (; i + 2 * B <= end; i += 2 * B) {
        __m128d sum[B];
        for (std::int32_t b = 0; b < B; ++b)
            sum[b] = _mm_setzero_pd();
        for (std::int32_t k = 0; k < rowCount; ++k) {
            const Value* row = rows[k] + i;
            const __m128d w = _mm_set1_pd(weights[k]);
            for (std::int32_t b = 0; b < B; ++b)
                sum[b] = _mm_add_pd(sum[b], _mm_mul_pd(w, load2(row + 2 * b)));
        }
        for (std::int32_t b = 0; b < B; ++b)
            _mm_storeu_pd(out + i + 2 * b, _mm_div_pd(sum[b], by));
    }
    return i;
}

template <std::int32_t B>
std::int32_t changeLanes(const float* const* rows, std::int32_t rowCount, std::int32_t end, double* out,
                         std::int32_t i)
{
    // |x| clears the sign bit, as std::abs does.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffll));
    for (; i + 2 * B <= end; i += 2 * B) {
        __m128d sum[B], before[B];
        for (std::int32_t b = 0; b < B; ++b) {
            sum[b] = _mm_setzero_pd();
            before[b] = rowCount > 0 ? load2(rows[0] + i + 2 * b) : sum[b];
        }
        for (std::int32_t k = 1; k < rowCount; ++k) {
            const float* row = rows[k] + i;
            for (std::int32_t b = 0; b < B; ++b) {
                const __m128d now = load2(row + 2 * b);
                sum[b] = _mm_add_pd(sum[b], _mm_and_pd(_mm_sub_pd(now, before[b]), magnitude));
                before[b] = now;
            }
        }
        for (std::int32_t b = 0; b < B; ++b)
            _mm_storeu_pd(out + i + 2 * b, sum[b]);
    }
    return i;
}
#endif

} // namespace rowsums

inline void rowSums(const float* const* rows, std::int32_t rowCount, std::int32_t end, double* out)
{
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = !useAvx512 && cpuHasAvx();
    std::int32_t i = useAvx512 ? rowSumsAvx512(rows, rowCount, end, out)
                     : useAvx  ? rowSumsAvx(rows, rowCount, end, out)
                               : 0;
#if defined(__SSE2__)
    i = rowsums::sumLanes<4>(rows, rowCount, end, out, i);
    i = rowsums::sumLanes<1>(rows, rowCount, end, out, i);
#endif
    for (; i < end; ++i) {
        double sum = 0.0;
        for (std::int32_t k = 0; k < rowCount; ++k)
            sum += static_cast<double>(rows[k][i]);
        out[i] = sum;
    }
}

template <typename Value>
void weightedRowMeans(const Value* const* rows, const double* weights, std::int32_t rowCount, double divisor,
                      std::int32_t end, double* out)
{
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = !useAvx512 && cpuHasAvx();
    std::int32_t i = useAvx512 ? weightedRowMeansAvx512(rows, weights, rowCount, divisor, end, out)
                     : useAvx  ? weightedRowMeansAvx(rows, weights, rowCount, divisor, end, out)
                               : 0;
#if defined(__SSE2__)
    i = rowsums::weightedMeanLanes<4>(rows, weights, rowCount, divisor, end, out, i);
    i = rowsums::weightedMeanLanes<1>(rows, weights, rowCount, divisor, end, out, i);
#endif
    for (; i < end; ++i) {
        double sum = 0.0;
        for (std::int32_t k = 0; k < rowCount; ++k)
            sum += weights[k] * static_cast<double>(rows[k][i]);
        out[i] = sum / divisor;
    }
}

inline void rowChangeSums(const float* const* rows, std::int32_t rowCount, std::int32_t end, double* out)
{
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = !useAvx512 && cpuHasAvx();
    std::int32_t i = useAvx512 ? rowChangeSumsAvx512(rows, rowCount, end, out)
                     : useAvx  ? rowChangeSumsAvx(rows, rowCount, end, out)
                               : 0;
#if defined(__SSE2__)
    i = rowsums::changeLanes<4>(rows, rowCount, end, out, i);
    i = rowsums::changeLanes<1>(rows, rowCount, end, out, i);
#endif
    for (; i < end; ++i) {
        double sum = 0.0;
        for (std::int32_t k = 1; k < rowCount; ++k)
            sum += std::abs(static_cast<double>(rows[k][i]) - rows[k - 1][i]);
        out[i] = sum;
    }
}

} // namespace ktr
