/*
 * Brings older value sets to today's meaning in place, reading and writing only through the
 * caller's access object. Defaults fill what was not stored, then version rules rescale what was.
 * The rescaling is not repeatable: a second run over the same set would halve or stretch the
 * values again.
 */
#include "plugin/state/parameter_migration.h"

#include <algorithm>

namespace ktr {
void applyCountDefaults(std::int32_t count, ParameterValueAccess& values)
{
    // The tests build on each other: a count of 9 sets all four values, 27 sets the last two, and
    // 29 sets none.
    if (count <= 9)
        values.setValue(kParamDeClickOn, 0.0);
    if (count <= 26)
        values.setValue(kParamDeClickProtect, 0.5);
    if (count <= 27)
        values.setValue(kParamDeClickExtraPrecision, 0.0);
    if (count <= 28)
        values.setValue(kParamNoiseReductionLowpass, 1.0);
}

void applyVersionRules(std::int32_t version, std::int32_t count, ParameterValueAccess& values)
{
    // Values are stored in id order, so count > id means this one was read. Without that test a
    // value the state never held would be rescaled.
    if (version < 2 && count > kParamNoiseReductionTrebleRecovery) {
        // Treble Recovery once went up to 100 % on the same scale.
        values.setValue(kParamNoiseReductionTrebleRecovery,
                        values.value(kParamNoiseReductionTrebleRecovery) * 0.5);
    }
    if (version < 4 && count > kParamDeClickTransients) {
        // DeClick Transients once covered a quarter of today's range.
        const double old = values.value(kParamDeClickTransients);
        // An old 0.2 becomes 0.8; from 0.25 upwards the result stays at 1.
        values.setValue(kParamDeClickTransients, std::min(std::max(old, 0.0) * 4.0, 1.0));
    }
    if (version < 3 && count > kParamNoiseReductionTransients) {
        // The three gains were stored on -60..20 dB.
        for (ParamId id : {kParamNoiseReductionContent, kParamNoiseReductionNoise,
                           kParamNoiseReductionTransients}) {
            // An old 0.75 is 0 dB and becomes 0.5. An old 0.5 is -20 dB, which is limited to -10
            // dB and becomes 0.
            double db = std::clamp(values.value(id), 0.0, 1.0) * 80.0 - 60.0;
            db = std::clamp(db, -10.0, 10.0);
            values.setValue(id, (db + 10.0) * 0.05);
        }
    }
}

void migrateParameterValues(std::int32_t version, std::int32_t count, ParameterValueAccess& values)
{
    applyCountDefaults(count, values);
    applyVersionRules(version, count, values);
}

void migrateParameterValues(std::int32_t version, std::int32_t count, double (&values)[kParamCount])
{
    ArrayValueAccess access(values);
    migrateParameterValues(version, count, access);
}

} // namespace ktr
