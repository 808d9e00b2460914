#pragma once
// magnitudeAsFloat: the single-precision value of |x| * a * b (a and b
// powers of two), exactly as the library's complex magnitude gives it, for
// the price of a square root in nearly every case.
//
//   magnitudeAsFloat (x, a, b)   static_cast<float>(std::abs(x) * a * b)
//   magnitudesAsFloat (x, count, a, b, out)
//                                out[i] := magnitudeAsFloat (x[i], a, b) for
//                                i < count, eight values per instruction
//                                with AVX-512, four with AVX (chosen at run
//                                time), else two
//   magnitudesAsFloat (x, count, a, b, out, copy)
//                                the same, and copy[i] := x[i] on the way
//                                (copy must not overlap x)
//
// sqrt(re^2 + im^2) (no cancellation: both terms are non-negative) lies
// within 2 ulps of the true magnitude, and the library's hypot within a few
// more at worst; scaling by powers of two is exact. Two doubles that close
// round to the same float unless a float rounding midpoint lies between
// them, so a value more than 1024 ulps from every midpoint is returned as
// it is. Values near a midpoint (about one in 2^18), NaN, infinities and the
// ranges where squares or the float over- or underflow take the library
// path.

#include "dsp/cpu_features.h"

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

inline float magnitudeAsFloat(std::complex<double> x, double a, double b)
{
    const double re = x.real();
    const double im = x.imag();
    const double squares = re * re + im * im;
    if (squares > 0x1p-1000 && squares < 0x1p1000) {
        const double v = std::sqrt(squares) * a * b;
        if (v >= 0x1p-125 && v < 0x1p127) {
            // A double rounds to float by its 29 lowest mantissa bits; the
            // midpoint between two floats has only the highest of them set.
            constexpr std::uint64_t kMidpoint = std::uint64_t{1} << 28;
            const std::uint64_t low = std::bit_cast<std::uint64_t>(v) & ((std::uint64_t{1} << 29) - 1);
            const std::uint64_t distance = low > kMidpoint ? low - kMidpoint : kMidpoint - low;
            if (distance > 1024)
                return static_cast<float>(v);
        }
    }
    return static_cast<float>(std::abs(x) * a * b);
}

