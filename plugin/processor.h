#pragma once
// Processor: the plug-in's VST 3 audio processor.
//
// One input bus "Stereo In" and one output bus "Stereo Out" of the same
// arrangement (1 to 8 speakers), 32- and 64-bit samples. Incoming parameter
// changes become EngineSettings through applyParameter and are queued to the
// engine at the block's first sample; transport starts and jumps reset the
// engine. 64-bit blocks run through float conversion buffers sized at set-up
// (blocks longer than that go through in slices). No exception leaves a
// host-facing call: a failed engine set-up leaves the processor passing audio
// through. A rate that is not above 0 (or NaN) is taken as 44100; one the
// engine cannot be sized for (outside 1 kHz .. 768 kHz) fails the set-up.

#include "engine/engine_host.h"
#include "plugin/engine_settings.h"
#include "plugin/parameters/parameter_table.h"
#include "plugin/sdk/audio_effect.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace ktr {

class Processor : public sdk::AudioEffect {
public:
    Processor();
    ~Processor() override;

    static Steinberg::FUnknown* createInstance(void* context);

    // IPluginBase / IComponent
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* stream) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* stream) override;

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // IProcessContextRequirements: process reads the playing flag.
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

    // Stores x as the id's normalized value and converts it into its
    // EngineSettings field; ids >= 29 change nothing.
    void applyParameter(Steinberg::Vst::ParamID id, double x);

    const EngineSettings& currentSettings() const { return settings; }
    const double (&normalizedValues() const)[kParamCount] { return paramValues; }
    std::int32_t acceptedChannelCount() const { return channelCount; }
    const EngineHost& engineHost() const { return engine; }
    // Tests observe the engine through this (engine_test_seam.h).
    void setEngineTestSeam(EngineTestSeam* seam) { engine.testSeam = seam; }

private:
    // EngineHost::prepare from the stored set-up; on failure the engine is
    // released back to pass-through.
    bool prepareEngine();
    void resetEngine();
    void processParameterChanges(Steinberg::Vst::IParameterChanges* changes);
    void followTransport(const Steinberg::Vst::ProcessContext* context, std::int32_t numSamples);
    // The 64-bit path of process for the first n channels; answers how many
    // it filled (the rest are zeroed).
    std::int32_t processWide(double* const* in, double* const* out, std::int32_t n, std::int32_t numSamples);

    EngineHost engine;
    EngineSettings settings;
    double paramValues[kParamCount];
    std::int32_t channelCount = 2;
    std::vector<std::vector<float>> conversionBuffers;
    // Samples every conversion buffer holds since the last set-up (0 before).
    std::int32_t conversionRoom = 0;
    bool transportSeen = false;
    bool wasPlaying = false;
    std::int64_t lastBlockStart = 0;
    std::int64_t lastBlockEnd = 0;
    // Serialises setState with the parameter step of process.
    std::mutex stateMutex;
};

} // namespace ktr
