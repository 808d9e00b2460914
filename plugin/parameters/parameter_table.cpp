/*
 * Holds the table that fixes every parameter's range, steps, default and flags, with two helpers
 * that read it. Rows are found by position: the row at index n must carry id n, because the
 * helpers index with the id and never compare it with the row's own. Plain and normalized defaults
 * are separate literals that have to agree, and so do stepCount and range over step: DeCrackle
 * Click Size has 2.9 / 0.1 = 29 steps and a default of (2.0 - 0.1) / 2.9 = 19 / 29. Freq rows are
 * logarithmic: 1000 within 500..8000 is log 2 / log 16 = 0.25.
 */
#include "plugin/parameters/parameter_table.h"

#include <algorithm>
#include <cmath>

namespace ktr {
namespace {

// The position in the list is the plain value, so reordering the entries would change what a
// stored value means. Three entries go with a stepCount of 2; the default 1 (normalized 0.5) is
// Medium.
const char* const kNoiseLevelEntries[] = {"Low", "Medium", "High"};
// Two entries for a stepCount of 1; the default 0 is Multi-band.
const char* const kFilterTypeEntries[] = {"Multi-band", "Single-band"};

// Shorthand for the rows; Click Type is the one row without it, being read-only and hidden.
constexpr std::int32_t kAuto = kFlagCanAutomate;

} // namespace

// clang-format off
const ParamSpec kParamSpecs[kParamCount] = {
    {kParamDeCrackleThreshold, "DeCrackle Threshold", ParamClass::Step, "", 0, 10, 5, 0.1, 1, 100, 0.5, kAuto, nullptr},
    {kParamClickType, "Click Type", ParamClass::Letter, "", 1, 8, 5, 1, 0, 7, 4.0 / 7.0, kFlagIsReadOnly | kFlagIsHidden, nullptr},
    {kParamDeCrackleClickSize, "DeCrackle Click Size", ParamClass::Step, "ms", 0.1, 3.0, 2.0, 0.1, 1, 29, 19.0 / 29.0, kAuto, nullptr},
    {kParamNoiseLevel, "Noise Level", ParamClass::List, "", 0, 2, 1, 0, 0, 2, 0.5, kAuto | kFlagIsList, kNoiseLevelEntries},
    {kParamIncludeDeRumble, "Include DeRumble", ParamClass::Toggle, "", 0, 1, 1, 0, 0, 1, 1.0, kAuto, nullptr},
    {kParamInvertOutput, "Invert Output", ParamClass::Toggle, "", 0, 1, 0, 0, 0, 1, 0.0, kAuto, nullptr},
    {kParamBypass, "Bypass", ParamClass::Toggle, "", 0, 1, 0, 0, 0, 1, 0.0, kAuto | kFlagIsBypass, nullptr},
    {kParamProtectTransients, "Protect Transients", ParamClass::Toggle, "", 0, 1, 1, 0, 0, 1, 1.0, kAuto, nullptr},
    {kParamAffectAbove, "Affect Above", ParamClass::Freq, "Hz", 20, 8000, 20, 0, 0, 0, 0.0, kAuto, nullptr},
    {kParamDeClickOn, "DeClick On", ParamClass::Toggle, "", 0, 1, 1, 0, 0, 1, 1.0, kAuto, nullptr},
    {kParamDeClickThreshold, "DeClick Threshold", ParamClass::Step, "", 0, 10, 5, 0.1, 1, 100, 0.5, kAuto, nullptr},
    {kParamDeClickFreqShift, "DeClick Freq. Shift", ParamClass::Step, "", -10, 10, 0, 0.1, 1, 200, 0.5, kAuto, nullptr},
    {kParamDeClickClickSize, "DeClick Click Size", ParamClass::Step, "ms", 0, 4, 0, 0.1, 1, 40, 0.0, kAuto, nullptr},
    {kParamDeClickFilterType, "DeClick Filter Type", ParamClass::List, "", 0, 1, 0, 0, 0, 1, 0.0, kAuto | kFlagIsList, kFilterTypeEntries},
    {kParamDeCrackleOn, "DeCrackle On", ParamClass::Toggle, "", 0, 1, 1, 0, 0, 1, 1.0, kAuto, nullptr},
    {kParamDeClickTransients, "DeClick Transients", ParamClass::Step, "dB", 0, 5, 0, 0.1, 1, 50, 0.0, kAuto, nullptr},
    {kParamNoiseReductionOn, "Noise Reduction On", ParamClass::Toggle, "", 0, 1, 0, 0, 0, 1, 0.0, kAuto, nullptr},
    {kParamNoiseReductionContent, "Noise Reduction Content", ParamClass::Gain, "dB", -10, 10, 0, 0.1, 1, 200, 0.5, kAuto, nullptr},
    {kParamNoiseReductionNoise, "Noise Reduction Noise", ParamClass::Gain, "dB", -10, 10, 0, 0.1, 1, 200, 0.5, kAuto, nullptr},
    {kParamNoiseReductionTransients, "Noise Reduction Transients", ParamClass::Gain, "dB", -10, 10, 0, 0.1, 1, 200, 0.5, kAuto, nullptr},
    {kParamNoiseReductionTransientDivider, "Noise Reduction Transient Divider", ParamClass::Toggle, "", 0, 1, 1, 0, 0, 1, 1.0, kAuto, nullptr},
    {kParamNoiseReductionWeighing, "Noise Reduction Weighing", ParamClass::Step, "", -5, 5, 0, 0.1, 1, 100, 0.5, kAuto, nullptr},
    {kParamNoiseReductionSmoothing, "Noise Reduction Smoothing", ParamClass::Step, "", 0, 10, 0, 0.1, 1, 100, 0.0, kAuto, nullptr},
    {kParamNoiseReductionTrebleRecovery, "Noise Reduction Treble Recovery", ParamClass::Step, "%", 0, 200, 0, 1, 0, 200, 0.0, kAuto, nullptr},
    {kParamNoiseReductionRecoveryAbove, "Noise Reduction Recovery Above", ParamClass::Freq, "Hz", 500, 8000, 1000, 0, 0, 0, 0.25, kAuto, nullptr},
    {kParamNoiseReductionMatchTarget, "Noise Reduction Match Target", ParamClass::Step, "%", 0, 100, 0, 1, 0, 100, 0.0, kAuto, nullptr},
    {kParamDeClickProtect, "DeClick Protect", ParamClass::Step, "", 0, 10, 5, 0.1, 1, 100, 0.5, kAuto, nullptr},
    {kParamDeClickExtraPrecision, "DeClick Extra Precision", ParamClass::Toggle, "", 0, 1, 0, 0, 0, 1, 0.0, kAuto, nullptr},
    {kParamNoiseReductionLowpass, "Noise Reduction Low-pass", ParamClass::Lowpass, "kHz", 2, 20.1, 20.1, 0.1, 1, 181, 1.0, kAuto, nullptr},
};
// clang-format on

const ParamSpec* paramSpec(std::uint32_t id)
{
    // The id is unsigned, so a negative number cast by a caller becomes a huge one and gives null
    // through the same test.
    return id < static_cast<std::uint32_t>(kParamCount) ? &kParamSpecs[id] : nullptr;
}

// The id is not checked here and must be 0..28, because the default is read straight from the
// table.
double storedNormalized(ParamId id, double value)
{
    // This has to come before the clamp, which would let NaN through and turn an infinity into 0
    // or 1.
    if (!std::isfinite(value))
        return kParamSpecs[id].defaultNormalized;
    // For example 1.7 becomes 1.0 and -0.2 becomes 0.0.
    return std::clamp(value, 0.0, 1.0);
}

} // namespace ktr