#if defined(__x86_64__) || defined(_M_X64)
// magnitudeAsFloat's steps on four values side by side for i < count / 4 *
// 4, with no library call; false when a value fails a test (out then holds
// values to be replaced). The squares come from adding each value's own two
// products, in the order (0, 2, 1, 3), which the rounded floats are put
// back from. The midpoint test reads the low bits as the mantissa of a
// double in 1 .. 2, where comparing is exact whatever the denormal modes.
__attribute__((target("avx"))) inline bool magnitudesAsFloatAvx(const std::complex<double>* x,
                                                                 std::int32_t count, double a, double b,
                                                                 float* out, std::complex<double>* copy)
{
    const __m256d scaleA = _mm256_set1_pd(a);
    const __m256d scaleB = _mm256_set1_pd(b);
    const __m256d squaresLow = _mm256_set1_pd(0x1p-1000);
    const __m256d squaresHigh = _mm256_set1_pd(0x1p1000);
    const __m256d valueLow = _mm256_set1_pd(0x1p-125);
    const __m256d valueHigh = _mm256_set1_pd(0x1p127);
    const __m256d lowBits = _mm256_castsi256_pd(_mm256_set1_epi64x((std::int64_t{1} << 29) - 1));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d belowMidpoint = _mm256_set1_pd(1.0 + ((1 << 28) - 1024) * 0x1p-52);
    const __m256d aboveMidpoint = _mm256_set1_pd(1.0 + ((1 << 28) + 1024) * 0x1p-52);
    __m256d passed = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    for (std::int32_t i = 0; i + 4 <= count; i += 4) {
        const __m256d first = _mm256_loadu_pd(reinterpret_cast<const double*>(x + i));
        const __m256d second = _mm256_loadu_pd(reinterpret_cast<const double*>(x + i + 2));
        if (copy != nullptr) {
            _mm256_storeu_pd(reinterpret_cast<double*>(copy + i), first);
            _mm256_storeu_pd(reinterpret_cast<double*>(copy + i + 2), second);
        }
        const __m256d squares = _mm256_hadd_pd(_mm256_mul_pd(first, first), _mm256_mul_pd(second, second));
        const __m256d v = _mm256_mul_pd(_mm256_mul_pd(_mm256_sqrt_pd(squares), scaleA), scaleB);
        __m256d plain = _mm256_and_pd(_mm256_cmp_pd(squares, squaresLow, _CMP_GT_OQ),
                                      _mm256_cmp_pd(squares, squaresHigh, _CMP_LT_OQ));
        plain = _mm256_and_pd(plain, _mm256_and_pd(_mm256_cmp_pd(v, valueLow, _CMP_GE_OQ),
                                                   _mm256_cmp_pd(v, valueHigh, _CMP_LT_OQ)));
        const __m256d low = _mm256_or_pd(_mm256_and_pd(v, lowBits), one);
        plain = _mm256_and_pd(plain, _mm256_or_pd(_mm256_cmp_pd(low, aboveMidpoint, _CMP_GT_OQ),
                                                  _mm256_cmp_pd(low, belowMidpoint, _CMP_LT_OQ)));
        passed = _mm256_and_pd(passed, plain);
        const __m128 rounded = _mm256_cvtpd_ps(v);
        _mm_storeu_ps(out + i, _mm_shuffle_ps(rounded, rounded, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return _mm256_movemask_pd(passed) == 0xf;
}

// magnitudesAsFloatAvx eight values at a time, for i < count / 8 * 8: each
// value's square from its own two products (as the 256-bit form adds
// them), the lanes in the order (0, 4, 1, 5, 2, 6, 3, 7), put back when
// stored; the same tests on the same doubles. The masked square root and
// conversion, every lane set, are the plain instructions: the unmasked
// intrinsics' undefined operand trips gcc 12's maybe-uninitialized warning.
__attribute__((KTR_TARGET_AVX512)) inline bool magnitudesAsFloat512(const std::complex<double>* x,
                                                                    std::int32_t count, double a, double b,
                                                                    float* out, std::complex<double>* copy)
{
    const __m512d scaleA = _mm512_set1_pd(a);
    const __m512d scaleB = _mm512_set1_pd(b);
    const __m512d squaresLow = _mm512_set1_pd(0x1p-1000);
    const __m512d squaresHigh = _mm512_set1_pd(0x1p1000);
    const __m512d valueLow = _mm512_set1_pd(0x1p-125);
    const __m512d valueHigh = _mm512_set1_pd(0x1p127);
    const __m512d lowBits = _mm512_castsi512_pd(_mm512_set1_epi64((std::int64_t{1} << 29) - 1));
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d belowMidpoint = _mm512_set1_pd(1.0 + ((1 << 28) - 1024) * 0x1p-52);
    const __m512d aboveMidpoint = _mm512_set1_pd(1.0 + ((1 << 28) + 1024) * 0x1p-52);
    const __m512i realSquares = _mm512_setr_epi64(0, 8, 2, 10, 4, 12, 6, 14);
    const __m512i imaginarySquares = _mm512_setr_epi64(1, 9, 3, 11, 5, 13, 7, 15);
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    __mmask8 passed = 0xff;
    for (std::int32_t i = 0; i + 8 <= count; i += 8) {
        const __m512d first = _mm512_loadu_pd(reinterpret_cast<const double*>(x + i));
        const __m512d second = _mm512_loadu_pd(reinterpret_cast<const double*>(x + i + 4));
        if (copy != nullptr) {
            _mm512_storeu_pd(reinterpret_cast<double*>(copy + i), first);
            _mm512_storeu_pd(reinterpret_cast<double*>(copy + i + 4), second);
        }
        const __m512d firstProducts = _mm512_mul_pd(first, first);
        const __m512d secondProducts = _mm512_mul_pd(second, second);
        const __m512d squares =
            _mm512_add_pd(_mm512_permutex2var_pd(firstProducts, realSquares, secondProducts),
                          _mm512_permutex2var_pd(firstProducts, imaginarySquares, secondProducts));
        const __m512d v = _mm512_mul_pd(
            _mm512_mul_pd(_mm512_mask_sqrt_pd(squares, __mmask8{0xff}, squares), scaleA), scaleB);
        __mmask8 plain = _mm512_cmp_pd_mask(squares, squaresLow, _CMP_GT_OQ) &
                         _mm512_cmp_pd_mask(squares, squaresHigh, _CMP_LT_OQ);
        plain &= _mm512_cmp_pd_mask(v, valueLow, _CMP_GE_OQ) & _mm512_cmp_pd_mask(v, valueHigh, _CMP_LT_OQ);
        const __m512d low = _mm512_or_pd(_mm512_and_pd(v, lowBits), one);
        plain &= _mm512_cmp_pd_mask(low, aboveMidpoint, _CMP_GT_OQ) |
                 _mm512_cmp_pd_mask(low, belowMidpoint, _CMP_LT_OQ);
        passed &= plain;
        const __m256 rounded = _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), __mmask8{0xff}, v);
        _mm256_storeu_ps(out + i, _mm256_permutevar8x32_ps(rounded, order));
    }
    return passed == 0xff;
}
#endif

inline void magnitudesAsFloat(const std::complex<double>* x, std::int32_t count, double a, double b, float* out,
                              std::complex<double>* copy = nullptr)
{
    std::int32_t i = 0;
#if defined(__x86_64__) || defined(_M_X64)
    static const bool useAvx512 = cpuHasAvx512();
    if (useAvx512) {
        // As with AVX: a value that fails a test sends all of them through
        // magnitudeAsFloat; the last ones go four at a time where they can.
        // The wide pass copies its values whether they pass or not.
        const std::int32_t copied = count / 8 * 8;
        if (magnitudesAsFloat512(x, count, a, b, out, copy)) {
            i = copied;
            if (magnitudesAsFloatAvx(x + i, count - i, a, b, out + i, nullptr))
                i += (count - i) / 4 * 4;
        }
        for (; i < count; ++i)
            out[i] = magnitudeAsFloat(x[i], a, b);
        if (copy != nullptr)
            for (std::int32_t j = copied; j < count; ++j)
                copy[j] = x[j];
        return;
    }
    static const bool useAvx = cpuHasAvx();
    if (useAvx) {
        // A value that fails a test sends all of them through magnitudeAsFloat.
        const std::int32_t copied = count / 4 * 4;
        if (magnitudesAsFloatAvx(x, count, a, b, out, copy))
            i = copied;
        for (; i < count; ++i)
            out[i] = magnitudeAsFloat(x[i], a, b);
        if (copy != nullptr)
            for (std::int32_t j = copied; j < count; ++j)
                copy[j] = x[j];
        return;
    }
#endif
    if (copy != nullptr)
        for (std::int32_t j = 0; j < count; ++j)
            copy[j] = x[j];
#if defined(__SSE2__)
    // The same steps as magnitudeAsFloat on two values side by side; a
    // value that fails any of its tests takes the library path on its own.
    const __m128d scaleA = _mm_set1_pd(a);
    const __m128d scaleB = _mm_set1_pd(b);
    const __m128d squaresLow = _mm_set1_pd(0x1p-1000);
    const __m128d squaresHigh = _mm_set1_pd(0x1p1000);
    const __m128d valueLow = _mm_set1_pd(0x1p-125);
    const __m128d valueHigh = _mm_set1_pd(0x1p127);
    const __m128i lowBits = _mm_set1_epi64x((std::int64_t{1} << 29) - 1);
    // The low bits fit the low half of each 64-bit lane.
    const __m128i belowMidpoint = _mm_set1_epi32((1 << 28) - 1024);
    const __m128i aboveMidpoint = _mm_set1_epi32((1 << 28) + 1024);
    for (; i + 2 <= count; i += 2) {
        const __m128d first = _mm_loadu_pd(reinterpret_cast<const double*>(x + i));
        const __m128d second = _mm_loadu_pd(reinterpret_cast<const double*>(x + i + 1));
        const __m128d re = _mm_unpacklo_pd(first, second);
        const __m128d im = _mm_unpackhi_pd(first, second);
        const __m128d squares = _mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im));
        const __m128d v = _mm_mul_pd(_mm_mul_pd(_mm_sqrt_pd(squares), scaleA), scaleB);
        __m128d plain = _mm_and_pd(_mm_cmpgt_pd(squares, squaresLow), _mm_cmplt_pd(squares, squaresHigh));
        plain = _mm_and_pd(plain, _mm_and_pd(_mm_cmpge_pd(v, valueLow), _mm_cmplt_pd(v, valueHigh)));
        const __m128i low = _mm_and_si128(_mm_castpd_si128(v), lowBits);
        const __m128i far = _mm_or_si128(_mm_cmpgt_epi32(low, aboveMidpoint), _mm_cmplt_epi32(low, belowMidpoint));
        plain = _mm_and_pd(plain, _mm_castsi128_pd(_mm_shuffle_epi32(far, _MM_SHUFFLE(2, 2, 0, 0))));
        const int lanes = _mm_movemask_pd(plain);
        const __m128 rounded = _mm_cvtpd_ps(v);
        out[i] = (lanes & 1) != 0 ? _mm_cvtss_f32(rounded) : static_cast<float>(std::abs(x[i]) * a * b);
        out[i + 1] = (lanes & 2) != 0 ? _mm_cvtss_f32(_mm_shuffle_ps(rounded, rounded, 1))
                                      : static_cast<float>(std::abs(x[i + 1]) * a * b);
    }
#endif
    for (; i < count; ++i)
        out[i] = magnitudeAsFloat(x[i], a, b);
}

} // namespace ktr
