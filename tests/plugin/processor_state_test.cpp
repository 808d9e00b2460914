/*
 * Checks that a processor's saved state restores the same parameter values and engine settings.
 * Most tests build state bytes with a helper, load them through setState and then compare the held
 * values, the converted settings and the next saved state. Saving uses version 4, while loading
 * also accepts older versions and other lengths, whose values may be migrated. A controller
 * reading the same bytes must arrive at the same values as the processor. The migration rules are
 * also tested directly on plain arrays.
 */
#include "plugin/parameters/parameter_conversion.h"
#include "plugin/state/parameter_migration.h"
#include "plugin/controller.h"
#include "plugin/processor.h"
#include "plugin/state/processor_state.h"
#include "tests/plugin/state_bytes.h"
#include "tests/plugin/state_fixtures.h"

#include "base/source/fobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace ktr::test;

Values valuesOf(const Processor& p)
{
    return Values(std::begin(p.normalizedValues()), std::end(p.normalizedValues()));
}

// A failed getState is recorded but does not stop the helper, which then returns whatever bytes
// were written.
Bytes stateOf(Processor& p)
{
    MemoryStream stream;
    EXPECT_EQ(p.getState(&stream), kResultOk);
    return contents(stream);
}

// Bit-for-bit comparison, so that -0.0 and NaN payloads count too.
void expectSameBits(const Values& actual, const Values& expected, const std::string& what)
{
    // The size check protects the indexing below. A fatal failure leaves only this helper, so the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t id = 0; id < actual.size(); ++id)
        EXPECT_EQ(std::memcmp(&actual[id], &expected[id], sizeof(double)), 0)
            << what << ": id " << id << " is " << actual[id] << ", expected " << expected[id];
}

TEST(ProcessorState, DefaultStateIsVersionFourAndTheDefaultValues)
{
    IPtr<Processor> p = owned(new Processor());
    const Bytes bytes = stateOf(*p);
    // Four bytes of version and 29 doubles of 8 bytes: 4 + 232 = 236.
    ASSERT_EQ(bytes.size(), 236u);
    // The version is stored with its low byte first.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x04, 0x00, 0x00, 0x00}));
    EXPECT_EQ(bytes, processorState(4, defaultValues()));
}

TEST(ProcessorState, NullStreamsAndFailedWritesAreReported)
{
    IPtr<Processor> p = owned(new Processor());
    EXPECT_EQ(p->getState(nullptr), kResultFalse);
    EXPECT_EQ(p->setState(nullptr), kResultFalse);
    // The limits fall inside the version, right after it, after twelve values (4 + 96) and one
    // byte short of the full state.
    for (int32 limit : {0, 3, 4, 100, 235}) {
        FullStream full(limit);
        EXPECT_EQ(p->getState(&full), kResultFalse) << limit;
    }
    FullStream roomy(236);
    EXPECT_EQ(p->getState(&roomy), kResultOk);
}

TEST(ProcessorState, StoresValuesAsReadAndRoundTripsBitForBit)
{
    Values values = distinctValues();
    // -0.0 equals 0.0 by value, so only the bit comparison and the saved bytes show whether its
    // sign survived.
    values[kParamDeClickThreshold] = -0.0;
    values[kParamBypass] = 1.0;
    const Bytes saved = processorState(4, values);

    IPtr<Processor> p = owned(new Processor());
    ReadStream in(saved);
    ASSERT_EQ(p->setState(&in), kResultOk);
    expectSameBits(valuesOf(*p), values, "restored");
    EXPECT_EQ(stateOf(*p), saved);

    double converted[kParamCount];
    std::copy(values.begin(), values.end(), converted);
    EXPECT_EQ(p->currentSettings(), settingsFromNormalized(converted));
}

