/*
 * Turns the text typed for a fader into the value that text stands for. One private reader does
 * the parsing and reports nothing, a number or the word off. The plain parser passes on only
 * success and the value, while the commit function adds the rules of the given fader. The output
 * argument is written only on success, so a caller's earlier value survives text that fails.
 */
#include "editor/typed_value.h"

#include "editor/fader_table.h"
#include "text/number_text.h"

#include <algorithm>
#include <cmath>

namespace ktr::ui {

namespace {

constexpr int kLowpassParam = 28;
constexpr double kLowpassTopKhz = 20.0;

enum class Reading { None, Number, Off };

// The one reading of a typed text; "off" is kept apart from the number 1e9
// that the same text parses to.
Reading readTypedText(const std::u32string& text, double& value)
{
    std::string ascii;
    ascii.reserve(text.size());
    for (const char32_t c : text) {
        if (c == U'\u2212')
            ascii.push_back('-');
        else if (c == U',')
            ascii.push_back('.');
        else if (c < 128)
            ascii.push_back(static_cast<char>(c));
    }
    if (ascii.size() >= 3 && ascii.find("inf") != std::string::npos) {
        value = -1e9;
        return Reading::Number;
    }
    std::string lower = ascii;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    if (lower.size() >= 3 && lower.find("off") != std::string::npos) {
        value = 1e9;
        return Reading::Off;
    }
    std::size_t pos = 0;
    while (pos < ascii.size() && ascii[pos] == ' ')
        ++pos;
    if (pos < ascii.size()) {
        const char letter = lower[pos];
        // A letter counts only when the text ends or a space follows: "b" gives 2, and a lone "k"
        // gives 11, not a multiplier.
        if (letter >= 'a' && letter <= 'z' && (pos + 1 == ascii.size() || ascii[pos + 1] == ' ')) {
            value = letter - 'a' + 1;
            return Reading::Number;
        }
    }
    double number = 0;
    if (!parseNumber(ascii, pos, number))
        return Reading::None;
    while (pos < ascii.size() && ascii[pos] == ' ')
        ++pos;
    // "2.5k" gives 2500; whatever else follows the number is ignored.
    if (pos < ascii.size() && (ascii[pos] == 'k' || ascii[pos] == 'K'))
        number *= 1000;
    value = number;
    return Reading::Number;
}

} // namespace

bool parseTypedValue(const std::u32string& text, double& value)
{
    return readTypedText(text, value) != Reading::None;
}

bool typedCommitValue(int fader, const std::u32string& text, double& value)
{
    double v = 0;
    const Reading reading = readTypedText(text, v);
    if (reading == Reading::None)
        return false;
    const FaderSpec& spec = kFaderSpecs[fader];
    if (reading == Reading::Off) {
        if (spec.paramId == kLowpassParam)
            value = spec.max;
        else if (formatFaderValue(fader, spec.min, true) == "Off")
            value = spec.min;
        else
            return false;
        return true;
    }
    // Must come before the Low-pass step: comparisons with NaN are false, so std::min would hand
    // it on unchanged.
    if (std::isnan(v))
        return false;
    if (spec.paramId == kLowpassParam) {
        // 5000 becomes 5.0 and 100 becomes 0.1, while 99 stays as kHz and is then cut to 20.0.
        if (v >= 100)
            v *= 0.001;
        v = std::min(v, kLowpassTopKhz);
    }
    value = v;
    return true;
}

} // namespace ktr::ui
