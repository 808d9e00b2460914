/*
 * Adds, averages and differences rows of per-bin values in blocks of bins, in 256-bit or 512-bit
 * lanes. Each kernel walks the bins block by block and runs over all rows of a block before it
 * stores, so a bin is written once. It returns the first bin it did not write, and the callers in
 * row_sums.h carry on from that index with narrower lanes and then scalar code. The exported
 * functions choose the block sizes and share no state. On other processors the same functions
 * write nothing and return 0.
 */
#include "restoration/noise/row_sums_avx.h"

#include "dsp/cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
// Stays undefined on other processors, where #if reads the missing name as 0 and takes the stub
// branch at the end.
#define KTR_ROWS_X86 1
// Only AVX, not FMA (a fused multiply-add rounds once); nothing is called in
// the loops, so every 256-bit value stays in a register (64-bit Windows keeps
// the stack only 16-byte aligned).
#define KTR_ROWS_AVX __attribute__((target("avx")))
// The helpers carry the same target as their callers because the compiler refuses to inline an
// always_inline function into one that lacks its target features.
#define KTR_ROWS_AVX_INLINE __attribute__((target("avx"), always_inline)) inline
#define KTR_ROWS_AVX512 __attribute__((KTR_TARGET_AVX512))
#define KTR_ROWS_AVX512_INLINE __attribute__((KTR_TARGET_AVX512, always_inline)) inline
#endif

