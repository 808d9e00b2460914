/*
 * Serves class records to the host and creates objects from them. registerClass fills the list,
 * the getClassInfo calls copy a record out in the layout asked for, and createInstance finds a
 * record by its class id and runs its create function. The factory owns itself through refCount:
 * release deletes it at 0, and the destructor then reports to the callback.
 */
#include "plugin/sdk/plugin_factory.h"

#include "pluginterfaces/base/funknown.h"

#include <cstring>
#include <new>

namespace ktr::sdk {

using namespace Steinberg;

namespace {

// Copies an 8-bit string into a UTF-16 field, zero-filled; the records hold ASCII.
template <size_t N>
void widen(char16 (&dst)[N], const char8* src)
{
    // Stopping at N - 1 leaves room for the terminator: a field of 64 units takes at most 63
    // characters. The second loop zeroes the rest, so no old content stays behind the text.
    size_t i = 0;
    for (; i + 1 < N && src[i] != 0; ++i)
        dst[i] = static_cast<char16>(static_cast<unsigned char>(src[i]));
    for (; i < N; ++i)
        dst[i] = 0;
}

} // namespace

PluginFactory::PluginFactory(const PFactoryInfo& info, DestroyedCallback onDestroyed)
    : factoryInfo(info), destroyed(onDestroyed)
{
}

PluginFactory::~PluginFactory()
{
    // Runs while the members are still alive. When release started the deletion the count is
    // already 0, so tryAddRef refuses new users during the callback.
    if (destroyed != nullptr)
        destroyed(this);
}

bool PluginFactory::registerClass(const PClassInfo2* info, CreateFunction create, void* context)
{
    if (info == nullptr || create == nullptr)
        return false;
    // The record is copied, so info may go away after the call. The context is kept as a bare
    // pointer and has to stay valid for as long as createInstance can pass it to create.
    classes.push_back(ClassEntry{*info, create, context});
    return true;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    std::memcpy(static_cast<void*>(info), &factoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses()
{
    return static_cast<int32>(classes.size());
}

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& src = classes[static_cast<size_t>(index)].info;
    // Zeroed first, so that any bytes the copies below do not reach are defined when the host
    // reads them.
    std::memset(static_cast<void*>(info), 0, sizeof(PClassInfo));
    std::memcpy(info->cid, src.cid, sizeof(TUID));
    info->cardinality = src.cardinality;
    std::memcpy(info->category, src.category, sizeof(info->category));
    std::memcpy(info->name, src.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    std::memcpy(static_cast<void*>(info), &classes[static_cast<size_t>(index)].info, sizeof(PClassInfo2));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (info == nullptr)
        return kInvalidArgument;
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& src = classes[static_cast<size_t>(index)].info;
    std::memset(static_cast<void*>(info), 0, sizeof(PClassInfoW));
    std::memcpy(info->cid, src.cid, sizeof(TUID));
    info->cardinality = src.cardinality;
    std::memcpy(info->category, src.category, sizeof(info->category));
    widen(info->name, src.name);
    info->classFlags = src.classFlags;
    std::memcpy(info->subCategories, src.subCategories, sizeof(info->subCategories));
    widen(info->vendor, src.vendor);
    widen(info->version, src.version);
    widen(info->sdkVersion, src.sdkVersion);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::setHostContext(FUnknown*)
{
    return kNotImplemented;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr)
        return kInvalidArgument;
    for (const ClassEntry& entry : classes) {
        // Class ids are 16 raw bytes that may contain zeros, hence memcmp rather than a string
        // compare. The first match settles the call, so a second record with the same id would
        // never be used.
        if (std::memcmp(entry.info.cid, cid, sizeof(TUID)) != 0)
            continue;
        FUnknown* instance = entry.create(entry.context);
        if (instance == nullptr)
            return kOutOfMemory;
        // The interface id arrives as a character pointer, while queryInterface takes a TUID, so
        // the bytes are copied into one.
        TUID wanted;
        std::memcpy(wanted, iid, sizeof(TUID));
        tresult result = instance->queryInterface(wanted, obj);
        // Drops the reference that create returned. After a successful query the caller's
        // reference keeps the object alive; after a failed one nothing else holds it and it goes
        // away here.
        instance->release();
        if (result != kResultOk) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

tresult PLUGIN_API PluginFactory::queryInterface(const TUID iid, void** obj)
{
    // Each macro line returns from the method on a match, after adding a reference for the caller.
    // FUnknown is answered through IPluginFactory, and the lines below the macros are reached only
    // when no id matched.
    QUERY_INTERFACE(iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory2::iid, IPluginFactory2)
    QUERY_INTERFACE(iid, obj, IPluginFactory3::iid, IPluginFactory3)
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPluginFactory)
    *obj = nullptr;
    return kNoInterface;
}

bool PluginFactory::tryAddRef()
{
    // A plain addRef could lift the count from 0 to 1 while release is already deleting the
    // object. A failed exchange reloads count, so the loop tests the fresh value and gives up once
    // it sees 0.
    int32 count = refCount.load(std::memory_order_acquire);
    while (count > 0)
        if (refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    return false;
}

uint32 PLUGIN_API PluginFactory::addRef()
{
    return static_cast<uint32>(refCount.fetch_add(1, std::memory_order_acq_rel) + 1);
}

uint32 PLUGIN_API PluginFactory::release()
{
    // fetch_sub returns the value before the subtraction, so only the thread that takes the count
    // from 1 to 0 deletes. The count starts at 1, which is the creator's reference. No member may
    // be touched after the delete.
    int32 left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32>(left);
}

} // namespace ktr::sdk
