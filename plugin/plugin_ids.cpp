/*
 * Turns the class id words into the SDK's FUID or into raw bytes.
 */
#include "plugin/plugin_ids.h"

namespace ktr {

void classIdBytes(const ClassId& id, Steinberg::TUID out)
{
    // toTUID applies the platform's byte order, so none is coded here.
    Steinberg::FUID(id.l1, id.l2, id.l3, id.l4).toTUID(out);
}

Steinberg::FUID processorClassId()
{
    const ClassId& w = kProcessorClassWords;
    return Steinberg::FUID(w.l1, w.l2, w.l3, w.l4);
}

Steinberg::FUID controllerClassId()
{
    const ClassId& w = kControllerClassWords;
    return Steinberg::FUID(w.l1, w.l2, w.l3, w.l4);
}

} // namespace ktr
