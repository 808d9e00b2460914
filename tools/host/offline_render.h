#pragma once
// Renders audio through a plug-in instance the way a host plays a track:
// one input and one output bus of the file's channel count, set-up for the
// file's rate, activation, processing in blocks with a playing ProcessContext
// whose project position advances block by block, optional parameter values
// delivered in the first block, and the output shifted back by the reported
// latency (the latency's worth of extra input zeros is fed at the end).

#include "tools/host/plugin_instance.h"
#include "tools/host/wav_file.h"

#include <string>
#include <utility>
#include <vector>

namespace ktr::host {

struct RenderOptions {
    Steinberg::int32 blockSize = 512;
    Steinberg::int32 symbolicSampleSize = Steinberg::Vst::kSample32;
    std::vector<std::pair<Steinberg::Vst::ParamID, double>> parameters;  // normalized values
    bool alignToLatency = true;
};

struct RenderResult {
    AudioFile output;
    Steinberg::uint32 latency = 0;
    double seconds = 0.0;          // wall-clock time of the processing calls
    double realTimeFactor = 0.0;   // audio duration / processing time
    // CPU time of every thread of the process (the plug-in's stage threads
    // included) from the first processing call to the last one's return;
    // the host's own copies of the blocks are the only other work in it.
    double cpuSeconds = 0.0;
};

bool render(const PluginInstance& plugin, const AudioFile& input, const RenderOptions& options,
            RenderResult& result, std::string& error);

// The speaker arrangement a host uses for n channels (mono, stereo, else n speakers).
Steinberg::Vst::SpeakerArrangement arrangementFor(int channels);

} // namespace ktr::host
