/*
 * Checks the conversions that the parameter objects offer a host: normalized value to text, typed
 * text to normalized value and, for lists, normalized value to entry index. A fixture builds one
 * object per table row before each test, and the tests reach an object by using its id as index.
 * List entries are also compared with what convertParameter writes into the engine settings, so
 * the shown entry and the setting in use cannot drift apart unnoticed. The last test sends
 * defaults through printing and parsing and expects them back.
 */
#include "plugin/parameters/list_parameter.h"
#include "plugin/parameters/parameter_conversion.h"
#include "plugin/parameters/parameter_objects.h"
#include "plugin/parameters/parameter_table.h"
#include "tests/plugin/host_text.h"

#include "base/source/fobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace ktr::test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// objects[id] is the object of that id only because the table lists its rows in id order from 0.
struct ParameterObjects : ::testing::Test {
    std::vector<IPtr<Parameter>> objects;

    void SetUp() override
    {
        // owned adopts the reference that comes with the new object; a plain IPtr would add a
        // second one and leak it.
        for (const ParamSpec& spec : kParamSpecs)
            objects.push_back(owned(createParameterObject(spec)));
    }

    std::string text(ParamId id, double x) const
    {
        String128 s;
        objects[id]->toString(x, s);
        return asciiOf(s);
    }
};

TEST_F(ParameterObjects, PrintValuesAsTheHostShowsThem)
{
    struct Case {
        ParamId id;
        double x;
        const char* text;
    };
    // Linear values follow min + x * (max - min): click size 19/29 is 0.1 + 1.9 = 2.0, and a shift
    // of 0.504 is -10 + 10.08 = 0.08, printed as 0.1. Frequencies are logarithmic: 20 * 400^0.5 is
    // 400, and 500 * 16^0.7 is about 3482, cut to three digits as 3.48 k. The top lowpass step
    // means Off, so 20.0 sits one step lower, at 180/181.
    const Case cases[] = {
        {kParamNoiseReductionLowpass, 1.0, "Off"},
        {kParamNoiseReductionLowpass, 180.0 / 181.0, "20.0"},
        {kParamNoiseReductionLowpass, 0.0, "2.0"},
        {kParamDeCrackleClickSize, 0.0, "0.1"},
        {kParamDeCrackleClickSize, 19.0 / 29.0, "2.0"},
        {kParamDeClickFreqShift, 0.5, "0.0"},
        {kParamDeClickFreqShift, 0.0, "-10.0"},
        {kParamDeClickFreqShift, 0.504, "0.1"},
        {kParamAffectAbove, 0.0, "20"},
        {kParamAffectAbove, 1.0, "8.00 k"},
        {kParamAffectAbove, 0.5, "400"},
        {kParamAffectAbove, 2.0, "8.00 k"},
        {kParamNoiseReductionRecoveryAbove, 0.25, "1.00 k"},
        {kParamNoiseReductionRecoveryAbove, 0.7, "3.48 k"},
        {kParamClickType, 4.0 / 7.0, "E"},
        {kParamClickType, 0.0, "A"},
        {kParamClickType, 1.0, "H"},
        {kParamClickType, kNaN, "A"},
        {kParamNoiseReductionContent, 0.5, "0.0"},
        {kParamNoiseReductionContent, 0.0, "-10.0"},
        {kParamNoiseReductionTrebleRecovery, 1.0, "200"},
        {kParamNoiseReductionTrebleRecovery, 0.5, "100"},
        {kParamDeCrackleThreshold, 0.5, "5.0"},
        {kParamDeCrackleThreshold, kNaN, "0.0"},
        {kParamDeCrackleThreshold, -kInf, "0.0"},
        {kParamIncludeDeRumble, 1.0, "On"},
        {kParamIncludeDeRumble, 0.5, "Off"},
        {kParamBypass, 0.0, "Off"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.id, c.x), c.text) << "id " << c.id << " at " << c.x;
}

