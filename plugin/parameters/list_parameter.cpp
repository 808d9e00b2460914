/*
 * Builds a host-visible list from plain texts and sends both the plain value and the printed entry
 * through indexOf, so the two cannot differ.
 */
#include "plugin/parameters/list_parameter.h"

#include "plugin/parameters/parameter_text.h"
#include "plugin/parameters/step_parameter.h"

#include <algorithm>
#include <cmath>

namespace ktr {

using namespace Steinberg;
using namespace Steinberg::Vst;

ListParameter::ListParameter(const char* title, ParamID id, int32 flags,
                             const char* const* entries, int32 entryCount,
                             double defaultNormalized, ListIndexRule indexRule)
    : StringListParameter(ParameterInfo{}), rule(indexRule)
{
    // The step count starts at -1 because appendString raises it by one per entry: three entries
    // end at 2.
    initParameterInfo(info, title, id, nullptr, -1, defaultNormalized);
    info.flags = flags;
    for (int32 i = 0; i < entryCount; ++i) {
        String128 entry;
        writeText(entries[i], entry);
        appendString(entry);
    }
    valueNormalized = defaultNormalized;
}

int32 ListParameter::indexOf(ParamValue x) const
{
    // An empty list still has step count -1, which would make the clamp range below invalid.
    const int32 last = std::max(info.stepCount, 0);
    if (std::isnan(x))
        x = info.defaultNormalizedValue;
    const double a = std::clamp(x, 0.0, 1.0);
    double index = 0.0;
    switch (rule) {
    // With last = 2, 0.2 gives floor(0.9) = 0 and 0.25 gives floor(1.0) = 1.
    case ListIndexRule::Nearest: index = std::floor(last * a + 0.5); break;
    case ListIndexRule::AboveHalf: index = a > 0.5 ? 1.0 : 0.0; break;
    }
    return std::clamp(static_cast<int32>(index), 0, last);
}

ParamValue ListParameter::toPlain(ParamValue x) const
{
    return indexOf(x);
}

void ListParameter::toString(ParamValue x, String128 string) const
{
    if (strings.empty()) {
        string[0] = 0;
        return;
    }
    const TChar* entry = strings[static_cast<size_t>(indexOf(x))];
    int32 i = 0;
    // A String128 holds 128 units, so 127 are copied at most and the last is left for the
    // terminating zero.
    for (; entry != nullptr && entry[i] != 0 && i < 127; ++i)
        string[i] = entry[i];
    string[i] = 0;
}

} // namespace ktr
