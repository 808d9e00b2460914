/*
 * Turns normalized host values into the engine's units, one parameter at a time or as a whole
 * record, and holds inverse formulas for some of them. convertParameter replaces NaN and clamps
 * before its switch, so the cases can assume 0..1. The rounding grids and switching points here
 * must agree with the parameter objects, or the host would show one setting while the engine uses
 * another.
 */
#include "plugin/parameters/parameter_conversion.h"

#include "plugin/parameters/parameter_table.h"

#include <algorithm>
#include <cmath>

namespace ktr {
namespace {

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

// round(a * range + offset) * 0.1 as a float field: the steps of a 0.1 grid.
float tenthSteps(double a, double range, double offset)
{
    // The offset is counted in tenths: with range 200 and offset -100, a = 0.503 gives round(0.6)
    // = 1 and so 0.1.
    return static_cast<float>(std::round(a * range + offset) * 0.1);
}

} // namespace

double deCrackleThresholdFromNormalized(double x)
{
    // 0.5 gives 50 * 0.19 + 1 = 10.5, the default in EngineSettings.
    return std::round(clamp01(x) * 100.0) * 0.19 + 1.0;
}

double affectAboveFromNormalized(double x)
{
    return 20.0 * std::pow(400.0, clamp01(x));
}

double recoveryAboveFromNormalized(double x)
{
    const double a = clamp01(x);
    const double v = 500.0 * std::pow(16.0, a);
    // The negated comparison also catches NaN, which clamp01 passes through.
    if (!(v > 0.0))
        return 500.0;
    const double e = std::floor(std::log10(v));
    // Scales the value to three digits before the point, rounds, and scales back below. For a =
    // 0.3, v is about 1148.7 and e is 3, so m = round(114.87) = 115 and the result is 1150 Hz.
    const double m = std::round(std::pow(10.0, 2.0 - e) * std::pow(16.0, a) * 500.0);
    return std::clamp(m * std::pow(10.0, e - 2.0), 500.0, 8000.0);
}

double deCrackleThresholdToNormalized(double t)
{
    // Neither clamps nor snaps to the 0.19 grid: 10.5 gives 0.5, but a threshold outside 1..20
    // gives a result outside 0..1.
    return (t - 1.0) / 19.0;
}

double clickTypeToNormalized(double c)
{
    return (c - 1.0) / 7.0;
}

double deCrackleClickSizeToNormalized(double ms)
{
    // 2.0 ms gives 1.9 / 2.9, about 0.655, which convertParameter turns back into round(20.0) *
    // 0.1 = 2.0.
    return (ms - 0.1) / 2.9;
}

double affectAboveToNormalized(double hz)
{
    // Clamping first keeps zero and negative frequencies away from the logarithm.
    return std::log(std::clamp(hz, 20.0, 8000.0) / 20.0) / std::log(400.0);
}

double lowpassKhzToHz(double khz)
{
    return khz > 20.05 ? 0.0 : khz * 1000.0;
}

void convertParameter(EngineSettings& s, std::uint32_t id, double x)
{
    const ParamSpec* spec = paramSpec(id);
    if (spec == nullptr)
        return;
    if (std::isnan(x))
        x = spec->defaultNormalized;
    const double a = clamp01(x);
    // Exactly 0.5 counts as off.
    const bool on = a > 0.5;

    switch (id) {
    case kParamDeCrackleThreshold: s.deCrackleThreshold = static_cast<float>(deCrackleThresholdFromNormalized(a)); break;
    case kParamClickType: s.clickType = 5.0f; break;
    case kParamDeCrackleClickSize: s.deCrackleClickSizeMs = static_cast<float>(std::round(a * 29.0 + 1.0) * 0.1); break;
    // The same rounding as ListIndexRule::Nearest with two steps, so 0.25 already selects 1.
    case kParamNoiseLevel: s.noiseLevel = static_cast<std::int32_t>(std::min(std::floor(2.0 * a + 0.5), 2.0)); break;
    case kParamIncludeDeRumble: s.includeDeRumble = on; break;
    case kParamInvertOutput: s.invertOutput = on; break;
    case kParamBypass: s.bypass = on; break;
    case kParamProtectTransients: s.protectTransients = on; break;
    case kParamAffectAbove: s.affectAboveHz = static_cast<float>(affectAboveFromNormalized(a)); break;
    case kParamDeClickOn: s.deClick.on = on; break;
    case kParamDeClickThreshold: s.deClick.threshold = tenthSteps(a, 100.0, 0.0); break;
    case kParamDeClickFreqShift: s.deClick.freqShift = tenthSteps(a, 200.0, -100.0); break;
    case kParamDeClickClickSize: s.deClick.clickSizeMs = tenthSteps(a, 40.0, 0.0); break;
    // Matches ListIndexRule::AboveHalf, which the list object for this id uses.
    case kParamDeClickFilterType: s.deClick.singleBand = on ? 1 : 0; break;
    case kParamDeCrackleOn: s.deCrackleOn = on; break;
    case kParamDeClickTransients: s.deClick.transientsDb = tenthSteps(a, 50.0, 0.0); break;
    case kParamNoiseReductionOn: s.noiseReduction.on = on; break;
    case kParamNoiseReductionContent: s.noiseReduction.contentDb = tenthSteps(a, 200.0, -100.0); break;
    case kParamNoiseReductionNoise: s.noiseReduction.noiseDb = tenthSteps(a, 200.0, -100.0); break;
    case kParamNoiseReductionTransients: s.noiseReduction.transientsDb = tenthSteps(a, 200.0, -100.0); break;
    case kParamNoiseReductionTransientDivider: s.noiseReduction.transientDivider = on; break;
    case kParamNoiseReductionWeighing: s.noiseReduction.weighing = tenthSteps(a, 100.0, -50.0); break;
    case kParamNoiseReductionSmoothing: s.noiseReduction.smoothing = tenthSteps(a, 100.0, 0.0); break;
    case kParamNoiseReductionTrebleRecovery: s.noiseReduction.trebleRecoveryPercent = static_cast<float>(std::round(a * 200.0)); break;
    case kParamNoiseReductionRecoveryAbove: s.noiseReduction.recoveryAboveHz = static_cast<float>(recoveryAboveFromNormalized(a)); break;
    case kParamNoiseReductionMatchTarget: s.noiseReduction.matchTargetPercent = static_cast<float>(std::round(a * 100.0)); break;
    case kParamDeClickProtect: s.deClick.protect = tenthSteps(a, 100.0, 0.0); break;
    case kParamDeClickExtraPrecision: s.deClick.extraPrecision = on; break;
    case kParamNoiseReductionLowpass: {
        // There are 181 steps of 0.1 kHz above 2.0 kHz. Step 180 gives 18.0 and so 20000 Hz; step
        // 181 gives 18.1, above 18.05, and turns the filter off.
        const double d = std::round(a * 181.0);
        s.noiseReduction.lowpassHz = d * 0.1 > 18.05 ? 0.0f : static_cast<float>(d * 100.0 + 2000.0);
        break;
    }
    default: break;
    }
}

EngineSettings settingsFromNormalized(const double (&values)[29])
{
    EngineSettings s;
    // The array index is the parameter id. Each id writes a field of its own, so the order of the
    // calls does not matter.
    for (std::uint32_t id = 0; id < static_cast<std::uint32_t>(kParamCount); ++id)
        convertParameter(s, id, values[id]);
    return s;
}

} // namespace ktr
