#pragma once
// StepParameter: a linear parameter on a grid of `step` between min and max,
// printed with a fixed number of decimals.
//
//  toPlain(x)       min + step * round((max - min) * clamp(x, 0, 1) / step)
//  toNormalized(p)  clamp((p - min) / (max - min), 0, 1)
//  toString(x)      the plain value with `precision` decimals ("5.0", "-10.0",
//                   "200"); a value within 1e-9 of zero prints unsigned
//  fromString(t)    leading spaces skipped, a number read (',' or '.'),
//                   clamped to min..max; text after it is ignored; false when
//                   there is no number or the result is not finite
//
// stepCount is lround((max - min) / step); the default normalized value is
// clamp((default - min) / (max - min), 0, 1), also the initial value.

#include "pluginterfaces/vst/vsttypes.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <string>
#include <string_view>

namespace ktr {

class StepParameter : public Steinberg::Vst::Parameter {
public:
    // `units` may be null or empty for none.
    StepParameter(const char* title, Steinberg::Vst::ParamID id, const char* units, double min,
                  double max, double defaultPlain, double stepPlain, Steinberg::int32 precision);
    ~StepParameter() override = default;

    void toString(Steinberg::Vst::ParamValue valueNormalized,
                  Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string,
                    Steinberg::Vst::ParamValue& valueNormalized) const override;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;

    double minPlain() const { return minValue; }
    double maxPlain() const { return maxValue; }
    double stepSize() const { return step; }

    OBJ_METHODS(StepParameter, Parameter)

protected:
    // The step parameter's own text and parse, for subclasses that add rules.
    std::string stepText(Steinberg::Vst::ParamValue valueNormalized) const;
    bool parseStep(std::string_view text, Steinberg::Vst::ParamValue& valueNormalized) const;

    double minValue;
    double maxValue;
    double step;
};

// Sets the info, value and precision every parameter class shares: title,
// units, id, stepCount, default normalized (also the current value), the
// flag kCanAutomate and unit id 0.
void initParameterInfo(Steinberg::Vst::ParameterInfo& info, const char* title,
                       Steinberg::Vst::ParamID id, const char* units, Steinberg::int32 stepCount,
                       double defaultNormalized);

} // namespace ktr
