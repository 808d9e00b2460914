/*
 * Checks how normalized values become engine settings and whether the parameter table agrees with
 * those rules. A table of cases runs convertParameter for one id at a time and reads the result
 * back through a helper that maps the id to its settings field. Further tests cover NaN, ids past
 * the table, the conversion of a whole set of values and the functions that go the other way. The
 * table itself is checked by recomputing its defaults and step counts from the plain ranges.
 */
#include "plugin/parameters/parameter_conversion.h"
#include "plugin/parameters/parameter_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ktr {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The value of the field that belongs to an id, as double.
double field(const EngineSettings& s, int id)
{
    switch (id) {
    case 0: return s.deCrackleThreshold;
    case 1: return s.clickType;
    case 2: return s.deCrackleClickSizeMs;
    case 3: return s.noiseLevel;
    case 4: return s.includeDeRumble;
    case 5: return s.invertOutput;
    case 6: return s.bypass;
    case 7: return s.protectTransients;
    case 8: return s.affectAboveHz;
    case 9: return s.deClick.on;
    case 10: return s.deClick.threshold;
    case 11: return s.deClick.freqShift;
    case 12: return s.deClick.clickSizeMs;
    case 13: return s.deClick.singleBand;
    case 14: return s.deCrackleOn;
    case 15: return s.deClick.transientsDb;
    case 16: return s.noiseReduction.on;
    case 17: return s.noiseReduction.contentDb;
    case 18: return s.noiseReduction.noiseDb;
    case 19: return s.noiseReduction.transientsDb;
    case 20: return s.noiseReduction.transientDivider;
    case 21: return s.noiseReduction.weighing;
    case 22: return s.noiseReduction.smoothing;
    case 23: return s.noiseReduction.trebleRecoveryPercent;
    case 24: return s.noiseReduction.recoveryAboveHz;
    case 25: return s.noiseReduction.matchTargetPercent;
    case 26: return s.deClick.protect;
    case 27: return s.deClick.extraPrecision;
    case 28: return s.noiseReduction.lowpassHz;
    }
    // NaN equals nothing, not even itself, so an id without a case above fails its comparison
    // instead of passing by chance.
    return kNaN;
}

struct Case {
    int id;
    double x;
    double expected;  // the field's value, exactly (float fields compared as float)
};

// The conversion rules at their ends, on their grid and at their rounding points.
const Case kCases[] = {
    {0, 0.5, 10.5f}, {0, 0.0, 1.0f}, {0, 1.0, 20.0f}, {0, 0.013, float(1 * 0.19 + 1)}, {0, 2.0, 20.0f},
    {1, 0.0, 5.0f}, {1, 1.0, 5.0f},
    {2, 0.0, 0.1f}, {2, 1.0, 3.0f}, {2, 19.0 / 29.0, 2.0f},
    {3, 0.0, 0}, {3, 0.24, 0}, {3, 0.25, 1}, {3, 0.74, 1}, {3, 0.75, 2}, {3, 1.0, 2},
    {4, 0.5, 0}, {4, 0.5000001, 1}, {5, 1.0, 1}, {6, 0.51, 1}, {7, 0.0, 0},
    {8, 0.0, 20.0f}, {8, 1.0, 8000.0f}, {8, 0.5, 400.0f}, {8, -3.0, 20.0f},
    {9, 0.0, 0}, {10, 0.5, 5.0f}, {10, 1.0, 10.0f},
    {11, 0.5, 0.0f}, {11, 0.504, 0.1f}, {11, 0.0, -10.0f}, {11, 1.0, 10.0f},
    {12, 1.0, 4.0f}, {12, 0.0125, 0.1f},
    {13, 0.5, 0}, {13, 0.6, 1}, {14, 1.0, 1}, {15, 1.0, 5.0f}, {15, 0.5, 2.5f},
    {16, 1.0, 1}, {17, 0.0, -10.0f}, {18, 1.0, 10.0f}, {19, 0.55, 1.0f}, {20, 0.0, 0},
    {21, 0.0, -5.0f}, {21, 1.0, 5.0f}, {22, 1.0, 10.0f},
    {23, 0.0, 0.0f}, {23, 1.0, 200.0f}, {23, 0.0025, 1.0f},
    {24, 0.25, 1000.0f}, {24, 0.5, 2000.0f}, {24, 0.7, 3480.0f}, {24, 1.0, 8000.0f}, {24, -1.0, 500.0f}, {24, 0.0, 500.0f},
    {25, 1.0, 100.0f}, {25, 0.505, 51.0f},
    {26, 0.5, 5.0f}, {27, 0.7, 1},
    {28, 1.0, 0.0f}, {28, 180.0 / 181.0, 20000.0f}, {28, 0.0, 2000.0f}, {28, 100.0 / 181.0, 12000.0f},
    // Values outside 0..1 are clamped for every id, so no field leaves its range.
    {2, -1.0, 0.1f}, {2, 5.0, 3.0f}, {3, -7.0, 0}, {3, 9.0, 2}, {23, -1.0, 0.0f}, {23, 3.0, 200.0f},
    {25, -0.5, 0.0f}, {25, 2.0, 100.0f}, {28, -1.0, 2000.0f}, {28, 2.0, 0.0f},
};

// Values snap to the parameter's grid with halves going up: id 23 at 0.0025 is 0.5 percent and
// becomes 1, and id 25 at 0.505 is 50.5 and becomes 51. Id 0 at 0.013 is step 1 of 100, so 1 +
// 0.19 = 1.19. Id 1 gives 5 at both ends, so its input has no effect there. Id 28 uses 0 Hz for
// its top step, meaning no lowpass.
TEST(ParameterConversion, RulesTable)
{
    for (const Case& c : kCases) {
        // New settings for each row keep the rows independent of each other and of their order.
        EngineSettings s;
        convertParameter(s, static_cast<std::uint32_t>(c.id), c.x);
        EXPECT_EQ(field(s, c.id), c.expected) << "id " << c.id << " x " << c.x;
    }
}

