#include "plugin/processor.h"

#include "plugin/parameters/parameter_conversion.h"
#include "plugin/state/parameter_migration.h"
#include "plugin/plugin_ids.h"
#include "plugin/state/processor_state.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

namespace ktr {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The 64-bit path converts at most this many channels; further ones are zeroed.
constexpr std::int32_t kMaxConvertedChannels = 16;

double preparedRate(double rate)
{
    return rate > 0.0 ? rate : 44100.0;  // also for NaN
}

// Rates the engine is sized for: a few hertz corrupt its buffers and a
// gigahertz exhausts memory, so a set-up outside these passes audio through.
constexpr double kMinSampleRate = 1000.0;
constexpr double kMaxSampleRate = 768000.0;

// Migration writes through applyParameter so the settings follow every value.
class ProcessorValueAccess final : public ParameterValueAccess {
public:
    explicit ProcessorValueAccess(Processor& p) : processor(p) {}
    double value(ParamId id) const override { return processor.normalizedValues()[id]; }
    void setValue(ParamId id, double v) override
    {
        processor.applyParameter(static_cast<ParamID>(id), v);
    }

private:
    Processor& processor;
};

} // namespace

Processor::Processor()
{
    setControllerClass(controllerClassId());
    for (int id = 0; id < kParamCount; ++id)
        paramValues[id] = kParamSpecs[id].defaultNormalized;
    for (int id = 0; id < kParamCount; ++id)
        applyParameter(static_cast<ParamID>(id), kParamSpecs[id].defaultNormalized);
}

Processor::~Processor()
{
    engine.release();
}

FUnknown* Processor::createInstance(void*)
{
    auto* processor = new (std::nothrow) Processor();
    if (processor == nullptr)
        return nullptr;
    return static_cast<IAudioProcessor*>(processor);
}

void Processor::applyParameter(ParamID id, double x)
{
    if (id >= static_cast<ParamID>(kParamCount))
        return;
    paramValues[id] = x;
    convertParameter(settings, id, x);
}

tresult PLUGIN_API Processor::initialize(FUnknown* context)
{
    tresult result = AudioEffect::initialize(context);
    if (result != kResultOk)
        return result;
    try {
        channelCount = 2;
        addAudioInput(STR16("Stereo In"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo);
    } catch (...) {
        return kResultFalse;
    }
    return kResultOk;
}

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr)
        return kResultFalse;
    if (inputs[0] != outputs[0])
        return kResultFalse;
    const int speakers = std::popcount(static_cast<std::uint64_t>(inputs[0]));
    if (speakers < 1 || speakers > 8)
        return kResultFalse;
    tresult result = AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
    if (result == kResultOk)
        channelCount = speakers;
    return result;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                               : kResultFalse;
}

bool Processor::prepareEngine()
{
    const double rate = preparedRate(processSetup.sampleRate);
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) {
        engine.release();
        return false;
    }
    try {
        engine.prepare(rate, channelCount,
                       processSetup.maxSamplesPerBlock, settings);
        // Size the 64-bit path here, so that process does not allocate for
        // blocks up to the announced maximum.
        const auto buffers = static_cast<size_t>(std::min(channelCount, kMaxConvertedChannels));
        if (conversionBuffers.size() < buffers)
            conversionBuffers.resize(buffers);
        const auto samples = static_cast<size_t>(std::max<std::int32_t>(processSetup.maxSamplesPerBlock, 0));
        for (auto& buffer : conversionBuffers)
            if (buffer.size() < samples)
                buffer.resize(samples);
        return true;
    } catch (...) {
        engine.release();
        return false;
    }
}

void Processor::resetEngine()
{
    try {
        std::lock_guard<std::mutex> lock(stateMutex);
        engine.reset();
    } catch (...) {
        // A reset that cannot take its locks leaves the engine as it was.
    }
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup)
{
    tresult result = AudioEffect::setupProcessing(setup);
    if (!prepareEngine())
        return kResultFalse;
    return result;
}

tresult PLUGIN_API Processor::setActive(TBool state)
{
    if (state && !prepareEngine())
        return kResultFalse;
    return AudioEffect::setActive(state);
}

tresult PLUGIN_API Processor::setProcessing(TBool state)
{
    if (state)
        resetEngine();
    return kResultOk;
}

uint32 PLUGIN_API Processor::getLatencySamples()
{
    if (!engine.hasChannels())
        prepareEngine();
    return static_cast<uint32>(std::max<std::int32_t>(engine.latencySamples(), 0));
}

uint32 PLUGIN_API Processor::getTailSamples()
{
    return static_cast<uint32>(std::max<std::int32_t>(engine.latencySamples(), 0));
}

uint32 PLUGIN_API Processor::getProcessContextRequirements()
{
    return IProcessContextRequirements::kNeedTransportState;
}

tresult PLUGIN_API Processor::setState(IBStream* stream)
{
    ProcessorStateData state;
    if (!readProcessorState(stream, state))
        return kResultFalse;
    try {
        std::lock_guard<std::mutex> lock(stateMutex);
        for (std::int32_t k = 0; k < state.count; ++k)
            applyParameter(static_cast<ParamID>(k), storedNormalized(static_cast<ParamId>(k), state.values[k]));
        ProcessorValueAccess access(*this);
        migrateParameterValues(state.version, state.count, access);
        engine.queueSettings(settings);
    } catch (...) {
        return kResultFalse;  // the lock or the settings queue failed
    }
    return kResultOk;
}

