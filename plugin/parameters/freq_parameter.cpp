/*
 * Maps a normalized value to a frequency and back on a logarithmic scale, so equal moves of a
 * control multiply the frequency by equal factors. Printing and parsing round to the same digits,
 * so a shown text parses back to the value it shows. The logarithms need min above zero and max
 * above min.
 */
#include "plugin/parameters/freq_parameter.h"

#include "text/number_text.h"
#include "plugin/parameters/parameter_text.h"
#include "plugin/parameters/step_parameter.h"

#include <algorithm>
#include <cmath>

namespace ktr {

using namespace Steinberg::Vst;

FreqParameter::FreqParameter(const char* title, ParamID id, double min, double max,
                             double defaultPlain)
    : minValue(min), maxValue(max)
{
    const double defaultNormalized = std::log(std::clamp(defaultPlain, min, max) / min) /
                                     std::log(max / min);
    initParameterInfo(info, title, id, "Hz", 0, defaultNormalized);
    valueNormalized = defaultNormalized;
}

ParamValue FreqParameter::toPlain(ParamValue x) const
{
    return minValue * std::pow(maxValue / minValue, std::clamp(x, 0.0, 1.0));
}

ParamValue FreqParameter::toNormalized(ParamValue p) const
{
    return std::log(std::clamp(p, minValue, maxValue) / minValue) / std::log(maxValue / minValue);
}

void FreqParameter::toString(ParamValue x, String128 string) const
{
    // The unit is chosen after rounding: 999.6 Hz rounds to 1000 and prints "1.00 k", not "1000".
    const double hz = roundSignificant(toPlain(x), minValue, maxValue);
    writeText(hz >= 1000.0 ? formatFixed(hz / 1000.0, 2) + " k" : formatFixed(hz, 0), string);
}

bool FreqParameter::fromString(const TChar* string, ParamValue& x) const
{
    const std::string text = narrowText(string, kMaxParsedChars);
    const std::string_view rest = skipSpaces(text);
    std::size_t position = 0;
    double number = 0.0;
    if (!parseNumber(rest, position, number))
        return false;
    const std::string_view unit = skipSpaces(rest.substr(position));
    // Just the first character of the unit counts, so "3 kHz" works like "3 k".
    if (!unit.empty() && (unit.front() == 'k' || unit.front() == 'K'))
        number *= 1000.0;
    const double result = toNormalized(roundSignificant(number, minValue, maxValue));
    if (!std::isfinite(result))
        return false;
    x = result;
    return true;
}

} // namespace ktr
