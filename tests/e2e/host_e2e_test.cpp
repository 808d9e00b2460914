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

const char* const kBundle = KTR_TEST_BUNDLE;

struct HostFixture : ::testing::Test {
    std::unique_ptr<LoadedModule> module;
    std::unique_ptr<PluginInstance> plugin;

    void SetUp() override
    {
        std::string error;
        module = LoadedModule::load(kBundle, error);
        ASSERT_TRUE(module) << error;
        plugin = PluginInstance::create(module->factory(), error);
        ASSERT_TRUE(plugin) << error;
    }
    void TearDown() override
    {
        plugin.reset();
        module.reset();
    }
};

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
    EXPECT_EQ(std::memcmp(named, controller.cid, sizeof(TUID)), 0);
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
            options.blockSize = 333;
            options.symbolicSampleSize = wide ? kSample64 : kSample32;
            options.parameters = {{6, 1.0}};  // Bypass
            RenderResult result;
            ASSERT_TRUE(render(*fresh, in, options, result, error)) << error;
            ASSERT_EQ(result.output.channels.size(), in.channels.size());
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ(result.output.channels[c], in.channels[c]) << channels << " channels, channel " << c;
        }
    }
}

} // namespace
} // namespace ktr::host
