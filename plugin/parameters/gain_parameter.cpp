/*
 * Fixes the range and step of a decibel parameter and catches infinity texts before the step
 * parser, which would look for a number in them.
 */
#include "plugin/parameters/gain_parameter.h"

#include "plugin/parameters/parameter_text.h"

namespace ktr {

using namespace Steinberg::Vst;

GainParameter::GainParameter(const char* title, ParamID id)
    : StepParameter(title, id, "dB", -10.0, 10.0, 0.0, 0.1, 1)
{
}

bool GainParameter::fromString(const TChar* string, ParamValue& x) const
{
    const std::string text = narrowText(string, kMaxParsedChars);
    if (text.find("inf") != std::string::npos) {
        x = 0.0;
        return true;
    }
    return parseStep(text, x);
}

} // namespace ktr
