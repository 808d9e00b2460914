// The engine as the processor drives it: set-up moments, latency, the delayed
// audio on 32- and 64-bit buses, transport jumps and state restores while
// audio runs.

#include "plugin/processor.h"
#include "plugin/parameters/parameter_table.h"
#include "tests/engine/engine_render.h"
#include "tools/host/parameter_changes.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using test::Channels;
using test::delayMismatch;
using test::testSignal;

// Gives each test a new Processor, driven through the calls a VST 3 host makes: start() sets it
// up, block() feeds it audio. The object is reference counted, so TearDown drops it with release()
// and not with delete.
struct ProcessorEngine : ::testing::Test {
    Processor* processor = new Processor();

    // If this assertion fails, GoogleTest skips the test body but still runs TearDown.
    void SetUp() override { ASSERT_EQ(processor->initialize(nullptr), kResultOk); }
    void TearDown() override
    {
        processor->terminate();
        processor->release();
    }

    // Bypass on, so the output is the input delayed by the latency.
    void start(double rate, int32 maxBlock, int32 sampleSize)
    {
        // Bypass goes in before the set-up, so it already holds for the first sample. The calls
        // after it follow the host's order: set up, activate, start processing.
        processor->applyParameter(kParamBypass, 1.0);
        ProcessSetup setup{kRealtime, sampleSize, maxBlock, rate};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(processor->setActive(true), kResultOk);
        ASSERT_EQ(processor->setProcessing(true), kResultOk);
    }

    // Runs input[from, from + n) of every channel as one playing block at
    // project position pos into output.
    template <typename T>
    void block(const std::vector<std::vector<T>>& input, std::vector<std::vector<T>>& output,
               std::int64_t from, int32 n, TSamples pos, IParameterChanges* changes = nullptr)
    {
        // A bus takes an array of channel pointers. Each is moved on by `from`, so blocks read and
        // write in place within the long arrays and the output lines up with the input.
        std::vector<T*> in, out;
        for (std::size_t c = 0; c < input.size(); ++c) {
            // The bus structure has no const pointers, so the input's const must be cast away.
            in.push_back(const_cast<T*>(input[c].data()) + from);
            out.push_back(output[c].data() + from);
        }
        AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = static_cast<int32>(input.size());
        // Has to be if constexpr: with T = double the 32-bit assignments below would not compile.
        if constexpr (sizeof(T) == 8) {
            inBus.channelBuffers64 = reinterpret_cast<Sample64**>(in.data());
            outBus.channelBuffers64 = reinterpret_cast<Sample64**>(out.data());
        } else {
            inBus.channelBuffers32 = in.data();
            outBus.channelBuffers32 = out.data();
        }
        // The position is given apart from `from`, so a test can make the project time leap while
        // the samples in the arrays go on without a gap. Playback counts as continuous when pos
        // grows by n from block to block.
        ProcessContext context{};
        context.state = ProcessContext::kPlaying;
        context.projectTimeSamples = pos;
        ProcessData data{};
        data.symbolicSampleSize = sizeof(T) == 8 ? kSample64 : kSample32;
        data.numSamples = n;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.processContext = &context;
        data.inputParameterChanges = changes;
        // A failure here returns from block() only; the calling test goes on with its next
        // statement.
        ASSERT_EQ(processor->process(data), kResultOk);
    }
};

// The order of the calls is the point: the tail reads 0 at first, and after the latency has been
// asked for it equals that latency. The ring's share is a quarter of a second, 44100 / 4 = 11025;
// the channel's processing delay comes on top.
TEST_F(ProcessorEngine, LatencyAskedBeforeAnySetUpComesFromARealEngine)
{
    EXPECT_EQ(processor->getTailSamples(), 0u);
    const uint32 latency = processor->getLatencySamples();
    const EngineHost& engine = processor->engineHost();
    EXPECT_EQ(engine.ringLatency, 11025);  // 44100 Hz, 2 channels, block 4096
    EXPECT_EQ(latency, static_cast<uint32>(engine.ringLatency + engine.channels[0].processingDelay()));
    EXPECT_EQ(engine.sampleRate, 44100.0);
    EXPECT_EQ(engine.blockSize, 4096);
    EXPECT_EQ(engine.threadCount(), 4);
    EXPECT_EQ(processor->getTailSamples(), latency);
}

