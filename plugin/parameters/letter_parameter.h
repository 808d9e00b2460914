#pragma once
// LetterParameter: a whole-number step parameter from `first` to `last` shown
// as letters, 'A' for first onwards ("Click Type": 1..8 as A..H).
// fromString: a leading letter (any case) selects first + its offset from
// 'A', clamped to first..last; text that starts otherwise parses as a step
// parameter, so "5" also selects E.

#include "plugin/parameters/step_parameter.h"

namespace ktr {

class LetterParameter : public StepParameter {
public:
    LetterParameter(const char* title, Steinberg::Vst::ParamID id, double first, double last,
                    double defaultPlain);
    ~LetterParameter() override = default;

    void toString(Steinberg::Vst::ParamValue valueNormalized,
                  Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string,
                    Steinberg::Vst::ParamValue& valueNormalized) const override;

    OBJ_METHODS(LetterParameter, StepParameter)

private:
    double first;
    double last;
};

} // namespace ktr
