#pragma once
// The processor state: what the host saves of the plug-in's parameter values.
//
// Little endian: int32 version (kProcessorStateVersion), then one float64
// normalized value per ParamId in id order: 236 bytes. Values are written
// exactly as held, so a state restores bit for bit. Older versions wrote
// fewer values; readers apply migrateParameterValues to what they read.
//
//  writeProcessorState  writes version and values; false when the stream is
//                       null or any write fails.
//  readProcessorState   reads the version and up to 29 values, stopping at the
//                       first value that cannot be read; false (and `state`
//                       unchanged) when the stream is null or the version
//                       cannot be read.

#include "plugin/parameters/parameter_table.h"

#include "pluginterfaces/base/ibstream.h"

#include <cstdint>

namespace ktr {

constexpr std::int32_t kProcessorStateVersion = 4;

struct ProcessorStateData {
    std::int32_t version = 0;
    std::int32_t count = 0;            // values read, 0..29
    double values[kParamCount] = {};   // values[0..count) as read
};

bool writeProcessorState(Steinberg::IBStream* stream, const double (&values)[kParamCount]);
bool readProcessorState(Steinberg::IBStream* stream, ProcessorStateData& state);

} // namespace ktr
