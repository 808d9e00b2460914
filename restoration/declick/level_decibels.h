#pragma once
// The level of a band in dB, 20 log10(v) rounded to float, at a fraction of
// the cost of the library's log10 and with the same bits.
//
//   levelDecibels (v)   static_cast<float>(20.0 * std::log10(v)), exactly
//
// A table-driven logarithm gives 20 log10(v) within far less than kMargin;
// when every value within kMargin of it rounds to the same float, so does the
// library's result, and that float is returned. Otherwise (the value lies
// near a rounding boundary between two floats, which is rare, or v is not a
// normal positive number) the library computes it.
//
//   levelDecibelsOfRun (v, count, out)   out[i] = levelDecibels (v[i]),
//       eight values at a time in 512-bit registers where the processor has
//       AVX-512, else two at a time in SSE2 registers where there are some
//       (the same operations per value, so the same bits)

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ktr {

namespace level_decibels_detail {

struct LogEntry {
    double inverse;  // about 1 / c for the centre c of a mantissa interval
    double log;      // -ln(inverse)
};

constexpr std::int32_t kTableBits = 7;
extern const std::array<LogEntry, 1 << kTableBits> kLogTable;
// The 512-bit form's shorter table (it fits in registers), with one more
// term of the series.
constexpr std::int32_t kWideTableBits = 4;
extern const std::array<LogEntry, 1 << kWideTableBits> kWideLogTable;

// Bound on the distance between the table-driven value and the library's,
// in dB. The table's value lies within 1e-13 dB of 20 log10(v) at the levels
// of audio and within 1e-11 dB over the whole range the fast path takes
// (|20 log10(v)| < 6100); a library result is within a few double ulps
// (below 1e-11 dB there). About one level in 10^4 falls back.
constexpr double kMargin = 1e-10;

inline float exactDecibels(double v)
{
    return static_cast<float>(20.0 * std::log10(v));
}

// Whether the 512-bit form below runs (chosen once).
bool wideLevels();

// The values one call of the 512-bit form takes at most.
constexpr std::int32_t kWideRun = 256;

// levelDecibelsOfRun for count <= kWideRun values in 512-bit registers.
void levelDecibelsOfRunAvx512(const double* v, std::int32_t count, float* out);

} // namespace level_decibels_detail

inline float levelDecibels(double v)
{
    using namespace level_decibels_detail;
    if (!(v >= 0x1p-1000 && v <= 0x1p1000))
        return exactDecibels(v);
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const auto exponent = static_cast<std::int32_t>(bits >> 52) - 1023;
    const auto index = static_cast<std::size_t>((bits >> (52 - kTableBits)) & ((1u << kTableBits) - 1));
    const std::uint64_t mantissaBits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double mantissa;
    std::memcpy(&mantissa, &mantissaBits, sizeof mantissa);
    const LogEntry& entry = kLogTable[index];
    // |r| < 2^-8, so the series to r^7 leaves an error below 2^-67.
    const double r = mantissa * entry.inverse - 1.0;
    const double series =
        r * (1.0 + r * (-0.5 + r * (1.0 / 3.0 + r * (-0.25 + r * (0.2 + r * (-1.0 / 6.0 + r * (1.0 / 7.0)))))));
    const double ln = static_cast<double>(exponent) * 0.69314718055994530942 + entry.log + series;
    const double decibels = ln * 8.6858896380650365530;  // 20 / ln(10)
    const auto low = static_cast<float>(decibels - kMargin);
    const auto high = static_cast<float>(decibels + kMargin);
    if (low == high)
        return low;
    return exactDecibels(v);
}

inline void levelDecibelsOfRun(const double* v, std::int32_t count, float* out)
{
    using namespace level_decibels_detail;
    if (wideLevels()) {
        for (std::int32_t i = 0; i < count; i += kWideRun)
            levelDecibelsOfRunAvx512(v + i, count - i < kWideRun ? count - i : kWideRun, out + i);
        return;
    }
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128d lowest = _mm_set1_pd(0x1p-1000);
    const __m128d highest = _mm_set1_pd(0x1p1000);
    const __m128i mantissaMask = _mm_set1_epi64x(0x000FFFFFFFFFFFFFll);
    const __m128i one = _mm_set1_epi64x(0x3FF0000000000000ll);
    // 2^52 + e as a double is exact for the biased exponent e < 2^11.
    const __m128i twoTo52Bits = _mm_set1_epi64x(0x4330000000000000ll);
    const __m128d twoTo52 = _mm_set1_pd(0x1p52);
    const __m128d bias = _mm_set1_pd(1023.0);
    const auto all = [](double c) { return _mm_set1_pd(c); };
    for (; i + 2 <= count; i += 2) {
        const __m128d x = _mm_loadu_pd(v + i);
        const int inRange = _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(x, lowest), _mm_cmple_pd(x, highest)));
        const __m128i bits = _mm_castpd_si128(x);
        const __m128d exponent = _mm_sub_pd(
            _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(_mm_srli_epi64(bits, 52), twoTo52Bits)), twoTo52), bias);
        const __m128i indices = _mm_and_si128(_mm_srli_epi64(bits, 52 - kTableBits),
                                              _mm_set1_epi64x((1 << kTableBits) - 1));
        const LogEntry& e0 = kLogTable[static_cast<std::size_t>(_mm_cvtsi128_si64(indices))];
        const LogEntry& e1 = kLogTable[static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(indices, indices)))];
        const __m128d mantissa = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, mantissaMask), one));
        const __m128d r = _mm_sub_pd(_mm_mul_pd(mantissa, _mm_set_pd(e1.inverse, e0.inverse)), all(1.0));
        __m128d series = _mm_add_pd(all(-1.0 / 6.0), _mm_mul_pd(r, all(1.0 / 7.0)));
        series = _mm_add_pd(all(0.2), _mm_mul_pd(r, series));
        series = _mm_add_pd(all(-0.25), _mm_mul_pd(r, series));
        series = _mm_add_pd(all(1.0 / 3.0), _mm_mul_pd(r, series));
        series = _mm_add_pd(all(-0.5), _mm_mul_pd(r, series));
        series = _mm_add_pd(all(1.0), _mm_mul_pd(r, series));
        series = _mm_mul_pd(r, series);
        const __m128d ln = _mm_add_pd(
            _mm_add_pd(_mm_mul_pd(exponent, all(0.69314718055994530942)), _mm_set_pd(e1.log, e0.log)), series);
        const __m128d decibels = _mm_mul_pd(ln, all(8.6858896380650365530));
        const __m128 low = _mm_cvtpd_ps(_mm_sub_pd(decibels, all(kMargin)));
        const __m128 high = _mm_cvtpd_ps(_mm_add_pd(decibels, all(kMargin)));
        const int settled = inRange & _mm_movemask_ps(_mm_cmpeq_ps(low, high));
        float lows[4];
        _mm_storeu_ps(lows, low);
        out[i] = (settled & 1) != 0 ? lows[0] : exactDecibels(v[i]);
        out[i + 1] = (settled & 2) != 0 ? lows[1] : exactDecibels(v[i + 1]);
    }
#endif
    for (; i < count; ++i) out[i] = levelDecibels(v[i]);
}

} // namespace ktr
