#include "text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace ktr {
namespace {

// 10^18 is the largest power of ten a signed 64-bit integer holds.
constexpr int kMaxDecimals = 18;

// An exponent this large already gives inf or 0 whatever the digits before
// it (the longest mantissa a caller could pass is far shorter); saturating
// here keeps the digit accumulation from overflowing.
constexpr std::int64_t kMaxExponent = 999999999999;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

void appendDigits(std::string& text, std::uint64_t n, int minDigits)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (int i = count; i < minDigits; ++i)
        text.push_back('0');
    while (count > 0)
        text.push_back(digits[--count]);
}

} // namespace

std::string formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const bool negative = value < 0.0;

    // Built in steps so that 10^decimals is the same double on every compiler.
    double scale = 1.0;
    int remaining = decimals;
    for (; remaining >= 8; remaining -= 8)
        scale *= 1e8;
    for (; remaining > 0; --remaining)
        scale *= 10.0;

    const double scaled = std::fabs(value) * scale;
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Doubles this close to 2^63 are whole numbers, so llround cannot step over it.
    const std::uint64_t magnitude =
        scaled < kTwoTo63 ? static_cast<std::uint64_t>(std::llround(scaled)) : 0;
    const auto scaleInt = static_cast<std::uint64_t>(scale);

    std::string text;
    text.reserve(static_cast<size_t>(24 + decimals));
    if (negative && magnitude != 0)
        text.push_back('-');
    appendDigits(text, magnitude / scaleInt, 1);
    if (decimals > 0) {
        text.push_back('.');
        appendDigits(text, magnitude % scaleInt, decimals);
    }
    return text;
}

std::string formatTrimmed(double value)
{
    std::string text = formatFixed(value, 10);
    if (text.find('.') == std::string::npos)
        return text;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

double roundSignificant(double value, double min, double max)
{
    if (!(value > 0.0) || value <= min)
        return min;
    if (std::isinf(value))
        return max;
    const int e = static_cast<int>(std::floor(std::log10(value)));
    double r;
    if (e >= -300) {
        r = std::round(value * std::pow(10.0, 2 - e)) * std::pow(10.0, e - 2);
    } else {
        // 10^(2 - e) would overflow: scale in two steps on both sides.
        r = std::round(value * 1e300 * std::pow(10.0, 2 - e - 300)) * std::pow(10.0, e - 2 + 300) * 1e-300;
    }
    return std::min(std::max(r, min), max);
}

bool parseNumber(std::string_view text, std::size_t& position, double& value)
{
    std::size_t i = position;
    const std::size_t end = text.size();
    if (i > end)
        return false;

    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }

    // Scan the accepted form first; one correctly rounded conversion of the
    // whole span then gives the nearest double, whatever the digit count and
    // the exponent.
    const std::size_t mantissaBegin = i;
    bool digitSeen = false;
    // Decimal exponent of the leading non-zero digit (before the written
    // exponent), for telling an overflow from an underflow.
    std::int64_t leadingExponent = 0;
    bool nonZeroSeen = false;
    std::int64_t wholeDigits = 0;
    for (; i < end && isDigit(text[i]); ++i) {
        digitSeen = true;
        if (nonZeroSeen || text[i] != '0') {
            nonZeroSeen = true;
            ++wholeDigits;
        }
    }
    if (nonZeroSeen)
        leadingExponent = wholeDigits - 1;
    std::size_t separator = std::string_view::npos;
    if (i < end && (text[i] == '.' || text[i] == ',')) {
        separator = i;
        ++i;
        std::int64_t place = 0;
        for (; i < end && isDigit(text[i]); ++i) {
            digitSeen = true;
            --place;
            if (!nonZeroSeen && text[i] != '0') {
                nonZeroSeen = true;
                leadingExponent = place;
            }
        }
    }
    if (!digitSeen)
        return false;

    std::int64_t exponent = 0;
    if (i < end && (text[i] == 'e' || text[i] == 'E') && i + 1 < end) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (text[j] == '-' || text[j] == '+') {
            negativeExponent = text[j] == '-';
            ++j;
        }
        bool exponentDigit = false;
        for (; j < end && isDigit(text[j]); ++j) {
            exponent = std::min<std::int64_t>(exponent * 10 + (text[j] - '0'), kMaxExponent);
            exponentDigit = true;
        }
        if (exponentDigit) {
            if (negativeExponent)
                exponent = -exponent;
            i = j;
        }
    }

    // The span without its sign, with a decimal comma made a point.
    const std::size_t length = i - mantissaBegin;
    char small[128];
    std::string large;
    char* span = small;
    if (length > sizeof small) {
        large.assign(text.substr(mantissaBegin, length));
        span = large.data();
    } else {
        std::copy_n(text.data() + mantissaBegin, length, small);
    }
    if (separator != std::string_view::npos)
        span[separator - mantissaBegin] = '.';

    double magnitude = 0.0;
    const auto [stop, error] = std::from_chars(span, span + length, magnitude, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
        magnitude = leadingExponent + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc{} || stop != span + length)
        return false;  // not reached: the span is a number by construction

    value = negative ? -magnitude : magnitude;
    position = i;
    return true;
}

} // namespace ktr
