// The SDK copy the plug-in builds against declares IPlugFrame's interface id
// without defining it; the editor's view and the project's host both query
// it. Built into the SDK library, in a file of its own, so that every link
// that uses the SDK finds it exactly once.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {
DEF_CLASS_IID(IPlugFrame)
} // namespace Steinberg
