#pragma once
// The module entry of the plug-in library.
//
// Windows: DllMain keeps the instance handle; InitDll and ExitDll count their
// calls, initialising the module on the first InitDll and terminating it on
// the last ExitDll (an ExitDll without a matching InitDll answers false).
// Linux: ModuleEntry (with the dlopen handle) and ModuleExit count the same
// way. The plug-in registers no module initialisation of its own, so both
// steps only track the count and the handle.

namespace ktr::sdk {

// The module's handle: the HINSTANCE on Windows (kept from DllMain), the
// handle passed to ModuleEntry on Linux; null before the library is entered.
void* moduleHandle();

// Number of InitDll / ModuleEntry calls not yet matched by an exit call.
int moduleEntryCount();

} // namespace ktr::sdk
