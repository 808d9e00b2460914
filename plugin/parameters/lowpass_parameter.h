#pragma once
// LowpassParameter: the low-pass frequency as a step parameter of 2.0..20.1
// kHz in steps of 0.1 (one decimal, units "kHz"); the top step, 20.1, means
// the filter is off and prints "Off", which is also the default.
// fromString: any text containing "off" (any case) selects Off; a typed number
// is clamped to 2.0..20.0, so only the word switches the filter off.

#include "plugin/parameters/step_parameter.h"

namespace ktr {

class LowpassParameter : public StepParameter {
public:
    LowpassParameter(const char* title, Steinberg::Vst::ParamID id);
    ~LowpassParameter() override = default;

    void toString(Steinberg::Vst::ParamValue valueNormalized,
                  Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string,
                    Steinberg::Vst::ParamValue& valueNormalized) const override;

    OBJ_METHODS(LowpassParameter, StepParameter)
};

} // namespace ktr
