// End to end: the built bundle loaded by path as a host loads it, never
// linked. Runs natively against the Linux bundle and under Wine against the
// Windows bundle.

#include "tools/host/module_loader.h"
#include "tools/host/offline_render.h"
#include "tools/host/plugin_instance.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace ktr::host {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Checks what a host can see of the bundle: the factory's class list, the parameters, rendered
// audio and saved states. The fixture loads the module and makes one instance for each test, and
// tests that need an untouched processor create further instances from the same factory. Audio
// tests build a repeatable input with testSignal, run it through render and look only at the
// samples that come back. Every instance has to be gone before the module is released.
const char* const kBundle = KTR_TEST_BUNDLE;

struct HostFixture : ::testing::Test {
    std::unique_ptr<LoadedModule> module;
    std::unique_ptr<PluginInstance> plugin;

    void SetUp() override
    {
        std::string error;
        module = LoadedModule::load(kBundle, error);
        // A fatal failure here makes googletest skip the test body but still run TearDown, which
        // copes because resetting an empty pointer does nothing.
        ASSERT_TRUE(module) << error;
        plugin = PluginInstance::create(module->factory(), error);
        ASSERT_TRUE(plugin) << error;
    }
    void TearDown() override
    {
        // The instance's code and vtables live in the loaded module, so it has to be released
        // while the module is still mapped.
        plugin.reset();
        module.reset();
    }
};

// Each channel gets a sine at its own multiple of 0.01 radians per sample, so swapped or
// duplicated channels would show in a comparison. A 0.3 step on every 97th sample adds clicks. The
// peak stays within 0.5 + 0.3 = 0.8, and the waveform does not depend on the rate, which is only
// recorded in the file.
AudioFile testSignal(int channels, double rate, std::size_t frames)
{
    AudioFile f;
    f.sampleRate = rate;
    f.channels.assign(static_cast<size_t>(channels), std::vector<float>(frames));
    for (int c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            f.channels[c][i] = static_cast<float>(0.5 * std::sin(0.01 * (c + 1) * static_cast<double>(i)) +
                                                  (i % 97 == 0 ? 0.3 : 0.0));
    return f;
}

TEST_F(HostFixture, FactoryListsTheProcessorAndTheController)
{
    IPluginFactory* factory = module->factory();
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "VQ");
    ASSERT_EQ(factory->countClasses(), 2);
    FUnknownPtr<IPluginFactory2> factory2(factory);
    ASSERT_TRUE(factory2);
    PClassInfo2 processor, controller;
    ASSERT_EQ(factory2->getClassInfo2(0, &processor), kResultOk);
    ASSERT_EQ(factory2->getClassInfo2(1, &controller), kResultOk);
    EXPECT_STREQ(processor.name, "TessaloomVQ");
    EXPECT_STREQ(processor.subCategories, "Fx|Restoration");
    EXPECT_STREQ(processor.sdkVersion, "VST 3.8.1");
    EXPECT_STREQ(controller.name, "TessaloomVQController");
    TUID named;
    ASSERT_EQ(plugin->component()->getControllerClassId(named), kResultOk);
    // Both ids come from the same module, so their raw bytes can be compared directly; the host
    // relies on this match to pair the processor with its controller.
    EXPECT_EQ(std::memcmp(named, controller.cid, sizeof(TUID)), 0);

    // The id strings a host reads are the four words on every system.
    char text[33];
    // The raw byte order of a TUID differs between Windows and other platforms, so the fixed ids
    // are compared as the 32 hex digits that FUID prints.
    FUID::fromTUID(processor.cid).toString(text);
    EXPECT_STREQ(text, "A03E0443661A25CF8F9A419FC71ACAEC");
    FUID::fromTUID(controller.cid).toString(text);
    EXPECT_STREQ(text, "8DA2014798A1894A499D6E365DBB7010");
}

