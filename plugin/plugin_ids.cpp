#include "plugin/plugin_ids.h"

namespace ktr {

void toComTuid(const ClassId& id, Steinberg::TUID out)
{
    auto put = [&](int at, std::uint32_t v, bool little) {
        for (int i = 0; i < 4; ++i) {
            int shift = little ? 8 * i : 8 * (3 - i);
            out[at + i] = static_cast<char>((v >> shift) & 0xFFu);
        }
    };
    put(0, id.l1, true);
    // Second word: two 16-bit halves, each little-endian, high half first.
    out[4] = static_cast<char>((id.l2 >> 16) & 0xFFu);
    out[5] = static_cast<char>((id.l2 >> 24) & 0xFFu);
    out[6] = static_cast<char>(id.l2 & 0xFFu);
    out[7] = static_cast<char>((id.l2 >> 8) & 0xFFu);
    put(8, id.l3, false);
    put(12, id.l4, false);
}

namespace {

Steinberg::FUID fuidOf(const ClassId& id)
{
    Steinberg::TUID bytes;
    toComTuid(id, bytes);
    return Steinberg::FUID::fromTUID(bytes);
}

} // namespace

Steinberg::FUID processorClassId()
{
    return fuidOf(kProcessorClassWords);
}

Steinberg::FUID controllerClassId()
{
    return fuidOf(kControllerClassWords);
}

} // namespace ktr
