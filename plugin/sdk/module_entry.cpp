/*
 * Counts entries into the module and keeps its handle in atomics that the entry points of both
 * platforms share. Each exit goes through exitModule, which runs the hook when the count comes
 * down to 0.
 */
#include "plugin/sdk/module_entry.h"

#include "pluginterfaces/base/fplatform.h"

#include <atomic>

#if SMTG_OS_WINDOWS
#include <windows.h>
#endif

namespace ktr::sdk {
namespace {

std::atomic<int> gEntryCount{0};
std::atomic<void*> gModuleHandle{nullptr};
std::atomic<void (*)()> gExitHook{nullptr};

bool enterModule()
{
    gEntryCount.fetch_add(1);
    return true;
}

bool exitModule()
{
    int left = gEntryCount.fetch_sub(1) - 1;
    // An exit without an entry takes the count from 0 to -1; adding 1 restores it, and the hook
    // does not run.
    if (left < 0) {
        gEntryCount.fetch_add(1);
        return false;
    }
    if (left == 0)
        if (void (*hook)() = gExitHook.load())
            hook();
    return true;
}

} // namespace

void* moduleHandle()
{
    return gModuleHandle.load();
}

int moduleEntryCount()
{
    return gEntryCount.load();
}

void setModuleExitHook(void (*hook)())
{
    gExitHook.store(hook);
}

} // namespace ktr::sdk

#if SMTG_OS_WINDOWS

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        ktr::sdk::gModuleHandle.store(instance);
    return TRUE;
}

SMTG_EXPORT_SYMBOL bool InitDll()
{
    return ktr::sdk::enterModule();
}

SMTG_EXPORT_SYMBOL bool ExitDll()
{
    return ktr::sdk::exitModule();
}

} // extern "C"

#else

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle)
{
    // Only the entry that finds the count at 0 stores its handle; nested entries keep the first
    // one.
    if (ktr::sdk::gEntryCount.load() == 0)
        ktr::sdk::gModuleHandle.store(sharedLibraryHandle);
    return ktr::sdk::enterModule();
}

SMTG_EXPORT_SYMBOL bool ModuleExit()
{
    bool ok = ktr::sdk::exitModule();
    // Cleared after exitModule has returned, so the exit hook can still read moduleHandle().
    if (ok && ktr::sdk::gEntryCount.load() == 0)
        ktr::sdk::gModuleHandle.store(nullptr);
    return ok;
}

} // extern "C"

#endif
