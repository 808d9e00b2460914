#pragma once
// FreqParameter: a continuous logarithmic frequency between min and max Hz
// (units "Hz", stepCount 0).
//
//  toPlain(x)       min * (max / min)^clamp(x, 0, 1)
//  toNormalized(p)  ln(clamp(p, min, max) / min) / ln(max / min)
//  toString(x)      three significant digits: "20", "500", or from 1000 Hz
//                   on kilohertz with two decimals and " k" ("1.00 k")
//  fromString(t)    leading spaces skipped, a number, optional spaces and a
//                   'k' or 'K' that multiplies by 1000 ("1.5k", "3 K"); then
//                   three significant digits within min..max

#include "public.sdk/source/vst/vstparameters.h"

namespace ktr {

class FreqParameter : public Steinberg::Vst::Parameter {
public:
    FreqParameter(const char* title, Steinberg::Vst::ParamID id, double min, double max,
                  double defaultPlain);
    ~FreqParameter() override = default;

    void toString(Steinberg::Vst::ParamValue valueNormalized,
                  Steinberg::Vst::String128 string) const override;
    bool fromString(const Steinberg::Vst::TChar* string,
                    Steinberg::Vst::ParamValue& valueNormalized) const override;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const override;

    OBJ_METHODS(FreqParameter, Parameter)

private:
    double minValue;
    double maxValue;
};

} // namespace ktr
