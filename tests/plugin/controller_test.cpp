/*
 * Drives a Controller the way a host and an editor do: it lists parameters, converts texts, loads
 * processor states and makes edits. The fixture initializes a new controller before each of its
 * tests and terminates it afterwards, so nothing carries over between them. Where a test loads
 * several states, it first loads a known one, so that values a state leaves alone can be told
 * apart. Edits are observed through a RecordingHandler that stands in for the host.
 */
#include "plugin/controller.h"
#include "plugin/processor.h"
#include "tests/plugin/host_text.h"
#include "tests/plugin/recording_handler.h"
#include "tests/plugin/state_bytes.h"
#include "tests/plugin/state_fixtures.h"

#include "base/source/fobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace ktr::test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct ControllerFixture : ::testing::Test {
    IPtr<Controller> controller = owned(new Controller());

    void SetUp() override { ASSERT_EQ(controller->initialize(nullptr), kResultOk); }
    void TearDown() override { controller->terminate(); }

    // Entry i is the value of id i, which lets the tests index the result with parameter ids.
    Values values()
    {
        Values v;
        for (int id = 0; id < kParamCount; ++id)
            v.push_back(controller->getParamNormalized(static_cast<ParamID>(id)));
        return v;
    }

    std::string text(ParamID id, double x)
    {
        String128 s;
        EXPECT_EQ(controller->getParamStringByValue(id, x, s), kResultOk);
        return asciiOf(s);
    }
};

TEST_F(ControllerFixture, ListsTheParametersInIdOrderAsTheTableDescribes)
{
    // The loop below indexes kParamSpecs by position, so a wrong count stops the test here. Row i
    // of the table has to describe the parameter with id i.
    ASSERT_EQ(controller->getParameterCount(), kParamCount);
    for (int32 i = 0; i < kParamCount; ++i) {
        const ParamSpec& spec = kParamSpecs[i];
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(asciiOf(info.title), spec.title);
        EXPECT_EQ(asciiOf(info.units), spec.units) << spec.title;
        EXPECT_EQ(asciiOf(info.shortTitle), "") << spec.title;
        EXPECT_EQ(info.stepCount, spec.stepCount) << spec.title;
        EXPECT_EQ(info.defaultNormalizedValue, spec.defaultNormalized) << spec.title;
        EXPECT_EQ(info.flags, spec.flags) << spec.title;
        EXPECT_EQ(info.unitId, 0) << spec.title;
        EXPECT_EQ(controller->getParamNormalized(info.id), spec.defaultNormalized) << spec.title;
    }
    ParameterInfo info{};
    // The first index past the end and a negative one are both refused.
    EXPECT_EQ(controller->getParameterInfo(kParamCount, info), kResultFalse);
    EXPECT_EQ(controller->getParameterInfo(-1, info), kResultFalse);
}

TEST_F(ControllerFixture, DefaultTextsAsAGenericEditorShowsThem)
{
    // The texts stand in id order. A new parameter needs its own entry, because the array is sized
    // by kParamCount and a missing text would be a null pointer.
    const char* const expected[kParamCount] = {
        "5.0", "E", "2.0", "Medium", "On", "Off", "Off", "On", "20", "On",
        "5.0", "0.0", "0.0", "Multi-band", "On", "0.0", "Off", "0.0", "0.0", "0.0",
        "On", "0.0", "0.0", "0", "1.00 k", "0", "5.0", "Off", "Off",
    };
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_EQ(text(static_cast<ParamID>(id), kParamSpecs[id].defaultNormalized), expected[id])
            << kParamSpecs[id].title;
}

TEST_F(ControllerFixture, ConvertsTextsThroughTheParameterClasses)
{
    EXPECT_EQ(text(kParamNoiseReductionLowpass, 1.0), "Off");
    EXPECT_EQ(text(kParamAffectAbove, 1.0), "8.00 k");
    // getParamValueByString takes a pointer to non-const characters, so the text needs a buffer of
    // its own and a literal will not do.
    HostString typed = hostText(u"999.6");
    double x = 0.0;
    ASSERT_EQ(controller->getParamValueByString(kParamAffectAbove, typed.data(), x), kResultOk);
    // The typed 999.6 counts as 1000. On a logarithmic scale from 20 to 8000 that is log(1000 /
    // 20) / log(8000 / 20), about 0.653; without the rounding the first ratio would be 49.98.
    EXPECT_DOUBLE_EQ(x, std::log(50.0) / std::log(400.0));
    typed = hostText(u"loud");
    EXPECT_EQ(controller->getParamValueByString(kParamDeClickThreshold, typed.data(), x), kResultFalse);
    EXPECT_EQ(controller->getParamValueByString(kParamCount, typed.data(), x), kResultFalse);
    EXPECT_DOUBLE_EQ(controller->normalizedParamToPlain(kParamDeClickFreqShift, 0.0), -10.0);
    EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(kParamNoiseLevel, 2.0), 1.0);
}

