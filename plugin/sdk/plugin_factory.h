#pragma once
// PluginFactory: the thin class factory of the module (IPluginFactory3).
//
// Holds a vendor record and a list of class records, each with a create
// function. createInstance creates the object, queries the asked interface
// and drops the creation reference, as the SDK's factory does. Class
// records are kept as PClassInfo2 and served as PClassInfo, PClassInfo2 and
// PClassInfoW. Reference counted; the module keeps one instance at a time
// (see the module entry), and the destructor tells it through a callback.

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace ktr::sdk {

class PluginFactory : public Steinberg::IPluginFactory3 {
public:
    using CreateFunction = Steinberg::FUnknown* (*)(void* context);
    using DestroyedCallback = void (*)(PluginFactory*);

    explicit PluginFactory(const Steinberg::PFactoryInfo& info, DestroyedCallback onDestroyed = nullptr);
    virtual ~PluginFactory();

    // Called from the destructor with this object.
    void setDestroyedCallback(DestroyedCallback onDestroyed) { destroyed = onDestroyed; }

    // Appends a class record; false when the record is null.
    bool registerClass(const Steinberg::PClassInfo2* info, CreateFunction create, void* context = nullptr);

    // Adds a reference unless the count has already reached 0 (the object is
    // being destroyed); lets a module-wide pointer hand the factory out safely.
    bool tryAddRef();

    // IPluginFactory
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) override;
    // IPluginFactory2
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    // IPluginFactory3
    Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index,
                                                      Steinberg::PClassInfoW* info) override;
    Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;

    // FUnknown
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    struct ClassEntry {
        Steinberg::PClassInfo2 info;
        CreateFunction create;
        void* context;
    };

    Steinberg::PFactoryInfo factoryInfo;
    std::vector<ClassEntry> classes;
    std::atomic<Steinberg::int32> refCount{1};
    DestroyedCallback destroyed;
};

} // namespace ktr::sdk