TEST(ParameterConversion, NaNConvertsAsTheDefault)
{
    for (int id = 0; id < kParamCount; ++id) {
        EngineSettings fromNaN, fromDefault;
        // Start both from a non-default value so the write is visible.
        convertParameter(fromNaN, static_cast<std::uint32_t>(id), 0.9);
        convertParameter(fromNaN, static_cast<std::uint32_t>(id), kNaN);
        convertParameter(fromDefault, static_cast<std::uint32_t>(id), kParamSpecs[id].defaultNormalized);
        // Comparing the whole settings also catches a conversion that writes to a field of another
        // id.
        EXPECT_EQ(fromNaN, fromDefault) << "id " << id;
    }
}

TEST(ParameterConversion, DefaultsEqualTheConvertedDefaultValues)
{
    double defaults[kParamCount];
    for (int id = 0; id < kParamCount; ++id)
        defaults[id] = kParamSpecs[id].defaultNormalized;
    // The array is read by position, so it must hold kParamCount values in id order.
    const EngineSettings converted = settingsFromNormalized(defaults);
    // The member defaults of EngineSettings repeat what the table's defaults convert to; changing
    // one side without the other fails here.
    const EngineSettings constructed;
    EXPECT_EQ(converted, constructed);
    // Bit-equal float fields, not only equal by value.
    EXPECT_EQ(std::memcmp(&converted.deCrackleThreshold, &constructed.deCrackleThreshold, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&converted.noiseReduction.recoveryAboveHz, &constructed.noiseReduction.recoveryAboveHz,
                          sizeof(float)),
              0);
}

TEST(ParameterConversion, IdsOutsideTheTableChangeNothing)
{
    // 29 is the first id past the table. The last two would turn negative if the id were narrowed
    // to a signed int, and so slip past a check of the upper bound alone.
    for (std::uint32_t id : {29u, 30u, 1000u, 0x80000000u, 0xFFFFFFFFu}) {
        EngineSettings s;
        convertParameter(s, id, 0.0);
        EXPECT_EQ(s, EngineSettings{}) << id;
    }
}

TEST(ParameterTable, DefaultsFollowTheirRules)
{
    for (const ParamSpec& p : kParamSpecs) {
        double expected = 0.0;
        switch (p.kind) {
        case ParamClass::Step:
        case ParamClass::Gain:
        case ParamClass::Letter:
        case ParamClass::Lowpass:
            // Linear kinds place the default by its share of the range: 10.5 in 1..20 is 9.5 / 19
            // = 0.5.
            expected = std::clamp((p.defaultPlain - p.min) / (p.max - p.min), 0.0, 1.0);
            // The quotient can land just beside a whole number, so it is rounded, not truncated:
            // 0.1 to 3.0 in steps of 0.1 makes 29 steps.
            EXPECT_EQ(p.stepCount, std::lround((p.max - p.min) / p.step)) << p.title;
            break;
        case ParamClass::Freq:
            expected = std::log(std::clamp(p.defaultPlain, p.min, p.max) / p.min) / std::log(p.max / p.min);
            // A step count of 0 tells a VST 3 host that the parameter is continuous.
            EXPECT_EQ(p.stepCount, 0) << p.title;
            break;
        case ParamClass::Toggle:
            // A toggle's plain value is already its normalized one, 0 or 1.
            expected = p.defaultPlain;
            EXPECT_EQ(p.stepCount, 1) << p.title;
            break;
        case ParamClass::List:
            // The plain value is an entry index, so the middle one of three entries is 1 / 2 =
            // 0.5.
            expected = p.defaultPlain / p.stepCount;
            break;
        }
        EXPECT_EQ(p.defaultNormalized, expected) << p.title;
        // Code that indexes the table by id, as these tests do, depends on each row standing at
        // the position of its id.
        EXPECT_EQ(&p - kParamSpecs, p.id);
    }
    // The flags are compared as a whole, so an added flag fails as much as a missing one.
    EXPECT_EQ(kParamSpecs[kParamClickType].flags, kFlagIsReadOnly | kFlagIsHidden);
    EXPECT_EQ(kParamSpecs[kParamBypass].flags, kFlagCanAutomate | kFlagIsBypass);
    EXPECT_EQ(kParamSpecs[kParamNoiseLevel].flags, kFlagCanAutomate | kFlagIsList);
}

TEST(ParameterConversion, InverseConversionsGiveTheDefaults)
{
    EXPECT_EQ(deCrackleThresholdToNormalized(10.5), 0.5);
    // Click types count from 1 to 8, so 5 is (5 - 1) / 7.
    EXPECT_EQ(clickTypeToNormalized(5.0), 4.0 / 7.0);
    // 1.9 / 2.9 need not round to the same double as 19 / 29, hence the tolerance.
    EXPECT_NEAR(deCrackleClickSizeToNormalized(2.0), 19.0 / 29.0, 1e-15);
    EXPECT_EQ(affectAboveToNormalized(20.0), 0.0);
    EXPECT_EQ(affectAboveToNormalized(1e9), 1.0);
    // 20.1 is the top of the lowpass range and stands for Off, which the engine receives as 0 Hz.
    EXPECT_EQ(lowpassKhzToHz(20.1), 0.0);
    EXPECT_EQ(lowpassKhzToHz(12.0), 12000.0);
}

} // namespace
} // namespace ktr