TEST_F(ControllerFixture, FollowsTheProcessorStateOfEveryVersion)
{
    for (const StateCase& c : processorStateCases()) {
        // One controller serves all the cases, so each starts from the same distinct values.
        // Without this, a value that a state failed to set could still hold the right number from
        // the case before.
        ReadStream previous(processorState(4, distinctValues()));
        ASSERT_EQ(controller->setComponentState(&previous), kResultOk);

        ReadStream in(c.bytes);
        EXPECT_EQ(controller->setComponentState(&in), c.result) << c.name;
        // The values are compared after a refused state as well, so a case also fixes what a
        // failure leaves behind.
        const Values actual = values();
        for (int id = 0; id < kParamCount; ++id)
            EXPECT_EQ(actual[id], c.expected[id]) << c.name << ": id " << id;
    }
}

TEST_F(ControllerFixture, ShowsWhatTheProcessorHoldsAfterTheSameState)
{
    // Out-of-range values are clamped by the controller, kept by the processor.
    Values stored = distinctValues();
    // One value above the range and one below it: the controller should show 1.0 and 0.0 for them.
    stored[kParamDeClickThreshold] = 1.75;
    stored[kParamNoiseReductionWeighing] = -0.5;
    // Only 24 of the 29 values are stored, so both sides also have to fill in the rest alike.
    const Bytes bytes = processorState(2, firstValues(stored, 24));

    IPtr<Processor> processor = owned(new Processor());
    // Reading moves a stream's position, so the processor and the controller each get their own
    // over the same bytes.
    ReadStream forProcessor(bytes);
    ReadStream forController(bytes);
    ASSERT_EQ(processor->setState(&forProcessor), kResultOk);
    ASSERT_EQ(controller->setComponentState(&forController), kResultOk);
    const Values actual = values();
    for (int id = 0; id < kParamCount; ++id)
        EXPECT_EQ(actual[id], std::clamp(processor->normalizedValues()[id], 0.0, 1.0)) << id;
}

TEST_F(ControllerFixture, NeverStoresANonFiniteValue)
{
    Values stored = distinctValues();
    stored[kParamDeCrackleThreshold] = kNaN;
    stored[kParamNoiseLevel] = kInf;
    stored[kParamAffectAbove] = -kInf;
    ReadStream in(processorState(4, stored));
    ASSERT_EQ(controller->setComponentState(&in), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(kParamDeCrackleThreshold), 0.5);
    // Infinity gives 0.5 here, not the 1.0 that clamping would give.
    EXPECT_EQ(controller->getParamNormalized(kParamNoiseLevel), 0.5);
    EXPECT_EQ(controller->getParamNormalized(kParamAffectAbove), 0.0);

    // A NaN for a known id reports success, yet a finite value is stored. An unknown id is refused
    // whatever the value.
    EXPECT_EQ(controller->setParamNormalized(kParamNoiseReductionRecoveryAbove, kNaN), kResultOk);
    EXPECT_EQ(controller->getParamNormalized(kParamNoiseReductionRecoveryAbove), 0.25);
    EXPECT_EQ(controller->setParamNormalized(kParamCount, kNaN), kResultFalse);

    // The editor can move it again afterwards.
    IPtr<RecordingHandler> handler = owned(new RecordingHandler());
    controller->setComponentHandler(handler);
    controller->setParamFromUi(kParamDeCrackleThreshold, 0.75);
    EXPECT_EQ(controller->getParamNormalized(kParamDeCrackleThreshold), 0.75);
    // One change reaches the host as three calls: begin, perform and end.
    EXPECT_EQ(handler->calls.size(), 3u);
    controller->setComponentHandler(nullptr);
}

TEST_F(ControllerFixture, ReportsEditorChangesAsOneEditEach)
{
    IPtr<RecordingHandler> handler = owned(new RecordingHandler());
    ASSERT_EQ(controller->setComponentHandler(handler), kResultTrue);

    // None of these four calls may reach the host: an unchanged value, a NaN, an infinity and an
    // id without a parameter. The first relies on 0.5 being the default.
    controller->setParamFromUi(kParamDeClickThreshold, 0.5);  // the current value
    controller->setParamFromUi(kParamDeClickThreshold, kNaN);
    controller->setParamFromUi(kParamDeClickThreshold, kInf);
    controller->setParamFromUi(static_cast<ParamId>(kParamCount), 0.25);
    EXPECT_TRUE(handler->calls.empty());

    controller->setParamFromUi(kParamDeClickThreshold, 0.25);
    EXPECT_EQ(controller->getParamNormalized(kParamDeClickThreshold), 0.25);
    // The host needs the begin and end around the value to treat it as one gesture, for example
    // when it records automation, so the order is compared as well.
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"begin 10", "perform 10 0.250000", "end 10"}));
    controller->setComponentHandler(nullptr);
}

TEST_F(ControllerFixture, HasNoViewButTheEditor)
{
    EXPECT_EQ(controller->createView("editor"), nullptr); // the editor is not linked here
    EXPECT_EQ(controller->createView(nullptr), nullptr);
    EXPECT_EQ(controller->createView("Editor"), nullptr);
    EXPECT_EQ(controller->createView("editor2"), nullptr);
}

TEST(Controller, RefusesNullProcessorStates)
{
    IPtr<Controller> controller = owned(new Controller());
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
    // Two bytes cannot hold the version. Here that is an error, while Controller::setState accepts
    // the same short stream and changes nothing.
    ReadStream twoBytes(Bytes{4, 0});
    EXPECT_EQ(controller->setComponentState(&twoBytes), kResultFalse);
    controller->terminate();
}

} // namespace
} // namespace ktr
