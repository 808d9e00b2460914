/*
 * Implements the linear stepped parameter and the info set-up that other parameter classes share.
 * Text and plain values both go through toPlain and toNormalized, so printing and parsing use the
 * same range.
 */
#include "plugin/parameters/step_parameter.h"

#include "text/number_text.h"
#include "plugin/parameters/parameter_text.h"

#include <algorithm>
#include <cmath>

namespace ktr {

using namespace Steinberg;
using namespace Steinberg::Vst;

void initParameterInfo(ParameterInfo& info, const char* title, ParamID id, const char* units,
                       int32 stepCount, double defaultNormalized)
{
    info = {};
    writeText(title != nullptr ? title : "", info.title);
    writeText(units != nullptr ? units : "", info.units);
    info.id = id;
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultNormalized;
    info.flags = ParameterInfo::kCanAutomate;
    info.unitId = kRootUnitId;
}

// max must differ from min and stepPlain must not be 0, since both are divisors.
StepParameter::StepParameter(const char* title, ParamID id, const char* units, double min,
                             double max, double defaultPlain, double stepPlain, int32 precision)
    : minValue(min), maxValue(max), step(stepPlain)
{
    const double defaultNormalized = std::clamp((defaultPlain - min) / (max - min), 0.0, 1.0);
    // lround absorbs binary rounding: 0.1..3.0 in steps of 0.1 gives 29, where truncation could
    // lose a step.
    initParameterInfo(info, title, id, units,
                      static_cast<int32>(std::lround((max - min) / stepPlain)), defaultNormalized);
    // The helper fills only the info, so value and precision are set here.
    valueNormalized = defaultNormalized;
    setPrecision(precision);
}

ParamValue StepParameter::toPlain(ParamValue x) const
{
    const double a = std::clamp(x, 0.0, 1.0);
    // On 0..10 with step 0.1, x = 0.333 is 33.3 steps, rounded to 33, which gives 3.3.
    return minValue + step * std::round((maxValue - minValue) * a / step);
}

ParamValue StepParameter::toNormalized(ParamValue p) const
{
    return std::clamp((p - minValue) / (maxValue - minValue), 0.0, 1.0);
}

std::string StepParameter::stepText(ParamValue x) const
{
    double p = toPlain(x);
    if (std::fabs(p) < 1e-9)
        p = 0.0;  // no "-0.0"
    return formatFixed(p, precision);
}

bool StepParameter::parseStep(std::string_view text, ParamValue& x) const
{
    text = skipSpaces(text);
    std::size_t position = 0;
    double number = 0.0;
    if (!parseNumber(text, position, number))
        return false;
    // The result is not snapped to the grid: 5.03 on 0..10 gives 0.503, which still prints as 5.0.
    const double result = toNormalized(std::clamp(number, minValue, maxValue));
    if (!std::isfinite(result))
        return false;
    // x is written only on success, so a refused text leaves the caller's value alone.
    x = result;
    return true;
}

void StepParameter::toString(ParamValue x, String128 string) const
{
    writeText(stepText(x), string);
}

bool StepParameter::fromString(const TChar* string, ParamValue& x) const
{
    return parseStep(narrowText(string, kMaxParsedChars), x);
}

} // namespace ktr
