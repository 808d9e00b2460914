/*
 * Connects the host's audio processor interface to the engine. Parameter values arrive from
 * setState or from process, are stored by applyParameter together with the converted settings, and
 * reach the engine through queueSettings. stateMutex guards the values and settings once the host
 * is running, and also engine resets; applyParameter does not lock, so its callers do.
 * prepareEngine sizes the engine and the 64-bit conversion buffers ahead of processing, and
 * process then handles parameters, transport jumps and audio, in that order.
 */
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

// Zero and negative rates become 44100 too, while positive infinity passes through for the engine
// to refuse.
double preparedRate(double rate)
{
    return rate > 0.0 ? rate : 44100.0;  // also for NaN
}

// Migration writes through applyParameter so the settings follow every value.
class ProcessorValueAccess final : public ParameterValueAccess {
public:
    explicit ProcessorValueAccess(Processor& p) : processor(p) {}
    double value(ParamId id) const override { return processor.normalizedValues()[id]; }
    void setValue(ParamId id, double v) override
    {
        // applyParameter takes no lock, so migration must run while the caller holds stateMutex.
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
    // Going through applyParameter also fills settings, so the first prepareEngine starts from
    // values that match the table.
    for (int id = 0; id < kParamCount; ++id)
        applyParameter(static_cast<ParamID>(id), kParamSpecs[id].defaultNormalized);
}

Processor::~Processor()
{
    engine.release();
}

FUnknown* Processor::createInstance(void*)
{
    // The nothrow form reports a failed allocation as null instead of throwing into the host.
    auto* processor = new (std::nothrow) Processor();
    if (processor == nullptr)
        return nullptr;
    // FUnknown is reachable through several base classes, so the cast names the one to use.
    return static_cast<IAudioProcessor*>(processor);
}

// Stores the value as given, without clamping; values from outside go through storedNormalized
// first. Unknown ids are ignored, which also protects the array index.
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
        // Matches the stereo buses added below and holds until setBusArrangements accepts another
        // layout.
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
    // Input channel j is processed into output channel j, so both sides need the same layout.
    if (inputs[0] != outputs[0])
        return kResultFalse;
    // A speaker arrangement has one bit per speaker, so the bit count is the channel count: stereo
    // has two bits and gives 2.
    const int speakers = std::popcount(static_cast<std::uint64_t>(inputs[0]));
    if (speakers < 1 || speakers > 8)
        return kResultFalse;
    tresult result = AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
    // Changed only once the base class has accepted the layout, so a refusal keeps the previous
    // count.
    if (result == kResultOk)
        channelCount = speakers;
    return result;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize)
{
    // 64-bit audio is accepted but converted to float for the engine, see processWide.
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                               : kResultFalse;
}

// Reads processSetup, channelCount and settings, so these must be current before the call. It may
// allocate and therefore belongs to set-up, not to process.
bool Processor::prepareEngine()
{
    try {
        // The engine refuses a rate it cannot be sized for (a few hertz,
        // infinity); the processor then passes audio through.
        engine.prepare(preparedRate(processSetup.sampleRate), channelCount,
                       processSetup.maxSamplesPerBlock, settings);
        // Size the 64-bit path here, for the engine's block: process never
        // allocates, and converts longer blocks in slices of this size.
        const auto buffers = static_cast<size_t>(std::min(channelCount, kMaxConvertedChannels));
        // The buffers only grow, so preparing again with fewer channels or shorter blocks keeps
        // the memory.
        if (conversionBuffers.size() < buffers)
            conversionBuffers.resize(buffers);
        const std::int32_t samples = std::max(processSetup.maxSamplesPerBlock, kMinEngineBlockSize);
        for (auto& buffer : conversionBuffers)
            if (buffer.size() < static_cast<size_t>(samples))
                buffer.resize(static_cast<size_t>(samples));
        // Set last, once every buffer holds at least this many samples; processWide relies on it
        // for its slice length.
        conversionRoom = samples;
        return true;
    } catch (...) {
        // Discards a partly prepared engine, so that processWide finds no channels and passes
        // audio through.
        engine.release();
        return false;
    }
}

// Takes stateMutex, which is not recursive, so it must not be called by code that already holds
// it.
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
    // The base call stores the set-up in processSetup, which prepareEngine reads, so it has to
    // come first.
    tresult result = AudioEffect::setupProcessing(setup);
    if (!prepareEngine())
        return kResultFalse;
    return result;
}

