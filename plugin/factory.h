#pragma once
// The module's class factory: vendor "VQ", the processor class "TessaloomVQ"
// and the controller class "TessaloomVQController".
//
// GetPluginFactory builds the factory on its first call (concurrent first
// calls build one) and adds a reference on every later call. When the host
// releases the last reference the module forgets the factory, so a later call
// builds a new one.

#include "pluginterfaces/base/ipluginbase.h"

namespace ktr {

extern const Steinberg::PFactoryInfo& factoryInfo();
extern const Steinberg::PClassInfo2& processorClassInfo();
extern const Steinberg::PClassInfo2& controllerClassInfo();

// The factory the module hands out (also behind the exported GetPluginFactory).
Steinberg::IPluginFactory* pluginFactory();

} // namespace ktr
