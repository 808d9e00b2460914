/*
 * Runs a whole recording through a plug-in in blocks and measures how long that takes. Setup
 * follows the order VST 3 expects: bus arrangement, bus activation, sample size, setupProcessing,
 * setActive, setProcessing; the shutdown goes backwards. Each block is copied into fixed channel
 * buffers, processed and collected as 32-bit samples. To align the output, the loop feeds in as
 * much extra silence as the latency and drops the same number of frames from the start.
 */
#include "tools/host/offline_render.h"

#include "tools/host/parameter_changes.h"
#include "tools/host/process_cpu.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <chrono>

namespace ktr::host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Beyond stereo, sets one bit for each channel from the lowest up: 3 channels give 8 - 1 = 7. Mono
// needs its own case because its speaker bit is not the lowest one.
SpeakerArrangement arrangementFor(int channels)
{
    if (channels == 1)
        return SpeakerArr::kMono;
    if (channels == 2)
        return SpeakerArr::kStereo;
    return (SpeakerArrangement{1} << channels) - 1;
}

// On false, error holds the reason and result.output has not been filled.
bool render(const PluginInstance& plugin, const AudioFile& input, const RenderOptions& options,
            RenderResult& result, std::string& error)
{
    IComponent* component = plugin.component();
    IAudioProcessor* processor = plugin.processor();
    const int channels = static_cast<int>(input.channels.size());
    // A size of zero or less becomes 1, as the loop below advances by this amount and would
    // otherwise never end.
    const int32 block = std::max<int32>(options.blockSize, 1);
    const bool wide = options.symbolicSampleSize == kSample64;

    SpeakerArrangement arr = arrangementFor(channels);
    if (processor->setBusArrangements(&arr, 1, &arr, 1) != kResultOk) {
        error = "the processor refused " + std::to_string(channels) + " channels";
        return false;
    }
    component->activateBus(kAudio, kInput, 0, true);
    component->activateBus(kAudio, kOutput, 0, true);
    if (processor->canProcessSampleSize(options.symbolicSampleSize) != kResultTrue) {
        error = "the processor refused the sample size";
        return false;
    }
    ProcessSetup setup{kOffline, options.symbolicSampleSize, block, input.sampleRate};
    if (processor->setupProcessing(setup) != kResultOk) {
        error = "setupProcessing failed";
        return false;
    }
    if (component->setActive(true) != kResultOk) {
        error = "setActive failed";
        return false;
    }
    // Asked only after setup and activation, because the latency may depend on the sample rate and
    // block size.
    result.latency = processor->getLatencySamples();
    processor->setProcessing(true);

    const std::size_t frames = input.frames();
    const std::size_t shift = options.alignToLatency ? result.latency : 0;
    // With 1000 frames and a latency of 64, 1064 frames are processed and the last 1000 are kept.
    // Without alignment the shift is 0 and the delayed end of the signal is cut off.
    const std::size_t total = frames + shift;
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(total));

    std::vector<std::vector<float>> in32(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(block)));
    std::vector<std::vector<float>> out32(in32);
    std::vector<std::vector<double>> in64(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(block)));
    std::vector<std::vector<double>> out64(in64);
    // These pointers stay valid for the whole run because the buffers are not resized after this.
    std::vector<float*> in32p, out32p;
    std::vector<double*> in64p, out64p;
    for (int c = 0; c < channels; ++c) {
        in32p.push_back(in32[c].data());
        out32p.push_back(out32[c].data());
        in64p.push_back(in64[c].data());
        out64p.push_back(out64[c].data());
    }

    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = channels;
    outBus.numChannels = channels;
    // The two pointer fields share storage in a union, so only the one that matches the sample
    // size may be set.
    if (wide) {
        inBus.channelBuffers64 = in64p.data();
        outBus.channelBuffers64 = out64p.data();
    } else {
        inBus.channelBuffers32 = in32p.data();
        outBus.channelBuffers32 = out32p.data();
    }

    ParameterChanges firstChanges;
    for (const auto& [id, value] : options.parameters)
        firstChanges.add(id, value);
    // Later blocks carry an empty list; the values sent with the first block stay in force.
    ParameterChanges noChanges;

    ProcessContext context{};
    context.state = ProcessContext::kPlaying;
    context.sampleRate = input.sampleRate;

    double seconds = 0.0;
    const double cpuStart = processCpuSeconds();
    for (std::size_t pos = 0; pos < total; pos += static_cast<std::size_t>(block)) {
        // The last block may be shorter: 1064 frames in blocks of 512 run as 512, 512 and 40.
        const auto n = static_cast<int32>(std::min<std::size_t>(static_cast<std::size_t>(block), total - pos));
        for (int c = 0; c < channels; ++c) {
            for (int32 i = 0; i < n; ++i) {
                const std::size_t f = pos + static_cast<std::size_t>(i);
                // Past the end of the input, silence pushes the delayed samples out of the
                // plug-in.
                const float x = f < frames ? input.channels[c][f] : 0.0f;
                in32[c][i] = x;
                in64[c][i] = x;
            }
        }
        context.projectTimeSamples = static_cast<TSamples>(pos);
        ProcessData data{};
        data.processMode = kOffline;
        data.symbolicSampleSize = options.symbolicSampleSize;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = pos == 0 ? &firstChanges : &noChanges;
        data.processContext = &context;
        // Only the process call is timed here, without the copying; the CPU figure spans the whole
        // loop.
        const auto t0 = std::chrono::steady_clock::now();
        const tresult r = processor->process(data);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A failed block ends the run, but the plug-in is still stopped and deactivated first.
        if (r != kResultOk) {
            error = "process failed";
            processor->setProcessing(false);
            component->setActive(false);
            return false;
        }
        for (int c = 0; c < channels; ++c)
            for (int32 i = 0; i < n; ++i)
                out[c][pos + static_cast<std::size_t>(i)] =
                    wide ? static_cast<float>(out64[c][i]) : out32[c][i];
    }
    result.cpuSeconds = processCpuSeconds() - cpuStart;
    processor->setProcessing(false);
    component->setActive(false);

    result.output.sampleRate = input.sampleRate;
    result.output.format = input.format;
    result.output.channels.assign(static_cast<size_t>(channels), {});
    for (int c = 0; c < channels; ++c)
        result.output.channels[c].assign(out[c].begin() + static_cast<std::ptrdiff_t>(shift), out[c].end());
    result.seconds = seconds;
    // Counts the extra latency frames too, since they were processed as well: 4 s of audio in 0.02
    // s gives 200. An empty run has no measured time and reports 0.
    const double duration = static_cast<double>(total) / input.sampleRate;
    result.realTimeFactor = seconds > 0.0 ? duration / seconds : 0.0;
    return true;
}

} // namespace ktr::host
