#include "plugin/controller.h"

namespace ktr {

Steinberg::FUnknown* Controller::createInstance(void*)
{
    return nullptr;
}

} // namespace ktr
