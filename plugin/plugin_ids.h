#pragma once
// The two class ids of the module. Chosen once and never changed: hosts store
// them in their projects to find the plug-in again. Each is four 32-bit words,
// laid out in 16 bytes the way the SDK lays out a FUID on the platform: on
// Windows the COM-compatible order (first word little-endian, the second as
// two little-endian 16-bit halves, the last two words big-endian), elsewhere
// the four words big-endian. A host on either system reads the same id string
// (the words in hexadecimal), so a project finds the plug-in on both.

#include "pluginterfaces/base/funknown.h"

#include <cstdint>

namespace ktr {

struct ClassId {
    std::uint32_t l1, l2, l3, l4;
};

constexpr ClassId kProcessorClassWords{0xA03E0443u, 0x661A25CFu, 0x8F9A419Fu, 0xC71ACAECu};
constexpr ClassId kControllerClassWords{0x8DA20147u, 0x98A1894Au, 0x499D6E36u, 0x5DBB7010u};

// The 16 bytes of a class id in this platform's layout.
void classIdBytes(const ClassId& id, Steinberg::TUID out);

// The class ids as the SDK's FUID.
Steinberg::FUID processorClassId();
Steinberg::FUID controllerClassId();

} // namespace ktr
