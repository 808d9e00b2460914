/*
 * Writes and reads the processor's values as a little-endian version number followed by doubles in
 * id order. Reading accepts shorter states and reports how many values it found.
 */
#include "plugin/state/processor_state.h"

#include "base/source/fstreamer.h"

namespace ktr {

using namespace Steinberg;

bool writeProcessorState(IBStream* stream, const double (&values)[kParamCount])
{
    if (stream == nullptr)
        return false;
    IBStreamer out(stream, kLittleEndian);
    if (!out.writeInt32(kProcessorStateVersion))
        return false;
    for (double v : values)
        if (!out.writeDouble(v))
            return false;
    return true;
}

bool readProcessorState(IBStream* stream, ProcessorStateData& state)
{
    if (stream == nullptr)
        return false;
    IBStreamer in(stream, kLittleEndian);
    ProcessorStateData read;
    if (!in.readInt32(read.version))
        return false;
    // The bound is tested first, so nothing is read past the array. A missing value ends the loop,
    // leaving count at the number of values read.
    while (read.count < kParamCount && in.readDouble(read.values[read.count]))
        ++read.count;
    // Assigned only once the version has been read, so a false answer leaves the caller's data
    // untouched.
    state = read;
    return true;
}

} // namespace ktr