tresult PLUGIN_API Processor::setActive(TBool state)
{
    // Prepared again on activation because the bus layout may have changed since setupProcessing.
    if (state && !prepareEngine())
        return kResultFalse;
    return AudioEffect::setActive(state);
}

tresult PLUGIN_API Processor::setProcessing(TBool state)
{
    // Starting clears what the engine kept from earlier audio; stopping needs no work.
    if (state)
        resetEngine();
    return kResultOk;
}

uint32 PLUGIN_API Processor::getLatencySamples()
{
    // A host may ask before any set-up, and the latency is known only from a prepared engine. A
    // failed attempt is not reported; the engine's figure is still returned, with 0 as the floor.
    if (!engine.hasChannels())
        prepareEngine();
    return static_cast<uint32>(std::max<std::int32_t>(engine.latencySamples(), 0));
}

uint32 PLUGIN_API Processor::getTailSamples()
{
    // After the input ends, the delayed samples are still to come out, so the tail equals the
    // latency.
    return static_cast<uint32>(std::max<std::int32_t>(engine.latencySamples(), 0));
}

uint32 PLUGIN_API Processor::getProcessContextRequirements()
{
    // followTransport needs the playing flag; the sample position it also reads is always supplied
    // by the host.
    return IProcessContextRequirements::kNeedTransportState;
}