TEST_F(ProcessorEngine, ThirtyTwoBitAudioComesBackDelayedAndAJumpRestartsIt)
{
    start(48000, 512, kSample32);
    const std::int64_t latency = processor->getLatencySamples();
    // A quarter of a second at 48000 Hz is 12000 samples.
    ASSERT_EQ(latency, 12000 + processor->engineHost().channelDelay());
    // Three latencies leave 2 * latency - 3000 samples after the jump: one latency of silence,
    // then latency - 3000 samples of delayed input to compare.
    const Channels input = testSignal(2, 3 * latency);
    // Filled with 7 so that a sample process() never wrote can't pass for silence.
    Channels output(2, std::vector<float>(input[0].size(), 7.0f));

    // Continuous playback up to the jump, then playback from elsewhere.
    const std::int64_t jump = latency + 3000;
    // The last block is cut short so that the jump falls on the start of a block.
    for (std::int64_t at = 0; at < jump; at += 500)
        block(input, output, at, static_cast<int32>(std::min<std::int64_t>(500, jump - at)), at);
    const std::int64_t length = static_cast<std::int64_t>(input[0].size());
    // The arrays carry on at `jump`; only the project position leaps, by 1000000.
    for (std::int64_t at = jump; at < length; at += 500)
        block(input, output, at, static_cast<int32>(std::min<std::int64_t>(500, length - at)),
              1000000 + at);

    // Each side of the jump is checked as a render of its own, with the delay counted from its own
    // start. Input still on its way at the jump must therefore not come out after it.
    Channels before(2), after(2), inBefore(2), inAfter(2);
    for (std::size_t c = 0; c < 2; ++c) {
        inBefore[c].assign(input[c].begin(), input[c].begin() + jump);
        before[c].assign(output[c].begin(), output[c].begin() + jump);
        inAfter[c].assign(input[c].begin() + jump, input[c].end());
        after[c].assign(output[c].begin() + jump, output[c].end());
    }
    EXPECT_EQ(delayMismatch(inBefore, before, latency), "");
    EXPECT_EQ(delayMismatch(inAfter, after, latency), "");  // silence again, then the new input
}

// Blocks of the announced size, and blocks longer than announced or than the
// conversion buffers (which go through in slices), come back alike.
TEST_F(ProcessorEngine, SixtyFourBitAudioComesBackDelayedAtFloatPrecision)
{
    const struct {
        int32 announced;
        int32 block;
    } cases[] = {{1024, 1024}, {512, 10000}, {0, 4097}, {8192, 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "announced " << c.announced << ", blocks of " << c.block);
        start(44100, c.announced, kSample64);
        const std::int64_t latency = processor->getLatencySamples();
        const std::int64_t length = latency + 3 * c.block;
        std::vector<std::vector<double>> input(2, std::vector<double>(static_cast<std::size_t>(length)));
        // Each channel has its own frequency, so swapped channels would fail, and the division by
        // 3 gives values that a float mostly can't hold exactly.
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::int64_t k = 0; k < length; ++k)
                input[ch][static_cast<std::size_t>(k)] = std::sin(0.001 * static_cast<double>(k * (ch + 1))) / 3.0;
        std::vector<std::vector<double>> output(2, std::vector<double>(static_cast<std::size_t>(length), 7.0));
        for (std::int64_t at = 0; at < length; at += c.block)
            block(input, output, at, static_cast<int32>(std::min<std::int64_t>(c.block, length - at)), at);
        for (std::size_t ch = 0; ch < 2; ++ch)
            for (std::int64_t k = 0; k < length; ++k) {
                // The expected value is rounded to float and widened again: 64-bit audio passes
                // through 32-bit samples, and the comparison is exact.
                const double expected =
                    k < latency ? 0.0 : static_cast<float>(input[ch][static_cast<std::size_t>(k - latency)]);
                ASSERT_EQ(output[ch][static_cast<std::size_t>(k)], expected) << ch << " " << k;
            }
    }
}

