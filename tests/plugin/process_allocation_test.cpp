// The audio path allocates nothing once set up: this binary replaces the
// global allocation functions and counts every allocation made while the
// processor renders, on the audio thread and on the stage threads, for a table
// of rates, block sizes, sample sizes and automation patterns. The hard case
// is the one that overflowed a growing queue: small blocks at a high rate with
// a real parameter change in every block. Blocks longer than the host
// announced allocate nothing either, on 32- and 64-bit buses.

#include "plugin/parameters/parameter_table.h"
#include "plugin/processor.h"
#include "tests/support/replaced_allocator.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ktr {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// One parameter with one point per block, held in fixed storage as a host
// would, so that the test itself allocates nothing per block.
class OnePointQueue : public IParamValueQueue {
public:
    ParamID id = 0;
    ParamValue value = 0.0;

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        offset = 0;
        v = value;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class OneParameterChanges : public IParameterChanges {
public:
    OnePointQueue queue;

    int32 PLUGIN_API getParameterCount() override { return 1; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override
    {
        return index == 0 ? &queue : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID&, int32&) override { return nullptr; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The last pattern also jumps the transport now and then, which resets the
// engine from the audio thread.
enum class Automation { None, SameValueEveryBlock, NewValueEveryBlock, NewValueAndJumps };

struct Counts {
    long all;
    long audioThread;
};

// Renders on a processor set up for `rate` and `block` (the project's
// position continues from `position`) and counts the allocations meanwhile.
Counts countWhileRendering(Processor* processor, double rate, int32 block, int32 sampleSize,
                           Automation automation, std::int64_t& position)
{
    const auto n = static_cast<std::size_t>(block);
    std::vector<std::vector<float>> in32(2, std::vector<float>(n, 0.25f)), out32 = in32;
    std::vector<std::vector<double>> in64(2, std::vector<double>(n, 0.25)), out64 = in64;
    float* in32p[2] = {in32[0].data(), in32[1].data()};
    float* out32p[2] = {out32[0].data(), out32[1].data()};
    double* in64p[2] = {in64[0].data(), in64[1].data()};
    double* out64p[2] = {out64[0].data(), out64[1].data()};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    if (sampleSize == kSample64) {
        inBus.channelBuffers64 = in64p;
        outBus.channelBuffers64 = out64p;
    } else {
        inBus.channelBuffers32 = in32p;
        outBus.channelBuffers32 = out32p;
    }
    OneParameterChanges changes;
    changes.queue.id = kParamDeCrackleThreshold;
    ProcessContext context{};
    context.state = ProcessContext::kPlaying;
    ProcessData data{};
    data.symbolicSampleSize = sampleSize;
    data.numSamples = block;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.processContext = &context;
    data.inputParameterChanges = automation == Automation::None ? nullptr : &changes;

    // The stages work on real input from the first block, and the queues
    // fill up while the audio thread runs the ring latency ahead.
    const std::int64_t samples = static_cast<std::int64_t>(processor->engineHost().ringLatency) + block +
                                 static_cast<std::int64_t>(rate / 32);
    test::startCountingAllocations();  // this thread plays the audio thread
    for (std::int64_t at = 0; at < samples; at += block) {
        if (automation == Automation::NewValueEveryBlock || automation == Automation::NewValueAndJumps)
            changes.queue.value = (at / block) % 2 == 0 ? 0.3 : 0.7;
        const bool jump = automation == Automation::NewValueAndJumps && (at / block) % 1000 == 999;
        context.projectTimeSamples = position + at + (jump ? 1000000 : 0);
        processor->process(data);
    }
    test::stopCountingAllocations();
    position += samples;
    return {test::countedAllocations(), test::countedOnCountingThread()};
}

TEST(ProcessAllocations, NoneAfterSetUpWhateverTheRateBlockAndAutomation)
{
    // The last three send blocks longer than announced (and than the 64-bit
    // path's buffers).
    const struct {
        double rate;
        int32 announced;
        int32 block;
    } setups[] = {{44100, 64, 64}, {48000, 512, 512},   {96000, 32, 32},    {192000, 8, 8},
                  {48000, 512, 20000}, {44100, 0, 6000}, {96000, 8192, 8193}};
    // Every pattern on every set-up, with both sample sizes among them; at
    // 192 kHz in blocks of 8 a new value in every block is beyond the
    // queues' room.
    const struct {
        int32 sampleSize;
        Automation automation;
    } runs[] = {{kSample32, Automation::None},
                {kSample64, Automation::SameValueEveryBlock},
                {kSample32, Automation::NewValueEveryBlock},
                {kSample64, Automation::NewValueAndJumps}};
    for (const auto& c : setups) {
        Processor* processor = new Processor();
        processor->initialize(nullptr);
        ProcessSetup setup{kRealtime, kSample32, c.announced, c.rate};
        processor->setupProcessing(setup);
        processor->setActive(true);
        processor->setProcessing(true);
        std::int64_t position = 0;
        for (const auto& run : runs) {
            const Counts counts =
                countWhileRendering(processor, c.rate, c.block, run.sampleSize, run.automation, position);
            const std::string what = std::to_string(c.rate) + " Hz, announced " + std::to_string(c.announced) +
                                     ", blocks of " + std::to_string(c.block) + ", sample size " +
                                     std::to_string(run.sampleSize) + ", automation " +
                                     std::to_string(static_cast<int>(run.automation));
            EXPECT_EQ(counts.audioThread, 0) << what;
            EXPECT_EQ(counts.all, 0) << what;
        }
        processor->setProcessing(false);
        processor->setActive(false);
        processor->terminate();
        processor->release();
    }
}

} // namespace
} // namespace ktr