namespace ktr {

#if KTR_ROWS_X86

namespace {

// Four blocks of four doubles make 16 bins per pass. In rowChangeSumsAvx four sums, four previous
// values and the mask already take nine of AVX's sixteen 256-bit registers; doubling kBlocks would
// need seventeen and spill to the stack.
constexpr std::int32_t kBlocks = 4;
constexpr std::int32_t kBlockBins = 4 * kBlocks;

KTR_ROWS_AVX_INLINE __m256d load4(const double* p)
{
    return _mm256_loadu_pd(p);
}

// Reads exactly four floats and widens them without rounding, so the arithmetic runs in double as
// in the scalar loop. The two overloads let weightedMeans serve float and double rows alike.
KTR_ROWS_AVX_INLINE __m256d load4(const float* p)
{
    return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

// With end 37 the blocks start at 0 and 16; 32 + 16 exceeds 37, so it returns 32 and leaves five
// bins to the caller. An end below 16 writes nothing and returns 0.
template <typename Value>
KTR_ROWS_AVX_INLINE std::int32_t weightedMeans(const Value* const* rows, const double* weights,
                                               std::int32_t rowCount, double divisor, std::int32_t end,
                                               double* out)
{
    const __m256d by = _mm256_set1_pd(divisor);
    std::int32_t i = 0;
    for (; i + kBlockBins <= end; i += kBlockBins) {
        __m256d sum[kBlocks];
        for (std::int32_t b = 0; b < kBlocks; ++b)
            sum[b] = _mm256_setzero_pd();
        for (std::int32_t k = 0; k < rowCount; ++k) {
            const Value* row = rows[k] + i;
            const __m256d w = _mm256_set1_pd(weights[k]);
            for (std::int32_t b = 0; b < kBlocks; ++b)
                sum[b] = _mm256_add_pd(sum[b], _mm256_mul_pd(w, load4(row + 4 * b)));
        }
        // Stored only after every row of this block was read, and later blocks read only higher
        // bins, so out may be one of the double rows itself.
        for (std::int32_t b = 0; b < kBlocks; ++b)
            _mm256_storeu_pd(out + i + 4 * b, _mm256_div_pd(sum[b], by));
    }
    return i;
}

// The 512-bit forms: blocks of kBlocks x 8 bins, then single blocks of 8.
KTR_AVX512_INTRINSICS_BEGIN

KTR_ROWS_AVX512_INLINE __m512d load8(const double* p)
{
    return _mm512_loadu_pd(p);
}

KTR_ROWS_AVX512_INLINE __m512d load8(const float* p)
{
    return _mm512_cvtps_pd(_mm256_loadu_ps(p));
}

// Takes the start bin i so that two block sizes can be chained: B = 4 covers 32 bins per pass, B =
// 1 covers 8. As a template parameter, B gives the small arrays and inner loops a size fixed at
// compile time.
template <std::int32_t B, typename Value>
KTR_ROWS_AVX512_INLINE std::int32_t sums8(const Value* const* rows, std::int32_t rowCount, std::int32_t end,
                                          double* out, std::int32_t i)
{
    for (; i + 8 * B <= end; i += 8 * B) {
        __m512d sum[B];
        for (std::int32_t b = 0; b < B; ++b)
            sum[b] = _mm512_setzero_pd();
        for (std::int32_t k = 0; k < rowCount; ++k) {
            const Value* row = rows[k] + i;
            for (std::int32_t b = 0; b < B; ++b)
                sum[b] = _mm512_add_pd(sum[b], load8(row + 8 * b));
        }
        for (std::int32_t b = 0; b < B; ++b)
            _mm512_storeu_pd(out + i + 8 * b, sum[b]);
    }
    return i;
}

// The divisor is applied once, to the finished sum. Dividing each term, or multiplying by a
// reciprocal, could round differently from the scalar code and break the bit equality.
template <std::int32_t B, typename Value>
KTR_ROWS_AVX512_INLINE std::int32_t weightedMeans8(const Value* const* rows, const double* weights,
                                                   std::int32_t rowCount, double divisor, std::int32_t end,
                                                   double* out, std::int32_t i)
{
    const __m512d by = _mm512_set1_pd(divisor);
    for (; i + 8 * B <= end; i += 8 * B) {
        __m512d sum[B];
        for (std::int32_t b = 0; b < B; ++b)
            sum[b] = _mm512_setzero_pd();
        for (std::int32_t k = 0; k < rowCount; ++k) {
            const Value* row = rows[k] + i;
            const __m512d w = _mm512_set1_pd(weights[k]);
            for (std::int32_t b = 0; b < B; ++b)
                sum[b] = _mm512_add_pd(sum[b], _mm512_mul_pd(w, load8(row + 8 * b)));
        }
        for (std::int32_t b = 0; b < B; ++b)
            _mm512_storeu_pd(out + i + 8 * b, _mm512_div_pd(sum[b], by));
    }
    return i;
}

// Keeps the previous row's values in before, so each row is loaded once although it can enter two
// differences. A bin with the values 1, 4, 2 over three rows gives |4 - 1| + |2 - 4| = 5.
template <std::int32_t B>
KTR_ROWS_AVX512_INLINE std::int32_t changeSums8(const float* const* rows, std::int32_t rowCount,
                                                std::int32_t end, double* out, std::int32_t i)
{
    // |x| clears the sign bit, as std::abs does.
    const __m512d magnitude = _mm512_castsi512_pd(_mm512_set1_epi64(0x7fffffffffffffffll));
    for (; i + 8 * B <= end; i += 8 * B) {
        __m512d sum[B], before[B];
        for (std::int32_t b = 0; b < B; ++b) {
            sum[b] = _mm512_setzero_pd();
            // With no rows, rows[0] must not be read; the zero only gives before a defined value.
            // With one row the loop over k never runs and the result is 0.
            before[b] = rowCount > 0 ? load8(rows[0] + i + 8 * b) : sum[b];
        }
        for (std::int32_t k = 1; k < rowCount; ++k) {
            const float* row = rows[k] + i;
            for (std::int32_t b = 0; b < B; ++b) {
                const __m512d now = load8(row + 8 * b);
                // _mm512_and_pd belongs to AVX-512DQ, not to the base set, so this function's
                // target must include DQ.
                sum[b] = _mm512_add_pd(sum[b], _mm512_and_pd(_mm512_sub_pd(now, before[b]), magnitude));
                before[b] = now;
            }
        }
        for (std::int32_t b = 0; b < B; ++b)
            _mm512_storeu_pd(out + i + 8 * b, sum[b]);
    }
    return i;
}

} // namespace

KTR_ROWS_AVX512 std::int32_t rowSumsAvx512(const float* const* rows, std::int32_t rowCount, std::int32_t end,
                                           double* out)
{
    // The inner call runs first, and its return value is the bin where the single blocks start.
    // For end 45 the wide pass fills bins 0 to 31, the narrow one 32 to 39, and 40 is returned.
    return sums8<1>(rows, rowCount, end, out, sums8<kBlocks>(rows, rowCount, end, out, 0));
}

KTR_ROWS_AVX512 std::int32_t weightedRowMeansAvx512(const float* const* rows, const double* weights,
                                                    std::int32_t rowCount, double divisor, std::int32_t end,
                                                    double* out)
{
    const std::int32_t i = weightedMeans8<kBlocks>(rows, weights, rowCount, divisor, end, out, 0);
    return weightedMeans8<1>(rows, weights, rowCount, divisor, end, out, i);
}

KTR_ROWS_AVX512 std::int32_t weightedRowMeansAvx512(const double* const* rows, const double* weights,
                                                    std::int32_t rowCount, double divisor, std::int32_t end,
                                                    double* out)
{
    const std::int32_t i = weightedMeans8<kBlocks>(rows, weights, rowCount, divisor, end, out, 0);
    return weightedMeans8<1>(rows, weights, rowCount, divisor, end, out, i);
}

KTR_ROWS_AVX512 std::int32_t rowChangeSumsAvx512(const float* const* rows, std::int32_t rowCount,
                                                 std::int32_t end, double* out)
{
    return changeSums8<1>(rows, rowCount, end, out, changeSums8<kBlocks>(rows, rowCount, end, out, 0));
}

KTR_AVX512_INTRINSICS_END

KTR_ROWS_AVX std::int32_t rowSumsAvx(const float* const* rows, std::int32_t rowCount, std::int32_t end, double* out)
{
    // There is no second pass with single 4-bin blocks here, unlike the 512-bit form, so up to 15
    // bins are left to the caller.
    std::int32_t i = 0;
    for (; i + kBlockBins <= end; i += kBlockBins) {
        __m256d sum[kBlocks];
        for (std::int32_t b = 0; b < kBlocks; ++b)
            sum[b] = _mm256_setzero_pd();
        for (std::int32_t k = 0; k < rowCount; ++k) {
            const float* row = rows[k] + i;
            for (std::int32_t b = 0; b < kBlocks; ++b)
                sum[b] = _mm256_add_pd(sum[b], load4(row + 4 * b));
        }
        for (std::int32_t b = 0; b < kBlocks; ++b)
            _mm256_storeu_pd(out + i + 4 * b, sum[b]);
    }
    return i;
}

KTR_ROWS_AVX std::int32_t weightedRowMeansAvx(const float* const* rows, const double* weights, std::int32_t rowCount,
                                              double divisor, std::int32_t end, double* out)
{
    return weightedMeans(rows, weights, rowCount, divisor, end, out);
}

KTR_ROWS_AVX std::int32_t weightedRowMeansAvx(const double* const* rows, const double* weights,
                                              std::int32_t rowCount, double divisor, std::int32_t end, double* out)
{
    return weightedMeans(rows, weights, rowCount, divisor, end, out);
}

KTR_ROWS_AVX std::int32_t rowChangeSumsAvx(const float* const* rows, std::int32_t rowCount, std::int32_t end,
                                           double* out)
{
    // |x| clears the sign bit, as std::abs does.
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffll));
    std::int32_t i = 0;
    for (; i + kBlockBins <= end; i += kBlockBins) {
        __m256d sum[kBlocks], before[kBlocks];
        for (std::int32_t b = 0; b < kBlocks; ++b) {
            sum[b] = _mm256_setzero_pd();
            before[b] = rowCount > 0 ? load4(rows[0] + i + 4 * b) : sum[b];
        }
        for (std::int32_t k = 1; k < rowCount; ++k) {
            const float* row = rows[k] + i;
            for (std::int32_t b = 0; b < kBlocks; ++b) {
                const __m256d now = load4(row + 4 * b);
                sum[b] = _mm256_add_pd(sum[b], _mm256_and_pd(_mm256_sub_pd(now, before[b]), magnitude));
                // Must follow the subtraction, or every difference would be zero.
                before[b] = now;
            }
        }
        for (std::int32_t b = 0; b < kBlocks; ++b)
            _mm256_storeu_pd(out + i + 4 * b, sum[b]);
    }
    return i;
}

#else

// The 0 tells the callers that no bin was written, so their own loops start at the first bin and
// still fill out completely.
std::int32_t rowSumsAvx512(const float* const*, std::int32_t, std::int32_t, double*)
{
    return 0;
}

std::int32_t weightedRowMeansAvx512(const float* const*, const double*, std::int32_t, double, std::int32_t,
                                    double*)
{
    return 0;
}

std::int32_t weightedRowMeansAvx512(const double* const*, const double*, std::int32_t, double, std::int32_t,
                                    double*)
{
    return 0;
}

std::int32_t rowChangeSumsAvx512(const float* const*, std::int32_t, std::int32_t, double*)
{
    return 0;
}

std::int32_t rowSumsAvx(const float* const*, std::int32_t, std::int32_t, double*)
{
    return 0;
}

std::int32_t weightedRowMeansAvx(const float* const*, const double*, std::int32_t, double, std::int32_t, double*)
{
    return 0;
}

std::int32_t weightedRowMeansAvx(const double* const*, const double*, std::int32_t, double, std::int32_t, double*)
{
    return 0;
}

std::int32_t rowChangeSumsAvx(const float* const*, std::int32_t, std::int32_t, double*)
{
    return 0;
}

#endif

} // namespace ktr