// Restores state from a second thread while blocks run and the position jumps. It checks that
// process() keeps succeeding and that the jumps reset the engine, not what the output sounds like.
TEST_F(ProcessorEngine, StateRestoredWhileAudioRunsAndJumps)
{
    start(44100, 256, kSample32);
    EngineTestSeam seam;
    processor->setEngineTestSeam(&seam);
    std::atomic<bool> audioDone{false};
    std::thread host([&] {
        while (!audioDone.load()) {
            // The state as setState reads it here: a 4-byte version, then one 8-byte normalized
            // value per parameter in id order. The seek back to 0 is needed because writing leaves
            // the stream at its end.
            MemoryStream stream;
            const int32 version = 4;
            int32 written = 0;
            stream.write(const_cast<int32*>(&version), 4, &written);
            for (int id = 0; id < kParamCount; ++id) {
                double value = kParamSpecs[id].defaultNormalized;
                stream.write(&value, 8, &written);
            }
            stream.seek(0, IBStream::kIBSeekSet, nullptr);
            processor->setState(&stream);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const Channels input = testSignal(2, 256 * 300);
    Channels output = input;
    // Blocks 49, 99, 149, 199, 249 and 299 leap, which gives the six resets asked for below. Block
    // 49 plays at 777 * 49 = 38073 instead of 12544, and block 50 returns to 12800.
    for (std::int64_t b = 0; b < 300; ++b)
        block(input, output, b * 256, 256, b % 50 == 49 ? 777 * b : 256 * b);
    audioDone.store(true);
    // The thread must be joined before audioDone and the thread object go out of scope; destroying
    // a joinable std::thread ends the program.
    host.join();
    EXPECT_GE(seam.resets.load(), 6u);
    // The seam is a local and the processor lives on until TearDown, so the pointer must be taken
    // back here.
    processor->setEngineTestSeam(nullptr);
}

// With the host's latency compensation (the output read latency samples
// later), an automated Bypass switches exactly at the block where it was
// written, whatever the block size.
TEST_F(ProcessorEngine, AutomatedBypassSwitchesAtTheBlockWhereItWasWritten)
{
    for (int32 size : {32, 100, 512, 4096}) {
        // The round before left Bypass on, so it is switched off again first.
        processor->applyParameter(kParamBypass, 0.0);
        ProcessSetup setup{kRealtime, kSample32, size, 44100};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(processor->setActive(true), kResultOk);
        ASSERT_EQ(processor->setProcessing(true), kResultOk);
        const std::int64_t latency = processor->getLatencySamples();
        // The first block start beyond sample 7000: for size 512, 7000 / 512 = 13, so 14 * 512 =
        // 7168; for 4096 it is 8192.
        const std::int64_t written = (7000 / size + 1) * size;  // the first sample of a block
        const Channels input = testSignal(2, written + latency + 2000);
        Channels output(2, std::vector<float>(input[0].size()));
        const auto length = static_cast<std::int64_t>(input[0].size());
        for (std::int64_t at = 0; at < length; at += size) {
            host::ParameterChanges changes;
            if (at == written)
                changes.add(kParamBypass, 1.0, 0);
            block(input, output, at, static_cast<int32>(std::min<std::int64_t>(size, length - at)), at,
                  at == written ? &changes : nullptr);
        }
        for (std::size_t c = 0; c < 2; ++c) {
            // From the written sample on, the output is the input's exact bits, one latency later.
            for (std::int64_t k = written; k < length - latency; ++k)
                ASSERT_EQ(output[c][k + latency], input[c][k]) << "block " << size << ", input " << k;
            // The four samples before must still differ, which shows that the switch did not come
            // early.
            for (std::int64_t k = written - 4; k < written; ++k)  // DeRumble on: not the input yet
                ASSERT_NE(output[c][k + latency], input[c][k]) << "block " << size << ", input " << k;
        }
        // A VST 3 component has to be inactive when setupProcessing is called, as the next round
        // does.
        processor->setProcessing(false);
        processor->setActive(false);
    }
}

} // namespace
} // namespace ktr
