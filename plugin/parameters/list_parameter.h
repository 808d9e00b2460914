#pragma once
// ListParameter: a string list whose selected entry is the one the engine
// uses for the same normalized value, so the host never shows one setting
// while another is in effect.
//
// The value is clamped to 0..1 first (NaN counts as the default):
//  - ListIndexRule::Nearest   index min(floor(stepCount * x + 0.5), stepCount)
//                             ("Noise Level": 0.25 and above is Medium)
//  - ListIndexRule::AboveHalf index 1 only above 0.5, else 0
//                             ("DeClick Filter Type": 0.5 is Multi-band)
// toPlain answers that index and toString its entry; toNormalized (index /
// stepCount) and fromString (an exact entry) are the SDK list's.

#include "pluginterfaces/vst/vsttypes.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace ktr {

enum class ListIndexRule {
    Nearest,
    AboveHalf,
};

class ListParameter : public Steinberg::Vst::StringListParameter {
public:
    // `entries` holds entryCount texts; stepCount is entryCount - 1.
    ListParameter(const char* title, Steinberg::Vst::ParamID id, Steinberg::int32 flags,
                  const char* const* entries, Steinberg::int32 entryCount,
                  double defaultNormalized, ListIndexRule rule);
    ~ListParameter() override = default;

    void toString(Steinberg::Vst::ParamValue valueNormalized,
                  Steinberg::Vst::String128 string) const override;
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue valueNormalized) const override;

    // The entry index for a normalized value, always within 0..stepCount.
    Steinberg::int32 indexOf(Steinberg::Vst::ParamValue valueNormalized) const;

    OBJ_METHODS(ListParameter, StringListParameter)

private:
    ListIndexRule rule;
};

} // namespace ktr
