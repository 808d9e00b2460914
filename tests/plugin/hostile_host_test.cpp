// Hosts that call in odd orders and send odd audio: process before set-up,
// before initialize and after terminate; rates of 8 kHz to 384 kHz, blocks of
// 1 to 16384 frames and larger than announced, 1 to 8 channels; NaN,
// infinity, denormal, silent and full-scale input. The output stays finite
// and, once plain input returns, is not stuck.

#include "plugin/parameters/parameter_table.h"
#include "plugin/processor.h"
#include "tools/host/offline_render.h"
#include "tools/host/parameter_changes.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Runs n frames of every channel of `audio` from `from` in place; false when
// an output sample is not finite.
bool processBlock(Processor& p, std::vector<std::vector<float>>& audio, std::size_t from, int32 n,
                  IParameterChanges* changes = nullptr)
{
    std::vector<float*> ptr;
    for (auto& channel : audio)
        ptr.push_back(channel.data() + from);
    AudioBusBuffers bus{};
    bus.numChannels = static_cast<int32>(audio.size());
    bus.channelBuffers32 = ptr.data();
    ProcessContext context{};
    context.state = ProcessContext::kPlaying;
    context.projectTimeSamples = static_cast<TSamples>(from);
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = data.numOutputs = 1;
    data.inputs = data.outputs = &bus;
    data.processContext = &context;
    data.inputParameterChanges = changes;
    EXPECT_EQ(p.process(data), kResultOk);
    for (auto& channel : audio)
        for (int32 i = 0; i < n; ++i)
            if (!std::isfinite(channel[from + i]))
                return false;
    return true;
}

std::vector<std::vector<float>> noise(int channels, std::size_t frames, float level = 0.1f)
{
    std::vector<std::vector<float>> audio(static_cast<std::size_t>(channels), std::vector<float>(frames));
    std::uint32_t state = 12345;
    for (auto& channel : audio)
        for (float& x : channel) {
            state = state * 1664525u + 1013904223u;
            x = level * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        }
    return audio;
}

TEST(HostileHost, ProcessBeforeInitializeBeforeSetUpAndAfterTerminateGivesFiniteAudio)
{
    IPtr<Processor> p = owned(new Processor());
    auto audio = noise(2, 512);
    EXPECT_TRUE(processBlock(*p, audio, 0, 512));  // not even initialized
    ASSERT_EQ(p->initialize(nullptr), kResultOk);
    EXPECT_TRUE(processBlock(*p, audio, 0, 512));  // no set-up, not active
    ASSERT_EQ(p->setActive(true), kResultOk);
    EXPECT_TRUE(processBlock(*p, audio, 0, 512));  // active without set-up
    ASSERT_EQ(p->setActive(false), kResultOk);
    ASSERT_EQ(p->terminate(), kResultOk);
    EXPECT_TRUE(processBlock(*p, audio, 0, 512));  // after terminate
}

// Set-ups no host should send: a rate the engine cannot be sized for fails
// the set-up and the audio passes through unchanged; a missing rate or block
// size falls back to the defaults and processes.
TEST(HostileHost, NonsenseSetUpsAreRefusedOrFallBack)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double rate;
        int32 maxBlock;
        bool accepted;
    } cases[] = {{0.0, 512, true},    {-48000.0, 512, true}, {std::nan(""), 512, true}, {44100.0, 0, true},
                 {44100.0, -7, true}, {1.0, 512, false},     {inf, 512, false},         {1e9, 512, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.maxBlock);
        IPtr<Processor> p = owned(new Processor());
        ASSERT_EQ(p->initialize(nullptr), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, c.maxBlock, c.rate};
        EXPECT_EQ(p->setupProcessing(setup), c.accepted ? kResultOk : kResultFalse);
        EXPECT_EQ(p->setActive(true), c.accepted ? kResultOk : kResultFalse);
        p->setProcessing(true);
        if (!c.accepted) {
            EXPECT_EQ(p->getLatencySamples(), 0u);
        }
        const auto input = noise(2, 2048);
        auto audio = input;
        for (std::size_t from = 0; from < 2048; from += 256)
            EXPECT_TRUE(processBlock(*p, audio, from, 256));
        if (!c.accepted) {
            EXPECT_EQ(audio, input);
        }
        p->setActive(false);
        p->terminate();
    }
}

struct HostCase {
    double rate;
    int32 announced;  // maxSamplesPerBlock
    int32 block;      // what the host then sends
    int channels;
};

// Hostile samples in the middle of plain noise, then silence and full scale,
// then noise again: finite throughout, and the last stretch not silent.
TEST(HostileHost, HostileSamplesAtEveryRateBlockAndChannelCountGiveFiniteAudioThatRecovers)
{
    const HostCase cases[] = {
        {8000, 1, 1, 1},    {8000, 16384, 16384, 8}, {384000, 16384, 16384, 2},
        {48000, 256, 7, 3}, {44100, 64, 1000, 2},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, announced " << c.announced << ", blocks of " << c.block
                                        << ", " << c.channels << " channels");
        IPtr<Processor> p = owned(new Processor());
        ASSERT_EQ(p->initialize(nullptr), kResultOk);
        SpeakerArrangement arrangement = host::arrangementFor(c.channels);
        ASSERT_EQ(p->setBusArrangements(&arrangement, 1, &arrangement, 1), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, c.announced, c.rate};
        ASSERT_EQ(p->setupProcessing(setup), kResultOk);
        ASSERT_EQ(p->setActive(true), kResultOk);
        ASSERT_EQ(p->setProcessing(true), kResultOk);

        const std::size_t latency = p->getLatencySamples();
        const std::size_t stretch = 4096;
        const std::size_t frames = 4 * stretch + 2 * latency + 2 * static_cast<std::size_t>(c.block);
        auto audio = noise(c.channels, frames);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const float hostile[] = {nan, inf, -inf, std::numeric_limits<float>::denorm_min(), -1e-40f};
        for (auto& channel : audio)
            for (std::size_t i = 0; i < stretch; ++i) {
                channel[stretch + i] = hostile[i % std::size(hostile)];
                channel[2 * stretch + i] = 0.0f;                          // silence
                channel[3 * stretch + i] = (i / 50) % 2 ? 1.0f : -1.0f;  // full scale
            }

        host::ParameterChanges everyStage;
        everyStage.add(kParamNoiseReductionOn, 1.0);
        bool finite = true;
        for (std::size_t from = 0; from < frames && finite; from += static_cast<std::size_t>(c.block)) {
            const auto n = static_cast<int32>(std::min<std::size_t>(static_cast<std::size_t>(c.block), frames - from));
            finite = processBlock(*p, audio, from, n, from == 0 ? &everyStage : nullptr);
        }
        EXPECT_TRUE(finite);
        double tail = 0.0;
        for (auto& channel : audio)
            for (std::size_t i = frames - stretch / 2; i < frames; ++i)
                tail += static_cast<double>(channel[i]) * channel[i];
        EXPECT_GT(tail, 0.0) << "the output is stuck after the hostile samples";
        p->setProcessing(false);
        p->setActive(false);
        p->terminate();
    }
}

} // namespace
} // namespace ktr