TEST_F(ParameterObjects, ListsShowTheSettingTheEngineUses)
{
    struct Case {
        ParamId id;
        double x;
        const char* text;
    };
    // Noise level rounds x * 2 with halves going up, so 0.25 is already Medium and 0.75 High. The
    // filter type switches only above 0.5, so 0.5 itself stays Multi-band.
    const Case cases[] = {
        {kParamNoiseLevel, 0.0, "Low"},     {kParamNoiseLevel, 0.24, "Low"},
        {kParamNoiseLevel, 0.25, "Medium"}, {kParamNoiseLevel, 0.5, "Medium"},
        {kParamNoiseLevel, 0.74, "Medium"}, {kParamNoiseLevel, 0.75, "High"},
        {kParamNoiseLevel, 1.0, "High"},    {kParamNoiseLevel, -1.0, "Low"},
        {kParamNoiseLevel, 2.0, "High"},    {kParamNoiseLevel, kNaN, "Medium"},
        {kParamDeClickFilterType, 0.0, "Multi-band"},
        {kParamDeClickFilterType, 0.5, "Multi-band"},
        {kParamDeClickFilterType, 0.51, "Single-band"},
        {kParamDeClickFilterType, 1.0, "Single-band"},
        {kParamDeClickFilterType, -3.0, "Multi-band"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.id, c.x), c.text) << "id " << c.id << " at " << c.x;

    // Over a fine sweep, beyond both ends and for NaN, the entry index is the
    // engine's own field.
    auto* noiseLevel = dynamic_cast<ListParameter*>(objects[kParamNoiseLevel].get());
    auto* filterType = dynamic_cast<ListParameter*>(objects[kParamDeClickFilterType].get());
    // Both casts must succeed before the loop uses the pointers, so a wrong class ends the test
    // here.
    ASSERT_NE(noiseLevel, nullptr);
    ASSERT_NE(filterType, nullptr);
    // Dividing whole numbers by 1000 hits the switching points 0.25, 0.5 and 0.75 exactly, which
    // adding up steps of 0.001 would miss.
    std::vector<double> xs = {kNaN, kInf, -kInf};
    for (int i = -500; i <= 1500; ++i)
        xs.push_back(i / 1000.0);
    for (double x : xs) {
        EngineSettings s;
        convertParameter(s, kParamNoiseLevel, x);
        convertParameter(s, kParamDeClickFilterType, x);
        EXPECT_EQ(noiseLevel->indexOf(x), s.noiseLevel) << x;
        EXPECT_EQ(noiseLevel->toPlain(x), s.noiseLevel) << x;
        EXPECT_EQ(filterType->indexOf(x), s.deClick.singleBand) << x;
    }
    // On the grid the plain values and back are the SDK list's.
    EXPECT_EQ(noiseLevel->toNormalized(1.0), 0.5);
    // The plain value is divided by the step count: entry 1 of three gives 1/2, entry 1 of two
    // gives 1/1.
    EXPECT_EQ(filterType->toNormalized(1.0), 1.0);
}

