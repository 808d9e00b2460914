#pragma once
// The module entry of the plug-in library.
//
// Windows: DllMain keeps the instance handle; InitDll and ExitDll count their
// calls, initialising the module on the first InitDll and terminating it on
// the last ExitDll (an ExitDll without a matching InitDll answers false).
// Linux: ModuleEntry (with the dlopen handle) and ModuleExit count the same
// way. Initialisation only tracks the count and the handle; the last exit
// call also runs the module exit hook.

namespace ktr::sdk {

// The module's handle: the HINSTANCE on Windows (kept from DllMain), the
// handle passed to ModuleEntry on Linux; null before the library is entered.
void* moduleHandle();

// Number of InitDll / ModuleEntry calls not yet matched by an exit call.
int moduleEntryCount();

// Called when the last exit call leaves the module (null: nothing). The
// editor sets it to give back what its windows registered with the system.
void setModuleExitHook(void (*hook)());

} // namespace ktr::sdk
