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

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ktr {

namespace level_decibels_detail {

struct LogEntry {
    double inverse;  // about 1 / c for the centre c of a mantissa interval
    double log;      // -ln(inverse)
};

constexpr std::int32_t kTableBits = 7;
extern const std::array<LogEntry, 1 << kTableBits> kLogTable;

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

} // namespace ktr
