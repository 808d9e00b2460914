/*
 * Checks number formatting, rounding and parsing against tables of inputs and expected results.
 * Formatting is compared as text, and parsing is checked for its return value, the number read and
 * the position where reading stopped. One test switches the process-wide C locale and has to put
 * it back, since later tests in the same process would inherit it.
 */
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cmath>
#include <limits>
#include <string>

namespace ktr {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FixedCase {
    double value;
    int decimals;
    const char* text;
};

// Scaling can itself turn a value into a half: 0.15 is stored slightly below 0.15, but 0.15 * 10
// rounds to 1.5, which goes to 2 and prints \"0.2\". The sign depends on the rounded magnitude:
// -0.04 scales to 0.4 and becomes 0, so no sign, while -0.05 scales to 0.5 and becomes 1, giving
// \"-0.1\".
TEST(FormatFixed, RoundsHalvesAwayFromZeroAndNeverPrintsASignForZero)
{
    const FixedCase cases[] = {
        {2.5, 0, "3"},
        {0.125, 2, "0.13"},
        {-3.25, 1, "-3.3"},
        {1234.5678, 2, "1234.57"},
        {-0.004, 2, "0.00"},
        {0.1, 10, "0.1000000000"},
        {kNaN, 2, "0.00"},
        {kInf, 1, "0.0"},
        {-kInf, 0, "0"},
        {-0.0, 1, "0.0"},
        {-0.04, 1, "0.0"},
        {-0.05, 1, "-0.1"},
        {0.15, 1, "0.2"},
        {7, 0, "7"},
        {7, 2, "7.00"},
        {5, 1, "5.0"},
        {123456789012.0, 0, "123456789012"},
        {1e300, 2, "0.00"},              // too large to scale: zero
        {0.000000000123456789, 18, "0.000000000123456789"},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

// Under a locale whose decimal separator is a comma, the text still uses
// '.', and both separators still read.
TEST(NumberText, IgnoresTheLocaleDecimalSeparator)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string saved = previous != nullptr ? previous : "C";
    const char* chosen = nullptr;
    // Locale names differ between systems, so the first one that can be set is taken.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"})
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    // The locale is restored before the skip, because GTEST_SKIP returns from the test at once.
    if (chosen == nullptr || std::localeconv()->decimal_point[0] != ',') {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/setup.sh installs de_DE.UTF-8)";
    }
    EXPECT_EQ(formatFixed(5.25, 2), "5.25") << chosen;
    EXPECT_EQ(formatTrimmed(0.5), "0.5") << chosen;
    // The checks in this loop are EXPECT rather than ASSERT, so that a failure still reaches the
    // restoring call at the end.
    for (const char* text : {"2.5", "2,5", "0.25e1"}) {
        std::size_t position = 0;
        double value = 0.0;
        EXPECT_TRUE(parseNumber(text, position, value)) << text;
        EXPECT_EQ(value, 2.5) << text << " under " << chosen;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(FormatTrimmed, DropsTrailingZerosAndPoint)
{
    // The text starts with ten decimals, so 0.00000000004 scales to 0.4, rounds to 0 and ends as
    // \"0\". For 100, stripping zeros stops at the point, which keeps the zeros of the whole part.
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"}, {1.0, "1"}, {0.0, "0"}, {2.0 / 3.0, "0.6666666667"}, {100, "100"},
        {0.0000000001, "0.0000000001"}, {0.00000000004, "0"}, {-0.25, "-0.25"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatTrimmed(value), text) << value;
}

TEST(RoundSignificant, KeepsThreeDigitsWithinTheRange)
{
    struct Case {
        double value, min, max, result;
    };
    // 1234.5 has decimal exponent 3, so it is scaled by 10^-1 to 123.45, rounded to 123 and
    // multiplied back to 1230. Clamping comes after rounding: 12345 becomes 12300, then 8000. With
    // a minimum of 0, 1.2345e-310 gets past the early return and takes the two-step scaling meant
    // for exponents below -300.
    const Case cases[] = {
        {1234.5, 20, 8000, 1230},
        {999.6, 20, 8000, 1000},
        {1414.2135, 20, 8000, 1410},
        {12345, 20, 8000, 8000},
        {0, 20, 8000, 20},
        {-1, 500, 8000, 500},
        {kNaN, 500, 8000, 500},
        {kInf, 20, 8000, 8000},
        {5, 20, 8000, 20},
        {3480.4, 500, 8000, 3480},
        {1e-310, 20, 8000, 20},                  // 10^(2 - e) would overflow
        {5e-324, 20, 8000, 20},
        {20.0, 20, 8000, 20},                    // not above the minimum
        {1.2345e-310, 0, 1, 1.23e-310},          // tiny values still round
        {std::numeric_limits<double>::denorm_min(), 0, 1, std::numeric_limits<double>::denorm_min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundSignificant(c.value, c.min, c.max), c.result) << c.value;
    // The second power is multiplied: 20.04 becomes 200 * 10^-1.
    EXPECT_EQ(roundSignificant(20.04, 0, 100), 200 * std::pow(10.0, -1));
}

TEST(ParseNumber, ReadsSignDigitsSeparatorAndExponent)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
        std::size_t end;
    };
    // An exponent is consumed only when it has a digit: \"2e-\" reads as 2 and stops at 1, before
    // the 'e', while \"1e-2x\" stops at 4. The same rule leaves \"0x1p3\" as a 0 that ends before
    // the 'x'.
    const Case cases[] = {
        {"1,5", true, 1.5, 3},
        {"-.5", true, -0.5, 3},
        {"12.", true, 12, 3},
        {"3e", true, 3, 1},
        {"2e-", true, 2, 1},
        {"2e+3", true, 2000, 4},
        {"4.5k", true, 4.5, 3},
        {"+7", true, 7, 2},
        {"1e-2x", true, 0.01, 4},
        {"5ex", true, 5, 1},
        {"5\xC2\xB5", true, 5, 1},  // a byte of 0x80 or above ends the number
        {"+", false, -1, 0},
        {"", false, -1, 0},
        {" 5", false, -1, 0},
        {"e5", false, -1, 0},
        {".", false, -1, 0},
        {"-,", false, -1, 0},
        {"inf", false, -1, 0},
        {"nan", false, -1, 0},
        {"0x1p3", true, 0, 1},
    };
    for (const Case& c : cases) {
        std::size_t position = 0;
        // The starting -1 is also the expected value of the failing cases, which shows that a
        // failed parse leaves the output alone.
        double value = -1;
        EXPECT_EQ(parseNumber(c.text, position, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        EXPECT_EQ(position, c.end) << c.text;
    }
}

// The nearest double to the written number, to the bit, however the mantissa
// and the exponent share the digits.
TEST(ParseNumber, GivesTheNearestDouble)
{
    // 10^309 is above the largest double, so the mantissa cannot be converted on its own and
    // scaled afterwards. Taken together with the exponent it is in range: 309 - 400 gives 1e-91,
    // and 309 - 300 gives 1e9.
    const std::string ones = "1" + std::string(309, '0');
    // At 402 characters this exceeds the parser's 128-byte stack buffer and takes the heap path,
    // as the strings built on ones do.
    const std::string longFraction = "1." + std::string(400, '5');
    const struct {
        std::string text;
        double value;
        std::size_t end;
    } cases[] = {
        {"0.15", 0.15, 4},
        {"1e-7", 1e-7, 4},
        {"20", 20.0, 2},
        {"1.00 k", 1.0, 4},
        {"0,1", 0.1, 3},
        {"0.3", 0.3, 3},
        {"123456789.123456789", 123456789.123456789, 19},
        {"0e400", 0.0, 5},
        {"-0e-400", -0.0, 7},
        {"2e308", std::numeric_limits<double>::infinity(), 5},
        {"1e-400", 0.0, 6},
        {ones + "e-400", 1e-91, ones.size() + 5},
        {ones + "e-300", 1e9, ones.size() + 5},
        {"123456789012345678901234567890e-330", 1.2345678901234567890e-301, 35},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min(), 23},
        {"2.2250738585072014e-308", std::numeric_limits<double>::min(), 23},
        {"1.7976931348623157e308", std::numeric_limits<double>::max(), 22},
        {longFraction, 1.5555555555555556, longFraction.size()},
    };
    for (const auto& c : cases) {
        std::size_t position = 0;
        double value = -1;
        ASSERT_TRUE(parseNumber(c.text, position, value)) << c.text;
        // Comparing bits tells -0.0 from 0.0, which \"-0e-400\" relies on, and allows no rounding
        // difference in the last place.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value))
            << c.text << " gave " << value;
        EXPECT_EQ(position, c.end) << c.text;
    }
}

TEST(ParseNumber, StartsAtTheGivenPosition)
{
    // Position 4 is the '2' of \"25\"; the result 6 is an index into the whole text, not a count
    // of characters read.
    std::size_t position = 4;
    double value = 0;
    EXPECT_TRUE(parseNumber("abc 25 Hz", position, value));
    EXPECT_EQ(value, 25);
    EXPECT_EQ(position, 6u);
    // A start beyond the text is refused before any character is read, and the position stays as
    // it was.
    position = 20;  // past the end
    EXPECT_FALSE(parseNumber("12", position, value));
    EXPECT_EQ(position, 20u);
}

TEST(ParseNumber, HugeExponentsSaturateInsteadOfOverflowing)
{
    struct Case {
        const char* text;
        double value;
    };
    // The digits of the first and third exponents would overflow a 64-bit integer, so accumulation
    // stops at a cap. The sum of the leading digit's exponent and the written one then picks
    // infinity when it is 0 or more, and zero when it is negative. The sign is applied last, which
    // gives -inf for the second case.
    const Case cases[] = {
        {"1e99999999999999999999", kInf},
        {"-1e4000000000", -kInf},
        {"1e-99999999999999999999", 0.0},
        {"2.5e2", 250.0},
    };
    for (const Case& c : cases) {
        std::size_t position = 0;
        double value = 0;
        ASSERT_TRUE(parseNumber(c.text, position, value)) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        // The whole text must be consumed, including exponent digits read after the cap was
        // reached.
        EXPECT_EQ(position, std::string(c.text).size()) << c.text;
    }
}

} // namespace
} // namespace ktr
