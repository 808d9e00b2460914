#pragma once
// GainParameter: a step parameter for -10..10 dB in steps of 0.1 (default
// 0 dB, one decimal, units "dB"). Any text containing "inf" ("-inf", "inf")
// selects the bottom of the range, -10 dB; everything else parses as a step
// parameter.

#include "plugin/parameters/step_parameter.h"

namespace ktr {

class GainParameter : public StepParameter {
public:
    GainParameter(const char* title, Steinberg::Vst::ParamID id);
    ~GainParameter() override = default;

    bool fromString(const Steinberg::Vst::TChar* string,
                    Steinberg::Vst::ParamValue& valueNormalized) const override;

    OBJ_METHODS(GainParameter, StepParameter)
};

} // namespace ktr
