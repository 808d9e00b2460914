/*
 * Chooses the parameter class for a table row and builds the object from that row, so the table
 * decides what the host sees. Gain and low-pass rows pass on just title and id, because those
 * classes fix their own range, step and default; changing these in the table alone has no effect
 * on the object.
 */
#include "plugin/parameters/parameter_objects.h"

#include "plugin/parameters/freq_parameter.h"
#include "plugin/parameters/gain_parameter.h"
#include "plugin/parameters/letter_parameter.h"
#include "plugin/parameters/list_parameter.h"
#include "plugin/parameters/lowpass_parameter.h"
#include "plugin/parameters/step_parameter.h"
#include "plugin/parameters/toggle_parameter.h"

namespace ktr {

using namespace Steinberg::Vst;

// The caller receives a new object and owns its reference.
Parameter* createParameterObject(const ParamSpec& spec)
{
    const auto id = static_cast<ParamID>(spec.id);
    switch (spec.kind) {
    case ParamClass::Step:
        return new StepParameter(spec.title, id, spec.units, spec.min, spec.max, spec.defaultPlain,
                                 spec.step, spec.precision);
    case ParamClass::Gain: return new GainParameter(spec.title, id);
    case ParamClass::Lowpass: return new LowpassParameter(spec.title, id);
    case ParamClass::Letter: {
        auto* letter = new LetterParameter(spec.title, id, spec.min, spec.max, spec.defaultPlain);
        letter->getInfo().flags = spec.flags;  // read-only and hidden: the host may not automate it
        return letter;
    }
    case ParamClass::Freq:
        return new FreqParameter(spec.title, id, spec.min, spec.max, spec.defaultPlain);
    case ParamClass::Toggle: return new ToggleParameter(spec.title, id, spec.defaultPlain > 0.5, spec.flags);
    case ParamClass::List: {
        // The entry shown is the one the engine selects for the value.
        const ListIndexRule rule = spec.id == kParamDeClickFilterType ? ListIndexRule::AboveHalf
                                                                      : ListIndexRule::Nearest;
        // The table counts steps but the constructor wants entries: a list with step count 2 has
        // three texts.
        return new ListParameter(spec.title, id, spec.flags, spec.listEntries, spec.stepCount + 1,
                                 spec.defaultNormalized, rule);
    }
    }
    // Reached when kind matches no case, so callers must be ready for null.
    return nullptr;
}

} // namespace ktr
