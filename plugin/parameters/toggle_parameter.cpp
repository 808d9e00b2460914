/*
 * An off/on parameter that takes its info from the shared set-up and parses a few fixed words.
 */
#include "plugin/parameters/toggle_parameter.h"

#include "plugin/parameters/parameter_text.h"
#include "plugin/parameters/step_parameter.h"

namespace ktr {

using namespace Steinberg;
using namespace Steinberg::Vst;

ToggleParameter::ToggleParameter(const char* title, ParamID id, bool on, int32 flags)
{
    const double defaultNormalized = on ? 1.0 : 0.0;
    initParameterInfo(info, title, id, nullptr, 1, defaultNormalized);
    // Replaces the kCanAutomate set by the helper, so the caller's flags must include it when
    // wanted.
    info.flags = flags;
    valueNormalized = defaultNormalized;
}

bool ToggleParameter::fromString(const TChar* string, ParamValue& x) const
{
    // Cutting at 15 characters cannot create a match, as the longest keyword has three.
    const std::string text = lowerAscii(narrowText(string, kMaxToggleChars));
    if (text == "on" || text == "1") {
        x = 1.0;
        return true;
    }
    if (text == "off" || text == "0") {
        x = 0.0;
        return true;
    }
    return false;
}

} // namespace ktr
