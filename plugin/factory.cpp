/*
 * Describes the module's two classes to the host and hands out one shared, reference-counted
 * factory that can create both. The class records are built once, on first use, and the factory is
 * registered with pointers to them. A mutex covers the lookup, the building and the forgetting of
 * the factory, so pluginFactory and the destroyed callback cannot disagree about which one is
 * current.
 */
#include "plugin/factory.h"

#include "plugin/controller.h"
#include "plugin/plugin_ids.h"
#include "plugin/processor.h"
#include "plugin/sdk/plugin_factory.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstring>
#include <mutex>
#include <new>

namespace ktr {

using namespace Steinberg;

namespace {

constexpr const char* kSdkVersion = "VST 3.8.1";
constexpr const char* kVersion = "1.9.7.0";

template <size_t N>
void copyField(char8 (&dst)[N], const char* src)
{
    // Copying at most N - 1 characters into the zeroed field leaves its last byte zero, so longer
    // text is cut but still terminated.
    std::memset(dst, 0, N);
    std::strncpy(dst, src, N - 1);
}

PClassInfo2 makeClassInfo(const ClassId& id, const char* category, const char* name,
                          uint32 classFlags, const char* subCategories)
{
    PClassInfo2 info;
    std::memset(static_cast<void*>(&info), 0, sizeof(info));
    classIdBytes(id, info.cid);
    info.cardinality = PClassInfo::kManyInstances;
    copyField(info.category, category);
    copyField(info.name, name);
    info.classFlags = classFlags;
    copyField(info.subCategories, subCategories);
    copyField(info.vendor, "");
    copyField(info.version, kVersion);
    copyField(info.sdkVersion, kSdkVersion);
    return info;
}

// Guards gFactory, which holds no reference of its own: the references belong to the callers of
// pluginFactory.
std::mutex gFactoryMutex;
sdk::PluginFactory* gFactory = nullptr;

void forgetFactory(sdk::PluginFactory* dying)
{
    // A replacement may already be stored when a dying factory reports here, so only a matching
    // pointer is cleared.
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    if (gFactory == dying)
        gFactory = nullptr;
}

} // namespace

const PFactoryInfo& factoryInfo()
{
    static const PFactoryInfo info = [] {
        PFactoryInfo f;
        std::memset(static_cast<void*>(&f), 0, sizeof(f));
        copyField(f.vendor, "VQ");
        copyField(f.url, "");
        copyField(f.email, "");
        f.flags = PFactoryInfo::kUnicode;
        return f;
    }();
    return info;
}

const PClassInfo2& processorClassInfo()
{
    static const PClassInfo2 info = makeClassInfo(kProcessorClassWords, kVstAudioEffectClass,
                                                  "TessaloomVQ", Vst::kDistributable,
                                                  "Fx|Restoration");
    return info;
}

const PClassInfo2& controllerClassInfo()
{
    static const PClassInfo2 info =
        makeClassInfo(kControllerClassWords, kVstComponentControllerClass,
                      "TessaloomVQController", 0, "");
    return info;
}

IPluginFactory* pluginFactory()
{
    std::lock_guard<std::mutex> lock(gFactoryMutex);
    // When tryAddRef refuses, the stored factory is already on its way out; a new one is built and
    // takes its place.
    if (gFactory != nullptr && gFactory->tryAddRef())
        return gFactory;
    auto* factory = new (std::nothrow) sdk::PluginFactory(factoryInfo());
    if (factory == nullptr)
        return nullptr;
    try {
        factory->registerClass(&processorClassInfo(), Processor::createInstance);
        factory->registerClass(&controllerClassInfo(), Controller::createInstance);
    } catch (...) {
        factory->release();  // no callback yet: the mutex is held here
        return nullptr;
    }
    factory->setDestroyedCallback(forgetFactory);
    gFactory = factory;
    return factory;
}

} // namespace ktr

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return ktr::pluginFactory();
}
