#pragma once
// The table of the plug-in's 29 parameters, shared by the processor, the
// controller, the editor and the preset files. Ids never change: they are the
// order of the processor state and of the controller's parameter objects, and
// the titles are the keys of the preset files.

#include <cstdint>

namespace ktr {

enum ParamId : std::int32_t {
    kParamDeCrackleThreshold = 0,
    kParamClickType = 1,
    kParamDeCrackleClickSize = 2,
    kParamNoiseLevel = 3,
    kParamIncludeDeRumble = 4,
    kParamInvertOutput = 5,
    kParamBypass = 6,
    kParamProtectTransients = 7,
    kParamAffectAbove = 8,
    kParamDeClickOn = 9,
    kParamDeClickThreshold = 10,
    kParamDeClickFreqShift = 11,
    kParamDeClickClickSize = 12,
    kParamDeClickFilterType = 13,
    kParamDeCrackleOn = 14,
    kParamDeClickTransients = 15,
    kParamNoiseReductionOn = 16,
    kParamNoiseReductionContent = 17,
    kParamNoiseReductionNoise = 18,
    kParamNoiseReductionTransients = 19,
    kParamNoiseReductionTransientDivider = 20,
    kParamNoiseReductionWeighing = 21,
    kParamNoiseReductionSmoothing = 22,
    kParamNoiseReductionTrebleRecovery = 23,
    kParamNoiseReductionRecoveryAbove = 24,
    kParamNoiseReductionMatchTarget = 25,
    kParamDeClickProtect = 26,
    kParamDeClickExtraPrecision = 27,
    kParamNoiseReductionLowpass = 28,
};

constexpr int kParamCount = 29;

// ParameterInfo flags as the host sees them.
constexpr std::int32_t kFlagCanAutomate = 1;
constexpr std::int32_t kFlagIsReadOnly = 2;
constexpr std::int32_t kFlagIsList = 8;
constexpr std::int32_t kFlagIsHidden = 16;
constexpr std::int32_t kFlagIsBypass = 65536;

// Which parameter class prints and parses the value.
enum class ParamClass {
    Step,     // linear steps between min and max
    Gain,     // Step shown in dB
    Letter,   // Step shown as the letters A..H
    Lowpass,  // Step whose top value reads "Off"
    Freq,     // logarithmic frequency, continuous
    Toggle,   // off / on
    List,     // string list
};

struct ParamSpec {
    ParamId id;
    const char* title;
    ParamClass kind;
    const char* units;     // empty when none
    double min;            // plain range (Step, Freq); unused by Toggle and List
    double max;
    double defaultPlain;
    double step;           // 0 for continuous and for Toggle / List
    int precision;         // decimals shown
    std::int32_t stepCount;
    double defaultNormalized;
    std::int32_t flags;
    const char* const* listEntries;  // List only, stepCount + 1 entries
};

extern const ParamSpec kParamSpecs[kParamCount];

// A normalized value from outside (a state, a preset snapshot) as the plug-in
// keeps it: a non-finite value becomes the parameter's default, the rest is
// clamped to 0..1, so what is saved again is what is used.
double storedNormalized(ParamId id, double value);

// The spec of an id; null for ids outside 0..28.
const ParamSpec* paramSpec(std::uint32_t id);

} // namespace ktr