// What a project holds outside 0..1 is kept as the plug-in uses it, so the
// processor, the controller and the next save agree on it.
TEST(ProcessorState, NonFiniteValuesTakeTheDefaultAndTheRestIsClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Values values = distinctValues();
    Values expected = values;
    const std::pair<int, double> outside[] = {
        {kParamDeCrackleThreshold, nan}, {kParamDeCrackleClickSize, 2.0}, {kParamNoiseLevel, -0.25},
        {kParamAffectAbove, inf},        {kParamBypass, -inf},            {kParamDeClickProtect, 1.0000001},
    };
    for (const auto& [id, v] : outside) {
        values[id] = v;
        // Finiteness is tested before clamping, because clamp would turn infinity into 1 and let
        // NaN through. So 2.0 becomes 1.0 and -0.25 becomes 0.0, but both infinities take the
        // default.
        expected[id] = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : kParamSpecs[id].defaultNormalized;
    }
    IPtr<Processor> p = owned(new Processor());
    ReadStream in(processorState(4, values));
    ASSERT_EQ(p->setState(&in), kResultOk);
    expectSameBits(valuesOf(*p), expected, "restored");
    // The next save holds the corrected values, not the ones that were read.
    EXPECT_EQ(stateOf(*p), processorState(4, expected));

    // The controller reads the same state into the same values.
    IPtr<Controller> c = owned(new Controller());
    ASSERT_EQ(c->initialize(nullptr), kResultOk);
    // The first stream has already been read, so the controller gets one of its own.
    ReadStream again(processorState(4, values));
    ASSERT_EQ(c->setComponentState(&again), kResultOk);
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_EQ(c->getParamNormalized(static_cast<Vst::ParamID>(id)), expected[id]) << id;
    c->terminate();
}

TEST(ProcessorState, ReadsEveryVersionAndLengthWithMigration)
{
    for (const StateCase& c : processorStateCases()) {
        IPtr<Processor> p = owned(new Processor());
        // Distinct values are loaded first, so a short or refused state shows which values it
        // replaced and which it left as they were.
        ReadStream previous(processorState(4, distinctValues()));
        ASSERT_EQ(p->setState(&previous), kResultOk);

        ReadStream in(c.bytes);
        // The values are checked whatever the result is, since a failing load also has a defined
        // outcome.
        EXPECT_EQ(p->setState(&in), c.result) << c.name;
        expectSameBits(valuesOf(*p), c.expected, c.name);

        // The engine settings follow every value, migrated ones included.
        double converted[kParamCount];
        std::copy(c.expected.begin(), c.expected.end(), converted);
        EXPECT_EQ(p->currentSettings(), settingsFromNormalized(converted)) << c.name;
        // What is saved next is exactly what is held.
        EXPECT_EQ(stateOf(*p), processorState(4, c.expected)) << c.name;
    }
}

TEST(ParameterMigration, VersionRulesNeedTheValueToHaveBeenRead)
{
    // Version 1 with 20 values: the gains were read and are remapped, treble
    // recovery (id 23) was not and stays.
    double values[kParamCount];
    for (int id = 0; id < kParamCount; ++id)
        values[id] = 0.75;
    // The arguments are the version, how many values were read and the array, which is changed in
    // place. Starting from 0.75 everywhere makes a changed entry stand out.
    migrateParameterValues(1, 20, values);
    EXPECT_EQ(values[kParamNoiseReductionContent], 0.5);
    EXPECT_EQ(values[kParamNoiseReductionTransients], 0.5);
    EXPECT_EQ(values[kParamDeClickTransients], 1.0);
    EXPECT_EQ(values[kParamNoiseReductionTrebleRecovery], 0.75);
    // An id without a migration rule keeps its value.
    EXPECT_EQ(values[kParamDeClickOn], 0.75);

    // Version 1 with 19 values: id 19 was not read, so no gain is remapped.
    for (double& v : values)
        v = 0.75;
    migrateParameterValues(1, 19, values);
    // Content (id 17) was read, yet it stays: the gains are remapped together or not at all.
    // DeClick Transients follows a rule of its own and still changes.
    EXPECT_EQ(values[kParamNoiseReductionContent], 0.75);
    EXPECT_EQ(values[kParamDeClickTransients], 1.0);

    // Negative DeClick Transients count as 0.
    for (double& v : values)
        v = -0.5;
    // Version 3 with its full 29 values still has DeClick Transients migrated.
    migrateParameterValues(3, 29, values);
    EXPECT_EQ(values[kParamDeClickTransients], 0.0);
}

} // namespace
} // namespace ktr
