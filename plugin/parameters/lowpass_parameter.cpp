/*
 * Treats the top step of a kilohertz step parameter as a switch: printing replaces its number with
 * a word, and parsing keeps typed numbers below it.
 */
#include "plugin/parameters/lowpass_parameter.h"

#include "text/number_text.h"
#include "plugin/parameters/parameter_text.h"

#include <algorithm>
#include <cmath>

namespace ktr {

using namespace Steinberg::Vst;

namespace {

// Plain values above this are the "Off" step.
constexpr double kOffAboveKhz = 20.05;
constexpr double kHighestKhz = 20.0;

} // namespace

LowpassParameter::LowpassParameter(const char* title, ParamID id)
    : StepParameter(title, id, "kHz", 2.0, 20.1, 20.1, 0.1, 1)
{
}

void LowpassParameter::toString(ParamValue x, String128 string) const
{
    writeText(toPlain(x) > kOffAboveKhz ? std::string("Off") : stepText(x), string);
}

bool LowpassParameter::fromString(const TChar* string, ParamValue& x) const
{
    const std::string text = narrowText(string, kMaxParsedChars);
    if (lowerAscii(text).find("off") != std::string::npos) {
        x = 1.0;
        return true;
    }
    const std::string_view number = skipSpaces(text);
    std::size_t position = 0;
    double khz = 0.0;
    if (!parseNumber(number, position, khz))
        return false;
    double result = toNormalized(std::clamp(khz, minValue, maxValue));
    // A typed 25 is clamped to 20.1, which lies above 20.05, and so becomes 20.0.
    if (toPlain(result) > kOffAboveKhz)
        result = toNormalized(kHighestKhz);
    if (!std::isfinite(result))
        return false;
    x = result;
    return true;
}

} // namespace ktr