tresult PLUGIN_API Processor::setState(IBStream* stream)
{
    ProcessorStateData state;
    // The stream is read in full before the lock is taken, so a bad one changes nothing and a slow
    // one does not hold up the audio thread.
    if (!readProcessorState(stream, state))
        return kResultFalse;
    try {
        std::lock_guard<std::mutex> lock(stateMutex);
        // A state with fewer values than the table leaves the remaining parameters as they are,
        // unless migration sets them.
        for (std::int32_t k = 0; k < state.count; ++k)
            applyParameter(static_cast<ParamID>(k), storedNormalized(static_cast<ParamId>(k), state.values[k]));
        ProcessorValueAccess access(*this);
        // Migration reads and rewrites the values just applied, so it must follow the loop.
        migrateParameterValues(state.version, state.count, access);
        // Queued once at the end, so the engine is not handed a half-loaded state.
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
    // Copied under the lock and written after it is released, so stream output does not block the
    // audio thread.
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
    // The lock ends with this function, before followTransport may call resetEngine, which takes
    // the same mutex.
    std::lock_guard<std::mutex> lock(stateMutex);
    const int32 count = changes->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (queue == nullptr)
            continue;
        // Only the last point of a queue counts: with points at samples 0, 100 and 400 the third
        // value is taken, and its offset is not used.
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

// Resets the engine when playback starts or jumps, so that sound from the old position does not
// carry over into the new one.
void Processor::followTransport(const ProcessContext* context, std::int32_t numSamples)
{
    if (context == nullptr)
        return;
    const bool playing = (context->state & ProcessContext::kPlaying) != 0;
    const std::int64_t pos = context->projectTimeSamples;
    // After a block of 512 samples at 1000, a position of 1512 is normal progress and 1000 is a
    // repeated position; 8000 is a jump and resets. The first block seen has nothing to compare
    // with and never resets.
    if (transportSeen && playing && (!wasPlaying || (pos != lastBlockStart && pos != lastBlockEnd)))
        resetEngine();
    transportSeen = true;
    wasPlaying = playing;
    // Updated while stopped as well, so the next block is compared with the latest one.
    lastBlockStart = pos;
    lastBlockEnd = pos + numSamples;
}

// Runs 64-bit audio through the float engine and returns how many channels it handled; process
// clears the outputs from that index on.
std::int32_t Processor::processWide(double* const* in, double* const* out, std::int32_t n,
                                    std::int32_t numSamples)
{
    if (!engine.hasChannels() || conversionRoom <= 0) {
        // No engine to feed (before any set-up, or a refused one): the
        // samples pass through at float precision, as through the engine.
        for (std::int32_t j = 0; j < n; ++j) {
            double* dst = out[j];
            const double* src = in[j];
            if (dst == nullptr)
                continue;
            for (std::int32_t i = 0; i < numSamples; ++i)
                dst[i] = src == nullptr ? 0.0 : static_cast<double>(static_cast<float>(src[i]));
        }
        return n;
    }
    // The host may pass more channels than were prepared; the surplus is left out of the returned
    // count.
    n = std::min(n, static_cast<std::int32_t>(conversionBuffers.size()));
    float* channels[kMaxConvertedChannels] = {};
    for (std::int32_t j = 0; j < n; ++j)
        channels[j] = conversionBuffers[j].data();
    // A block longer than announced goes through in slices of the prepared
    // room; the engine's output does not depend on how its input is cut.
    for (std::int32_t start = 0; start < numSamples; start += conversionRoom) {
        // With room for 512, a block of 1200 samples is cut into 512, 512 and 176.
        const std::int32_t length = std::min(conversionRoom, numSamples - start);
        // All channels of a slice are read before any is written, so input and output may be the
        // same buffers.
        for (std::int32_t j = 0; j < n; ++j) {
            const double* src = in[j];
            float* dst = channels[j];
            if (src == nullptr)
                std::fill_n(dst, length, 0.0f);
            else
                for (std::int32_t i = 0; i < length; ++i)
                    dst[i] = static_cast<float>(src[start + i]);
        }
        try {
            engine.processBlock(channels, n, length);
        } catch (...) {
            // The engine does not throw on the audio path; keep the slice as it is.
        }
        // A null output is skipped here, but its channel has still been fed to the engine.
        for (std::int32_t j = 0; j < n; ++j)
            if (double* dst = out[j])
                for (std::int32_t i = 0; i < length; ++i)
                    dst[start + i] = static_cast<double>(channels[j][i]);
    }
    return n;
}

tresult PLUGIN_API Processor::process(ProcessData& data)
{
    try {
        // Done before the checks for audio, so a call that carries only parameter changes still
        // takes effect.
        if (data.inputParameterChanges != nullptr)
            processParameterChanges(data.inputParameterChanges);
    } catch (...) {
        // The parameter step only fails when its lock fails; audio goes on.
    }

    if (data.numInputs == 0 || data.numOutputs == 0 || data.numSamples <= 0 ||
        data.inputs == nullptr || data.outputs == nullptr)
        return kResultOk;

    const std::int32_t numSamples = data.numSamples;
    // Follows the parameter step and precedes the audio, so a reset acts before the first sample
    // at the new position.
    followTransport(data.processContext, numSamples);

    AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    const bool wide = data.symbolicSampleSize == kSample64;
    // Only channels present on both sides are processed: 2 inputs and 6 outputs give 2, and
    // outputs 2 to 5 are cleared at the end. The floor of 0 covers negative counts.
    const std::int32_t c = std::max<std::int32_t>(std::min(in.numChannels, out.numChannels), 0);
    std::int32_t n = std::min(c, kMaxConvertedChannels);

    if (wide) {
        // Without a buffer array no channel may be touched; the closing loop still clears whatever
        // outputs exist.
        if (in.channelBuffers64 == nullptr || out.channelBuffers64 == nullptr)
            n = 0;
        n = processWide(in.channelBuffers64, out.channelBuffers64, n, numSamples);
    } else {
        if (in.channelBuffers32 == nullptr || out.channelBuffers32 == nullptr)
            n = 0;
        float* channels[kMaxConvertedChannels] = {};
        for (std::int32_t j = 0; j < n; ++j) {
            float* dst = out.channelBuffers32[j];
            const float* src = in.channelBuffers32[j];
            if (dst == nullptr) {
                // The engine needs an unbroken run of channels, so processing ends at the first
                // null output; later ones are cleared below.
                n = j;
                break;
            }
            // The engine works in place on the output, so the input is copied there first unless
            // the host shares the buffer. memmove allows for partly overlapping buffers.
            if (src == nullptr)
                std::fill_n(dst, numSamples, 0.0f);
            else if (src != dst)
                std::memmove(dst, src, sizeof(float) * static_cast<size_t>(numSamples));
            channels[j] = dst;
        }
        try {
            engine.processBlock(channels, n, numSamples);
        } catch (...) {
            // The engine does not throw on the audio path; keep the block as it is.
        }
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
    // Zero flags no channel as silent, not even the cleared ones, so the host reads the actual
    // samples.
    out.silenceFlags = 0;
    return kResultOk;
}

} // namespace ktr
