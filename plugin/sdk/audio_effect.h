#pragma once
// AudioEffect: the thin audio-effect base of the plug-in's processor.
//
// A Steinberg::Vst::Component that also implements IAudioProcessor and
// IProcessContextRequirements, with the documented defaults of the SDK's own
// audio effect:
//  - addAudioInput / addAudioOutput append buses to the component's bus lists;
//  - setBusArrangements stores the arrangements on the existing buses;
//  - getBusArrangement answers the stored arrangement of a bus;
//  - canProcessSampleSize accepts 32-bit samples only;
//  - setupProcessing stores rate, block size and mode, then refuses (and does
//    not store the sample size) when canProcessSampleSize refuses it;
//  - the stored ProcessSetup starts at 44100 Hz, 1024 samples, 32-bit, realtime;
//  - latency and tail are 0, setProcessing is not implemented,
//    getProcessContextRequirements asks for nothing.
// It lives in the project's own namespace so it never clashes with a full SDK.

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"

namespace ktr::sdk {

class AudioEffect : public Steinberg::Vst::Component,
                    public Steinberg::Vst::IAudioProcessor,
                    public Steinberg::Vst::IProcessContextRequirements {
public:
    AudioEffect();

    Steinberg::Vst::AudioBus* addAudioInput(
        const Steinberg::tchar* name, Steinberg::Vst::SpeakerArrangement arr,
        Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
        Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
    Steinberg::Vst::AudioBus* addAudioOutput(
        const Steinberg::tchar* name, Steinberg::Vst::SpeakerArrangement arr,
        Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
        Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
    Steinberg::Vst::AudioBus* getAudioInput(Steinberg::int32 index);
    Steinberg::Vst::AudioBus* getAudioOutput(Steinberg::int32 index);

    // IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir,
                                                    Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override { return 0; }
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData&) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::uint32 PLUGIN_API getTailSamples() override { return Steinberg::Vst::kNoTail; }

    // IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override { return 0; }

    // FUnknown, shared with Component
    OBJ_METHODS(AudioEffect, Steinberg::Vst::Component)
    DEFINE_INTERFACES
        DEF_INTERFACE(Steinberg::Vst::IAudioProcessor)
        DEF_INTERFACE(Steinberg::Vst::IProcessContextRequirements)
    END_DEFINE_INTERFACES(Steinberg::Vst::Component)
    REFCOUNT_METHODS(Steinberg::Vst::Component)

protected:
    Steinberg::Vst::ProcessSetup processSetup;
};

} // namespace ktr::sdk
