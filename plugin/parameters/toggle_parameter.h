#pragma once
// ToggleParameter: an off/on switch (stepCount 1, default 0 or 1). The text
// is the SDK's "On" above 0.5, else "Off". fromString takes the whole text
// without regard to case: "on" or "1" give 1, "off" or "0" give 0; anything
// else (spaces included) is refused.

#include "public.sdk/source/vst/vstparameters.h"

namespace ktr {

class ToggleParameter : public Steinberg::Vst::Parameter {
public:
    ToggleParameter(const char* title, Steinberg::Vst::ParamID id, bool on, Steinberg::int32 flags);
    ~ToggleParameter() override = default;

    bool fromString(const Steinberg::Vst::TChar* string,
                    Steinberg::Vst::ParamValue& valueNormalized) const override;

    OBJ_METHODS(ToggleParameter, Parameter)
};

} // namespace ktr
