/*
 * Drives a processor through its VST 3 calls and compares buses, audio, parameters and engine
 * resets with exact expectations. Every test starts from a newly made, initialized processor that
 * the fixture ends and releases afterwards. Audio and automation go through the fixture's run,
 * which wraps one block in host structures and calls process without any set-up or activation
 * before it. State stays in the processor between calls, so the order of blocks and reads within a
 * test matters.
 */
#include "plugin/parameters/parameter_table.h"
#include "plugin/processor.h"
#include "tools/host/parameter_changes.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

struct ProcessorFixture : ::testing::Test {
    // Holds the reference that construction gives; TearDown hands it back with release, so a test
    // must not delete the object.
    Processor* processor = new Processor();

    void SetUp() override { ASSERT_EQ(processor->initialize(nullptr), kResultOk); }
    // GoogleTest calls this even when SetUp failed and the test body was skipped.
    void TearDown() override
    {
        processor->terminate();
        processor->release();
    }

    // One block of numSamples samples with a given number of input and output
    // channels; returns the outputs.
    template <typename T>
    std::vector<std::vector<T>> run(const std::vector<std::vector<T>>& input, int outChannels,
                                    IParameterChanges* changes = nullptr,
                                    const ProcessContext* context = nullptr, bool inPlace = false)
    {
        // The first channel sets the block length, so the other channels must be at least as long.
        // No channels at all means 0 samples.
        const int32 n = input.empty() ? 0 : static_cast<int32>(input[0].size());
        std::vector<std::vector<T>> in = input;
        // Outputs start at 7, so a channel the processor leaves untouched cannot pass for silence
        // or for the input.
        std::vector<std::vector<T>> out(static_cast<size_t>(outChannels), std::vector<T>(static_cast<size_t>(n), T(7)));
        std::vector<T*> inPtr, outPtr;
        for (auto& c : in)
            inPtr.push_back(c.data());
        for (auto& c : out)
            outPtr.push_back(c.data());
        // Input and output then share one buffer for each channel that both sides have, as when a
        // host processes in place.
        if (inPlace)
            for (size_t c = 0; c < in.size() && c < out.size(); ++c) {
                out[c] = in[c];
                inPtr[c] = outPtr[c] = out[c].data();
            }
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = static_cast<int32>(in.size());
        outBus.numChannels = outChannels;
        // All flags start set, so the check after the call shows that process cleared them itself.
        // An empty block is exempt from that check.
        outBus.silenceFlags = ~uint64{0};
        // The buffer pointers share a union, so just the one that matches the sample type is set.
        if constexpr (sizeof(T) == 8) {
            inBus.channelBuffers64 = reinterpret_cast<Sample64**>(inPtr.data());
            outBus.channelBuffers64 = reinterpret_cast<Sample64**>(outPtr.data());
        } else {
            inBus.channelBuffers32 = inPtr.data();
            outBus.channelBuffers32 = outPtr.data();
        }
        ProcessData data{};
        data.symbolicSampleSize = sizeof(T) == 8 ? kSample64 : kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        data.processContext = const_cast<ProcessContext*>(context);
        // An ASSERT would not compile here, because it returns without a value; after a failure
        // the run goes on.
        EXPECT_EQ(processor->process(data), kResultOk);
        if (n > 0) {
            EXPECT_EQ(outBus.silenceFlags, 0u);
        }
        return out;
    }
};