TEST_F(HostFixture, BypassReturnsTheInputDelayedByTheReportedLatency)
{
    for (int channels : {1, 2, 8}) {
        for (bool wide : {false, true}) {
            std::string error;
            auto fresh = PluginInstance::create(module->factory(), error);
            ASSERT_TRUE(fresh) << error;
            const AudioFile in = testSignal(channels, 48000.0, 20000);
            RenderOptions options;
            // 20000 frames are not a multiple of 333 (60 × 333 = 19980), so the signal does not
            // end on a block boundary.
            options.blockSize = 333;
            options.symbolicSampleSize = wide ? kSample64 : kSample32;
            options.parameters = {{6, 1.0}};  // Bypass
            RenderResult result;
            ASSERT_TRUE(render(*fresh, in, options, result, error)) << error;
            ASSERT_EQ(result.output.channels.size(), in.channels.size());
            // Sample i is compared with sample i, with no shift and no tolerance, so render has to
            // hand back output already aligned for latency and of the input's length. The 64-bit
            // pass can be exact too, because float to double and back loses nothing.
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ(result.output.channels[c], in.channels[c]) << channels << " channels, channel " << c;
        }
    }
}

// The bundle as the offline host drives it, with a hostile file: NaN,
// infinities and denormals amid noise at the rate and block extremes.
TEST_F(HostFixture, HostileSamplesComeOutFiniteAtTheExtremeRatesAndBlocks)
{
    struct Case {
        double rate;
        int channels;
        Steinberg::int32 block;
        Steinberg::int32 sampleSize;
    };
    // Block sizes run from a single sample to 16384, with 4097 just past a power of two. With
    // 16384 the hostile stretch, samples 10000 to 19999, crosses the first block boundary.
    const Case cases[] = {{8000, 1, 1, kSample32}, {384000, 8, 16384, kSample32}, {96000, 3, 4097, kSample64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, blocks of " << c.block);
        std::string error;
        auto fresh = PluginInstance::create(module->factory(), error);
        ASSERT_TRUE(fresh) << error;
        AudioFile in = testSignal(c.channels, c.rate, 40000);
        // 1e-45f rounds to the smallest float denormal. The index runs modulo 6, so any six
        // consecutive hostile samples contain all the values.
        const float hostile[] = {NAN, INFINITY, -INFINITY, 1e-45f, 1.0f, -1.0f};
        for (auto& channel : in.channels)
            for (std::size_t i = 10000; i < 20000; ++i)
                channel[i] = hostile[i % std::size(hostile)];
        RenderOptions options;
        options.blockSize = c.block;
        options.symbolicSampleSize = c.sampleSize;
        options.parameters = {{16, 1.0}};  // Noise Reduction on, with every other stage
        RenderResult result;
        ASSERT_TRUE(render(*fresh, in, options, result, error)) << error;
        for (const auto& channel : result.output.channels) {
            // Finite output alone would also pass if the processor went silent for good after a
            // NaN, so the energy of the last 4000 samples must be above zero. For 40000 output
            // samples that is 36000 onwards, long after the hostile stretch ends.
            double tail = 0.0;
            for (std::size_t i = 0; i < channel.size(); ++i) {
                ASSERT_TRUE(std::isfinite(channel[i])) << "sample " << i;
                if (i + 4000 >= channel.size())
                    tail += static_cast<double>(channel[i]) * channel[i];
            }
            EXPECT_GT(tail, 0.0) << "stuck after the hostile samples";
        }
    }
}

TEST_F(HostFixture, ShowsTheTwentyNineParameters)
{
    ASSERT_NE(plugin->controller(), nullptr);
    const auto params = plugin->parameters();
    ASSERT_EQ(params.size(), 29u);
    // Ids must equal positions; the table below relies on this when it indexes params by id.
    for (size_t i = 0; i < params.size(); ++i)
        EXPECT_EQ(params[i].id, i);
    // A step count of n means n + 1 values, so Noise Level's 2 gives three choices, and 0 means
    // continuous. Flags are ParameterInfo bits added together: Bypass's 65537 is kIsBypass (65536)
    // plus kCanAutomate (1).
    struct Expected {
        ParamID id;
        const char* title;
        const char* units;
        int32 steps;
        int32 flags;
        const char* defaultText;
    } expected[] = {
        {0, "DeCrackle Threshold", "", 100, 1, "5.0"},
        {1, "Click Type", "", 7, 18, "E"},
        {2, "DeCrackle Click Size", "ms", 29, 1, "2.0"},
        {3, "Noise Level", "", 2, 9, "Medium"},
        {4, "Include DeRumble", "", 1, 1, "On"},
        {6, "Bypass", "", 1, 65537, "Off"},
        {8, "Affect Above", "Hz", 0, 1, "20"},
        {11, "DeClick Freq. Shift", "", 200, 1, "0.0"},
        {13, "DeClick Filter Type", "", 1, 9, "Multi-band"},
        {17, "Noise Reduction Content", "dB", 200, 1, "0.0"},
        {23, "Noise Reduction Treble Recovery", "%", 200, 1, "0"},
        {24, "Noise Reduction Recovery Above", "Hz", 0, 1, "1.00 k"},
        {28, "Noise Reduction Low-pass", "kHz", 181, 1, "Off"},
    };
    for (const Expected& e : expected) {
        const ParameterInfo& p = params[e.id];
        EXPECT_EQ(toUtf8(p.title), e.title);
        EXPECT_EQ(toUtf8(p.units), e.units) << e.title;
        EXPECT_EQ(p.stepCount, e.steps) << e.title;
        EXPECT_EQ(p.flags, e.flags) << e.title;
        // The default goes through the plug-in's own value-to-text conversion, so this checks the
        // default and its formatting together.
        EXPECT_EQ(plugin->valueText(e.id, p.defaultNormalizedValue), e.defaultText) << e.title;
    }
}

TEST_F(HostFixture, StatesComeBackByteIdentical)
{
    Bytes processorState, controllerState;
    ASSERT_TRUE(plugin->getProcessorState(processorState));
    // 4 header bytes plus 29 parameters of 8 bytes each: 4 + 29 × 8 = 236. A new parameter changes
    // this size.
    ASSERT_EQ(processorState.size(), 236u);
    // Together with the next check this pins the header to the 32-bit value 4 stored low byte
    // first.
    EXPECT_EQ(processorState[0], 4);
    EXPECT_EQ(processorState[1] | processorState[2] | processorState[3], 0);
    ASSERT_TRUE(plugin->getControllerState(controllerState));
    EXPECT_EQ(controllerState.size(), 17u);

    // Change values the way a host does (automation through process), then
    // carry both states into a fresh instance.
    AudioFile in = testSignal(2, 44100.0, 512);
    RenderOptions options;
    options.parameters = {{6, 1.0}, {10, 0.73}, {24, 0.61}, {28, 0.25}};
    RenderResult result;
    std::string error;
    ASSERT_TRUE(render(*plugin, in, options, result, error)) << error;
    // The processor state is read again to pick up the rendered changes, while controllerState
    // stays as it was before the render.
    ASSERT_TRUE(plugin->getProcessorState(processorState));
    double bypass = 0.0;
    // Parameter 6 starts at byte 4 + 6 × 8 = 52. That is not a multiple of 8, so the double is
    // copied out rather than read through a cast pointer.
    std::memcpy(&bypass, processorState.data() + 4 + 6 * 8, 8);
    EXPECT_EQ(bypass, 1.0);

    auto other = PluginInstance::create(module->factory(), error);
    ASSERT_TRUE(other) << error;
    ASSERT_TRUE(other->setProcessorState(processorState));
    ASSERT_TRUE(other->setControllerState(controllerState));
    Bytes again;
    ASSERT_TRUE(other->getProcessorState(again));
    EXPECT_EQ(again, processorState);
    ASSERT_TRUE(other->getControllerState(again));
    EXPECT_EQ(again, controllerState);
    // The controller state was saved before 0.73 was set, so the value can only have reached this
    // controller by way of the processor state. The comparison is exact: the stored double must
    // not be rounded.
    EXPECT_EQ(other->controller()->getParamNormalized(10), 0.73);
}

} // namespace
} // namespace ktr::host
