#include "text/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ktr {
namespace {

// 10^18 is the largest power of ten a signed 64-bit integer holds.
constexpr int kMaxDecimals = 18;

// An exponent this large already gives inf or 0 in pow(10, k); saturating
// here keeps the digit accumulation from overflowing.
constexpr std::int32_t kMaxExponent = 99999;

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
    if (!(value > 0.0))
        return min;
    if (std::isinf(value))
        return max;
    const int e = static_cast<int>(std::floor(std::log10(value)));
    const double r = std::round(value * std::pow(10.0, 2 - e)) * std::pow(10.0, e - 2);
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

    double sum = 0.0;
    bool digitSeen = false;
    for (; i < end && isDigit(text[i]); ++i) {
        sum = sum * 10.0 + (text[i] - '0');
        digitSeen = true;
    }
    if (i < end && (text[i] == '.' || text[i] == ',')) {
        ++i;
        double f = 0.1;
        for (; i < end && isDigit(text[i]); ++i) {
            sum += (text[i] - '0') * f;
            f *= 0.1;
            digitSeen = true;
        }
    }
    if (!digitSeen)
        return false;

    if (i < end && (text[i] == 'e' || text[i] == 'E') && i + 1 < end) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (text[j] == '-' || text[j] == '+') {
            negativeExponent = text[j] == '-';
            ++j;
        }
        std::int32_t k = 0;
        bool exponentDigit = false;
        for (; j < end && isDigit(text[j]); ++j) {
            k = std::min(k * 10 + (text[j] - '0'), kMaxExponent);
            exponentDigit = true;
        }
        if (exponentDigit) {
            sum *= std::pow(10.0, negativeExponent ? -k : k);
            i = j;
        }
    }

    value = negative ? -sum : sum;
    position = i;
    return true;
}

} // namespace ktr