TEST_F(ProcessorFixture, HasOneStereoBusEachWay)
{
    BusInfo info{};
    ASSERT_EQ(processor->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));
    // Only the first letter of the bus name is pinned.
    EXPECT_EQ(info.name[0], 'S');
    ASSERT_EQ(processor->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
    EXPECT_EQ(processor->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(processor->getBusCount(kAudio, kOutput), 1);
    // Compared as a whole, so asking the host for anything more than the transport state fails
    // too.
    EXPECT_EQ(processor->getProcessContextRequirements(), IProcessContextRequirements::kNeedTransportState);
}

// An arrangement has one bit per speaker: 0xFF stands for eight and passes, 0x1FF for nine and is
// refused. A refused request must leave the earlier one in force.
TEST_F(ProcessorFixture, AcceptsOneToEightEqualSpeakersOnly)
{
    struct Case {
        std::vector<SpeakerArrangement> ins, outs;
        bool accepted;
        int channels;
    } cases[] = {
        {{SpeakerArr::kMono}, {SpeakerArr::kMono}, true, 1},
        {{SpeakerArr::kStereo}, {SpeakerArr::kStereo}, true, 2},
        {{0xFF}, {0xFF}, true, 8},
        {{SpeakerArr::k51}, {SpeakerArr::k51}, true, 6},
        {{SpeakerArr::kStereo}, {SpeakerArr::kMono}, false, 0},
        {{SpeakerArr::kStereo, SpeakerArr::kStereo}, {SpeakerArr::kStereo}, false, 0},
        {{0x1FF}, {0x1FF}, false, 0},
        {{0}, {0}, false, 0},
        {{}, {SpeakerArr::kStereo}, false, 0},
    };
    for (auto& c : cases) {
        // Read anew for each case, as the cases build on each other: after the six speakers of k51
        // are accepted, every refusal that follows must leave the count at 6.
        const int before = processor->acceptedChannelCount();
        tresult r = processor->setBusArrangements(c.ins.data(), static_cast<int32>(c.ins.size()), c.outs.data(),
                                                  static_cast<int32>(c.outs.size()));
        EXPECT_EQ(r == kResultOk, c.accepted);
        EXPECT_EQ(processor->acceptedChannelCount(), c.accepted ? c.channels : before);
        if (c.accepted) {
            SpeakerArrangement arr = 0;
            processor->getBusArrangement(kOutput, 0, arr);
            EXPECT_EQ(arr, c.outs[0]);
        }
    }
}

// The two supported sizes have the values 0 and 1, so 2 and -1 are the nearest values outside.
TEST_F(ProcessorFixture, ProcessesThirtyTwoAndSixtyFourBitSamples)
{
    EXPECT_EQ(processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(processor->canProcessSampleSize(2), kResultFalse);
    EXPECT_EQ(processor->canProcessSampleSize(-1), kResultFalse);
}

TEST_F(ProcessorFixture, InitializeAfterTerminateStartsStereoAgain)
{
    SpeakerArrangement mono = SpeakerArr::kMono;
    // Leaves a layout other than the default behind, which the second initialize must not take
    // over.
    ASSERT_EQ(processor->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    processor->terminate();
    ASSERT_EQ(processor->initialize(nullptr), kResultOk);
    EXPECT_EQ(processor->acceptedChannelCount(), 2);
    SpeakerArrangement arr = 0;
    processor->getBusArrangement(kInput, 0, arr);
    EXPECT_EQ(arr, SpeakerArr::kStereo);
    // Still one bus: the second initialize must not add its bus to one left from the first.
    EXPECT_EQ(processor->getBusCount(kAudio, kInput), 1);
}

TEST_F(ProcessorFixture, PassesThirtyTwoBitAudioThroughBitExactAndZeroesExtraOutputs)
{
    // Includes a tiny value and values beyond full scale, so flushing, scaling or clipping would
    // show. The same block must return them, without delay.
    std::vector<std::vector<float>> in = {{0.25f, -1.0f, 1e-30f, 0.7f}, {3.0f, -0.0f, 0.5f, -0.125f}};
    // Two inputs meet three outputs; the third must be overwritten with zeros rather than keep the
    // 7 from run.
    auto out = run(in, 3);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);
    EXPECT_EQ(out[2], std::vector<float>(4, 0.0f));
    auto inPlace = run(in, 2, nullptr, nullptr, true);
    EXPECT_EQ(inPlace[0], in[0]);
}

TEST_F(ProcessorFixture, SixtyFourBitAudioComesBackRoundedToFloat)
{
    // 1e-300 is too small for a float and becomes 0.0, and -0.999999999999 becomes -1.0, so output
    // that kept double precision would fail.
    std::vector<std::vector<double>> in = {{0.1, -0.999999999999, 1.0 / 3.0}, {1e-300, 0.5, -2.0}};
    auto out = run(in, 4);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(out[c][i], static_cast<double>(static_cast<float>(in[c][i])));
    EXPECT_EQ(out[2], std::vector<double>(3, 0.0));
    EXPECT_EQ(out[3], std::vector<double>(3, 0.0));
}

TEST_F(ProcessorFixture, LastPointOfEachQueueCountsEvenInAnEmptyBlock)
{
    host::ParameterChanges changes;
    changes.add(kParamBypass, 0.2);
    changes.add(kParamBypass, 0.9, 17);   // the last point wins, whatever its offset
    changes.add(kParamDeClickThreshold, 1.0);
    changes.addEmptyQueue(kParamDeClickOn);  // no points: skipped
    changes.add(29, 0.0);                    // beyond the table: ignored
    // Ids with the top bit set would turn into negative indexes if they were taken as signed.
    changes.add(0x80000000u, 0.0);
    changes.add(0xFFFFFFFFu, 0.0);
    run<float>({{}, {}}, 2, &changes);       // a parameter flush: 0 samples
    EXPECT_TRUE(processor->currentSettings().bypass);
    EXPECT_EQ(processor->currentSettings().deClick.threshold, 10.0f);
    // The empty queue must leave this at its default, on; reading a missing point as 0 would
    // switch it off.
    EXPECT_TRUE(processor->currentSettings().deClick.on);
    EXPECT_EQ(processor->normalizedValues()[kParamBypass], 0.9);
    EXPECT_EQ(processor->normalizedValues()[kParamDeClickOn], 1.0);
}

// Finite values are moved to the nearer end of the range. NaN and infinity fall back to the
// default instead, so infinity does not switch bypass on.
TEST_F(ProcessorFixture, AutomationOutsideTheRangeIsStoredAsTheParameterCanHoldIt)
{
    struct Case {
        ParamID id;
        double sent;
        double stored;
    };
    const Case cases[] = {
        {kParamDeClickThreshold, -0.5, 0.0},
        {kParamNoiseReductionNoise, 1.5, 1.0},
        {kParamAffectAbove, std::numeric_limits<double>::quiet_NaN(), kParamSpecs[kParamAffectAbove].defaultNormalized},
        {kParamBypass, std::numeric_limits<double>::infinity(), kParamSpecs[kParamBypass].defaultNormalized},
    };
    host::ParameterChanges changes;
    for (const Case& c : cases)
        changes.add(c.id, c.sent);
    // The changes arrive with a block of 0 samples, so storing them cannot depend on audio being
    // present.
    run<float>({{}, {}}, 2, &changes);
    for (const Case& c : cases)
        EXPECT_EQ(processor->normalizedValues()[c.id], c.stored) << "id " << c.id;
    EXPECT_FALSE(processor->currentSettings().bypass);
}

// A direct call to applyParameter keeps even -3.0 as it is, and only the converted setting is held
// to its range. Values from process are brought into range before they are stored, as the test
// above shows.
TEST_F(ProcessorFixture, StoresNormalizedValuesAsReceived)
{
    processor->applyParameter(kParamClickType, 0.0);
    EXPECT_EQ(processor->normalizedValues()[kParamClickType], 0.0);
    EXPECT_EQ(processor->currentSettings().clickType, 5.0f);
    processor->applyParameter(kParamNoiseLevel, -3.0);
    EXPECT_EQ(processor->normalizedValues()[kParamNoiseLevel], -3.0);
    EXPECT_EQ(processor->currentSettings().noiseLevel, 0);
    const double before = processor->normalizedValues()[0];
    // An id past the table must leave the first value alone.
    processor->applyParameter(29, 0.123);
    EXPECT_EQ(processor->normalizedValues()[0], before);
}

TEST_F(ProcessorFixture, TransportStartsAndJumpsResetTheEngine)
{
    // After the jump to 1000 the expected next position is 1064, and the block without a context
    // does not alter that. Playback later starts at 9000, the position of the stopped block before
    // it, so that reset comes from the start and not from a jump.
    struct Block {
        bool hasContext;
        bool playing;
        TSamples pos;
        int32 samples;
        bool reset;
    };
    // One sequence of blocks, each with whether it must reset the engine.
    const Block blocks[] = {
        {true, true, 0, 64, false},      // first context: nothing to compare with
        {true, true, 64, 64, false},     // continues from the previous end
        {true, true, 64, 64, false},     // repeats the previous start
        {true, true, 1000, 64, true},    // jump
        {false, false, 0, 64, false},    // no context: changes nothing
        {true, true, 1064, 64, false},   // continues from the block before the context-less one
        {true, false, 5000, 64, false},  // stopped blocks never reset
        {true, false, 9000, 64, false},
        {true, true, 9000, 64, true},    // start of playback always resets
        {true, true, 9064, 0, false},    // an empty block returns early: no change
        {true, true, 9064, 64, false},
    };
    EngineTestSeam seam;
    processor->setEngineTestSeam(&seam);
    // Resets are counted as differences from here on, so earlier ones do not matter. Each block
    // may add one at most.
    std::uint64_t resets = seam.resets.load();
    int index = 0;
    for (const Block& b : blocks) {
        ProcessContext context{};
        context.state = b.playing ? ProcessContext::kPlaying : 0;
        context.projectTimeSamples = b.pos;
        std::vector<std::vector<float>> in(2, std::vector<float>(static_cast<size_t>(b.samples), 0.5f));
        run(in, 2, nullptr, b.hasContext ? &context : nullptr);
        const std::uint64_t now = seam.resets.load();
        EXPECT_EQ(now - resets, b.reset ? 1u : 0u) << "block " << index;
        resets = now;
        ++index;
    }
    // The seam is a local variable, while the processor lives on until TearDown, so the pointer is
    // taken back first.
    processor->setEngineTestSeam(nullptr);
}

TEST_F(ProcessorFixture, LatencyBeforeAnySetUpPreparesARealEngine)
{
    // Has to be read before the latency: getLatencySamples prepares the engine as a side effect,
    // and from then on the tail equals the latency.
    EXPECT_EQ(processor->getTailSamples(), 0u);
    EXPECT_FALSE(processor->engineHost().hasChannels());
    const uint32 latency = processor->getLatencySamples();
    // Shows that the call above built an engine with channels, so the number comes from it and is
    // not a placeholder.
    EXPECT_TRUE(processor->engineHost().hasChannels());
    EXPECT_EQ(latency, static_cast<uint32>(processor->engineHost().latencySamples()));
    EXPECT_EQ(processor->getTailSamples(), latency);
}

TEST_F(ProcessorFixture, SetUpWithAnUnsupportedSampleSizeIsRefused)
{
    // 7 is no sample size. The valid set-up that follows shows that a refusal does not keep the
    // processor from being set up and activated.
    ProcessSetup setup{kRealtime, 7, 512, 48000.0};
    EXPECT_EQ(processor->setupProcessing(setup), kResultFalse);
    ProcessSetup ok{kRealtime, kSample64, 512, 48000.0};
    EXPECT_EQ(processor->setupProcessing(ok), kResultOk);
    EXPECT_EQ(processor->setActive(true), kResultOk);
    EXPECT_EQ(processor->setProcessing(true), kResultOk);
    EXPECT_EQ(processor->setActive(false), kResultOk);
}

} // namespace
} // namespace ktr
