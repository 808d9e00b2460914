#pragma once
// Controller: the plug-in's edit controller (stand-in: the class is listed by
// the factory, creating it answers null until the controller lands).

#include "pluginterfaces/base/funknown.h"

namespace ktr {

class Controller {
public:
    static Steinberg::FUnknown* createInstance(void* context);
};

} // namespace ktr