TEST_F(ParameterObjects, ParseTypedText)
{
    struct Case {
        ParamId id;
        std::u16string text;
        bool ok;
        double x;  // expected normalized value when ok
    };
    // The range runs from 2.0 to 20.1 kHz, but its top means Off. A typed number therefore stops
    // at 20.0: "20.1" and "25" both give 18/18.1, and only a text containing "off", in either
    // case, reaches 1.0.
    const double lowpass20 = (20.0 - 2.0) / 18.1;
    // A frequency f maps to ln(f / 20) / ln(8000 / 20), after rounding to three significant
    // digits: "1234.5" becomes 1230 and "999.6" becomes 1000, which is ln 50 / ln 400.
    const double ln400 = std::log(400.0);
    // With the digit after it this makes 64 characters, which must be refused although a short run
    // of leading spaces is accepted.
    const std::u16string longSpaces(63, u' ');
    // Decimal commas and trailing units are accepted: "-3,5 dB" is (-3.5 + 10) / 20 = 0.325.
    // Toggles take just on, off, 0 or 1, without regard to case but with no extra characters,
    // while list entries must match in case too. Click types accept a letter or a number counted
    // from 1, so "5" and "e" both give 4/7, and those beyond H are clamped to it.
    const Case cases[] = {
        {kParamNoiseReductionLowpass, u"20.1", true, lowpass20},
        {kParamNoiseReductionLowpass, u"25", true, lowpass20},
        {kParamNoiseReductionLowpass, u"OFF", true, 1.0},
        {kParamNoiseReductionLowpass, u"turn it Off", true, 1.0},
        {kParamNoiseReductionLowpass, u" 5", true, 3.0 / 18.1},
        {kParamNoiseReductionLowpass, u"1", true, 0.0},
        {kParamNoiseReductionLowpass, u"abc", false, 0},
        {kParamAffectAbove, u"999.6", true, std::log(50.0) / ln400},
        {kParamAffectAbove, u"1.5k", true, std::log(75.0) / ln400},
        {kParamAffectAbove, u"1500", true, std::log(75.0) / ln400},
        {kParamAffectAbove, u" 3 K", true, std::log(150.0) / ln400},
        {kParamAffectAbove, u"1234.5", true, std::log(1230.0 / 20.0) / ln400},
        {kParamAffectAbove, u"-5", true, 0.0},
        {kParamAffectAbove, u"1e400", true, 1.0},
        {kParamAffectAbove, u"1e-310", true, 0.0},  // tiny values are the minimum, not the maximum
        {kParamAffectAbove, u"5e-324", true, 0.0},
        {kParamAffectAbove, u"k", false, 0},
        {kParamNoiseReductionContent, u"-inf", true, 0.0},
        {kParamNoiseReductionContent, u"inf", true, 0.0},
        {kParamNoiseReductionContent, u"12", true, 1.0},
        {kParamNoiseReductionContent, u"-3,5 dB", true, 0.325},
        {kParamNoiseReductionContent, u"INF", false, 0},
        {kParamDeCrackleThreshold, u"0e999", true, 0.0},  // zero, as "0" is
        {kParamDeCrackleThreshold, u"1e999", true, 1.0},
        {kParamDeCrackleThreshold, u"5,5", true, 0.55},
        {kParamDeCrackleThreshold, u"\u0131", false, 0},  // not read as '1'
        {kParamDeCrackleThreshold, longSpaces + u"5", false, 0},
        {kParamDeCrackleThreshold, u"", false, 0},
        {kParamIncludeDeRumble, u"On", true, 1.0},
        {kParamIncludeDeRumble, u"oFF", true, 0.0},
        {kParamIncludeDeRumble, u"0", true, 0.0},
        {kParamIncludeDeRumble, u"1", true, 1.0},
        {kParamIncludeDeRumble, u"yes", false, 0},
        {kParamIncludeDeRumble, u" on", false, 0},
        {kParamIncludeDeRumble, u"1.0", false, 0},
        {kParamClickType, u"c", true, 2.0 / 7.0},
        {kParamClickType, u" e", true, 4.0 / 7.0},
        {kParamClickType, u"Z", true, 1.0},
        {kParamClickType, u"5", true, 4.0 / 7.0},
        {kParamClickType, u"9", true, 1.0},
        {kParamClickType, u"?", false, 0},
        {kParamNoiseReductionTrebleRecovery, u"150 %", true, 0.75},
        {kParamNoiseLevel, u"High", true, 1.0},
        {kParamNoiseLevel, u"high", false, 0},
        {kParamDeClickFilterType, u"Single-band", true, 1.0},
    };
    for (const Case& c : cases) {
        const HostString host = hostText(c.text);
        // No successful parse can give -7, so the value shows both a missing write on success and
        // a stray one on refusal.
        double x = -7.0;
        const bool ok = objects[c.id]->fromString(host.c_str(), x);
        const std::string label = "id " + std::to_string(c.id) + " text #" +
                                  std::to_string(&c - cases);
        EXPECT_EQ(ok, c.ok) << label;
        if (c.ok)
            EXPECT_DOUBLE_EQ(x, c.x) << label;
        else
            EXPECT_EQ(x, -7.0) << label << ": a refused text leaves the value alone";
    }
}

TEST_F(ParameterObjects, EveryDefaultPrintsAndParsesBackToItself)
{
    for (const ParamSpec& spec : kParamSpecs) {
        const Parameter& p = *objects[spec.id];
        EXPECT_EQ(p.getNormalized(), spec.defaultNormalized) << spec.title;
        // A read-only parameter is not typed into by the user, so only its initial value is
        // checked.
        if (spec.flags & kFlagIsReadOnly)
            continue;
        String128 s;
        p.toString(spec.defaultNormalized, s);
        // Starts outside 0..1, so a parse that reports success without writing x fails below.
        double x = -1.0;
        ASSERT_TRUE(p.fromString(s, x)) << spec.title << ": " << asciiOf(s);
        // Rounding to three digits moves the value slightly: 3482 Hz prints as 3.48 k and comes
        // back about 0.0002 lower on the normalized scale.
        if (spec.kind == ParamClass::Freq)  // three significant digits
            EXPECT_NEAR(x, spec.defaultNormalized, 1e-3) << spec.title;
        else
            EXPECT_DOUBLE_EQ(x, spec.defaultNormalized) << spec.title;
    }
}

} // namespace
} // namespace ktr
