/*
 * Computes correlation and energy sums for a range of lags by running several lags side by side,
 * never by splitting one lag's sum. The entry point hands the range to the widest form the
 * processor has, which returns the first lag it left undone; loops of four lags and then of one
 * carry on from there. That lag is the only state passed between the stages, and each writes its
 * results at the lag's distance from the first lag.
 */
#include "dsp/lagged_products.h"

#include "dsp/cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
// Stays undefined on other processors, where the #if tests read it as 0 and the portable loops do
// every lag.
#define KTR_LAGGED_X86 1
#endif

namespace ktr {

namespace {

#if KTR_LAGGED_X86
// Eight lags per pass in four 256-bit sums; returns the first lag not done.
// No FMA (one rounding where the scalar form has two), and nothing in the
// loop spills a 256-bit value (64-bit Windows aligns the stack to 16 bytes).
__attribute__((target("avx"))) std::int64_t laggedProductsAvx(const double* y, const double* squares,
                                                               std::int64_t span, std::int64_t l,
                                                               std::int64_t lastLag, double* cross, double* lagged)
{
    // Kept because l advances, while the output arrays start at the first lag.
    const std::int64_t firstLag = l;
    for (; l + 7 <= lastLag; l += 8) {
        __m256d c0 = _mm256_setzero_pd();
        __m256d c1 = _mm256_setzero_pd();
        __m256d q0 = _mm256_setzero_pd();
        __m256d q1 = _mm256_setzero_pd();
        const double* shifted = y + l;
        const double* shiftedSquares = squares + l;
        // Each lane is the sum of one lag, so its terms are added in increasing i as in the scalar
        // loops. Spreading i over the lanes instead would change the order of the additions and so
        // the rounding.
        for (std::int64_t i = 0; i < span; ++i) {
            const __m256d v = _mm256_broadcast_sd(y + i);
            c0 = _mm256_add_pd(c0, _mm256_mul_pd(v, _mm256_loadu_pd(shifted + i)));
            // The furthest value read is i + l + 7, at most span - 1 + lastLag by the loop's
            // bound, so the load stays inside the arrays.
            c1 = _mm256_add_pd(c1, _mm256_mul_pd(v, _mm256_loadu_pd(shifted + i + 4)));
            q0 = _mm256_add_pd(q0, _mm256_loadu_pd(shiftedSquares + i));
            q1 = _mm256_add_pd(q1, _mm256_loadu_pd(shiftedSquares + i + 4));
        }
        _mm256_storeu_pd(cross + (l - firstLag), c0);
        _mm256_storeu_pd(cross + (l - firstLag) + 4, c1);
        _mm256_storeu_pd(lagged + (l - firstLag), q0);
        _mm256_storeu_pd(lagged + (l - firstLag) + 4, q1);
    }
    return l;
}

// The same sixteen lags per pass in four 512-bit sums, every lag.
__attribute__((KTR_TARGET_AVX512)) std::int64_t laggedProductsAvx512(const double* y, const double* squares,
                                                                     std::int64_t span, std::int64_t l,
                                                                     std::int64_t lastLag, double* cross,
                                                                     double* lagged)
{
    const std::int64_t firstLag = l;
    for (; l + 15 <= lastLag; l += 16) {
        __m512d c0 = _mm512_setzero_pd();
        __m512d c1 = _mm512_setzero_pd();
        __m512d q0 = _mm512_setzero_pd();
        __m512d q1 = _mm512_setzero_pd();
        const double* shifted = y + l;
        const double* shiftedSquares = squares + l;
        for (std::int64_t i = 0; i < span; ++i) {
            const __m512d v = _mm512_set1_pd(y[i]);
            c0 = _mm512_add_pd(c0, _mm512_mul_pd(v, _mm512_loadu_pd(shifted + i)));
            c1 = _mm512_add_pd(c1, _mm512_mul_pd(v, _mm512_loadu_pd(shifted + i + 8)));
            q0 = _mm512_add_pd(q0, _mm512_loadu_pd(shiftedSquares + i));
            q1 = _mm512_add_pd(q1, _mm512_loadu_pd(shiftedSquares + i + 8));
        }
        _mm512_storeu_pd(cross + (l - firstLag), c0);
        _mm512_storeu_pd(cross + (l - firstLag) + 8, c1);
        _mm512_storeu_pd(lagged + (l - firstLag), q0);
        _mm512_storeu_pd(lagged + (l - firstLag) + 8, q1);
    }
    // The last one to fifteen lags the same way, under masks.
    if (l <= lastLag) {
        // Between 1 and 15 here. With 11 lags left, m0 is 0xFF and m1 is 0x07; with 5 left, m0 is
        // 0x1F and m1 is 0, so the upper registers load and store nothing.
        const std::int64_t left = lastLag - l + 1;
        const auto m0 = static_cast<__mmask8>(left >= 8 ? 0xFF : (1u << left) - 1);
        const auto m1 = static_cast<__mmask8>(left > 8 ? (1u << (left - 8)) - 1 : 0);
        __m512d c0 = _mm512_setzero_pd();
        __m512d c1 = _mm512_setzero_pd();
        __m512d q0 = _mm512_setzero_pd();
        __m512d q1 = _mm512_setzero_pd();
        const double* shifted = y + l;
        const double* shiftedSquares = squares + l;
        for (std::int64_t i = 0; i < span; ++i) {
            const __m512d v = _mm512_set1_pd(y[i]);
            // Masked-out lanes read as zero without touching memory. A full load could run past
            // the span + lastLag values the arrays hold.
            c0 = _mm512_add_pd(c0, _mm512_mul_pd(v, _mm512_maskz_loadu_pd(m0, shifted + i)));
            c1 = _mm512_add_pd(c1, _mm512_mul_pd(v, _mm512_maskz_loadu_pd(m1, shifted + i + 8)));
            q0 = _mm512_add_pd(q0, _mm512_maskz_loadu_pd(m0, shiftedSquares + i));
            q1 = _mm512_add_pd(q1, _mm512_maskz_loadu_pd(m1, shiftedSquares + i + 8));
        }
        // The masks keep the stores from writing past the last lag's place in cross and lagged.
        _mm512_mask_storeu_pd(cross + (l - firstLag), m0, c0);
        _mm512_mask_storeu_pd(cross + (l - firstLag) + 8, m1, c1);
        _mm512_mask_storeu_pd(lagged + (l - firstLag), m0, q0);
        _mm512_mask_storeu_pd(lagged + (l - firstLag) + 8, m1, q1);
        // Marks the range as finished, so the caller's scalar loops find nothing to do.
        l = lastLag + 1;
    }
    return l;
}
#endif

} // namespace

void laggedProducts(const double* y, const double* squares, std::int64_t span, std::int64_t firstLag,
                    std::int64_t lastLag, double* cross, double* lagged)
{
    std::int64_t l = firstLag;
#if KTR_LAGGED_X86
    // The processor is asked once, on the first call, and the answers are kept for later ones.
    static const bool useAvx512 = cpuHasAvx512();
    static const bool useAvx = cpuHasAvx();
    if (useAvx512)
        l = laggedProductsAvx512(y, squares, span, l, lastLag, cross, lagged);
    else if (useAvx)
        l = laggedProductsAvx(y, squares, span, l, lastLag, cross, lagged);
#endif
    // Takes what the wide form left. For lags 0 to 20 the AVX form does 0 to 15, this loop 16 to
    // 19 and the last loop 20. An empty range passes through every loop and writes nothing.
    for (; l + 3 <= lastLag; l += 4) {
        double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0;
        double q0 = 0.0, q1 = 0.0, q2 = 0.0, q3 = 0.0;
        for (std::int64_t i = 0; i < span; ++i) {
            const double v = y[i];
            c0 += v * y[i + l];
            c1 += v * y[i + l + 1];
            c2 += v * y[i + l + 2];
            c3 += v * y[i + l + 3];
            q0 += squares[i + l];
            q1 += squares[i + l + 1];
            q2 += squares[i + l + 2];
            q3 += squares[i + l + 3];
        }
        const std::int64_t at = l - firstLag;
        cross[at] = c0;
        cross[at + 1] = c1;
        cross[at + 2] = c2;
        cross[at + 3] = c3;
        lagged[at] = q0;
        lagged[at + 1] = q1;
        lagged[at + 2] = q2;
        lagged[at + 3] = q3;
    }
    for (; l <= lastLag; ++l) {
        // A span of zero leaves these at 0, which is then stored for the lag.
        double c = 0.0;
        double q = 0.0;
        for (std::int64_t i = 0; i < span; ++i) {
            c += y[i] * y[i + l];
            q += squares[i + l];
        }
        cross[l - firstLag] = c;
        lagged[l - firstLag] = q;
    }
}

} // namespace ktr
