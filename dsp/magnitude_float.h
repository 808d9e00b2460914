#pragma once
// magnitudeAsFloat: the single-precision value of |x| * a * b (a and b
// powers of two), exactly as the library's complex magnitude gives it, for
// the price of a square root in nearly every case.
//
//   magnitudeAsFloat (x, a, b)   static_cast<float>(std::abs(x) * a * b)
//   magnitudesAsFloat (x, count, a, b, out)
//                                out[i] := magnitudeAsFloat (x[i], a, b) for
//                                i < count, two values per instruction
//
// sqrt(re^2 + im^2) (no cancellation: both terms are non-negative) lies
// within 2 ulps of the true magnitude, and the library's hypot within a few
// more at worst; scaling by powers of two is exact. Two doubles that close
// round to the same float unless a float rounding midpoint lies between
// them, so a value more than 1024 ulps from every midpoint is returned as
// it is. Values near a midpoint (about one in 2^18), NaN, infinities and the
// ranges where squares or the float over- or underflow take the library
// path.

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>

#if defined(__SSE2__)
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

inline void magnitudesAsFloat(const std::complex<double>* x, std::int32_t count, double a, double b, float* out)
{
    std::int32_t i = 0;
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