tresult PLUGIN_API Processor::getState(IBStream* stream)
{
    if (stream == nullptr)
        return kResultFalse;
    double values[kParamCount];
    try {
        // process writes the values on the audio thread.
        std::lock_guard<std::mutex> lock(stateMutex);
        std::copy(std::begin(paramValues), std::end(paramValues), values);
    } catch (...) {
        return kResultFalse;
    }
    return writeProcessorState(stream, values) ? kResultOk : kResultFalse;
}

void Processor::processParameterChanges(IParameterChanges* changes)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr)
            continue;
        const int32 points = queue->getPointCount();
        if (points <= 0)
            continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        const ParamID id = queue->getParameterId();
        // A host's value outside 0..1 (or NaN) would be saved with the
        // project; keep what the parameter can hold, as setState does.
        if (queue->getPoint(points - 1, offset, value) == kResultOk && id < static_cast<ParamID>(kParamCount))
            applyParameter(id, storedNormalized(static_cast<ParamId>(id), value));
    }
    engine.queueSettings(settings);
}

void Processor::followTransport(const ProcessContext* context, std::int32_t numSamples)
{
    if (context == nullptr)
        return;
    const bool playing = (context->state & ProcessContext::kPlaying) != 0;
    const std::int64_t pos = context->projectTimeSamples;
    if (transportSeen && playing && (!wasPlaying || (pos != lastBlockStart && pos != lastBlockEnd)))
        resetEngine();
    transportSeen = true;
    wasPlaying = playing;
    lastBlockStart = pos;
    lastBlockEnd = pos + numSamples;
}

tresult PLUGIN_API Processor::process(ProcessData& data)
{
    try {
        if (data.inputParameterChanges != nullptr)
            processParameterChanges(data.inputParameterChanges);
    } catch (...) {
        // The parameter step only fails when its lock fails; audio goes on.
    }

    if (data.numInputs == 0 || data.numOutputs == 0 || data.numSamples <= 0 ||
        data.inputs == nullptr || data.outputs == nullptr)
        return kResultOk;

    const std::int32_t numSamples = data.numSamples;
    followTransport(data.processContext, numSamples);

    AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    const bool wide = data.symbolicSampleSize == kSample64;
    const std::int32_t c = std::max<std::int32_t>(std::min(in.numChannels, out.numChannels), 0);
    std::int32_t n = std::min(c, kMaxConvertedChannels);
    float* channels[kMaxConvertedChannels] = {};

    if (wide) {
        if (in.channelBuffers64 == nullptr || out.channelBuffers64 == nullptr)
            n = 0;
        try {
            if (static_cast<std::int32_t>(conversionBuffers.size()) < n)
                conversionBuffers.resize(static_cast<size_t>(n));
            for (std::int32_t j = 0; j < n; ++j)
                if (conversionBuffers[j].size() < static_cast<size_t>(numSamples))
                    conversionBuffers[j].resize(static_cast<size_t>(numSamples));
        } catch (...) {
            n = 0;  // no room to convert: the block's outputs are zeroed below
        }
        for (std::int32_t j = 0; j < n; ++j) {
            const double* src = in.channelBuffers64[j];
            float* dst = conversionBuffers[j].data();
            if (src == nullptr)
                std::fill_n(dst, numSamples, 0.0f);
            else
                for (std::int32_t i = 0; i < numSamples; ++i)
                    dst[i] = static_cast<float>(src[i]);
            channels[j] = dst;
        }
    } else {
        if (in.channelBuffers32 == nullptr || out.channelBuffers32 == nullptr)
            n = 0;
        for (std::int32_t j = 0; j < n; ++j) {
            float* dst = out.channelBuffers32[j];
            const float* src = in.channelBuffers32[j];
            if (dst == nullptr) {
                n = j;
                break;
            }
            if (src == nullptr)
                std::fill_n(dst, numSamples, 0.0f);
            else if (src != dst)
                std::memmove(dst, src, sizeof(float) * static_cast<size_t>(numSamples));
            channels[j] = dst;
        }
    }

    try {
        engine.processBlock(channels, n, numSamples);
    } catch (...) {
        // The engine does not throw on the audio path; keep the block as it is.
    }

    if (wide) {
        for (std::int32_t j = 0; j < n; ++j)
            if (double* dst = out.channelBuffers64[j])
                for (std::int32_t i = 0; i < numSamples; ++i)
                    dst[i] = static_cast<double>(channels[j][i]);
    }

    // Every output channel the engine did not fill is silent.
    for (std::int32_t j = n; j < out.numChannels; ++j) {
        if (wide) {
            if (out.channelBuffers64 != nullptr && out.channelBuffers64[j] != nullptr)
                std::fill_n(out.channelBuffers64[j], numSamples, 0.0);
        } else if (out.channelBuffers32 != nullptr && out.channelBuffers32[j] != nullptr) {
            std::fill_n(out.channelBuffers32[j], numSamples, 0.0f);
        }
    }
    out.silenceFlags = 0;
    return kResultOk;
}

} // namespace ktr
