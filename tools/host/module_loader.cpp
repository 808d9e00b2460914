/*
 * Hides the two platforms' library calls behind four functions with equal signatures, so that
 * load() and the destructor differ only in the entry and exit symbols. load() stores each thing it
 * gains in the LoadedModule at once. When a step fails, it returns null and the destructor of the
 * half-built object undoes just the steps that were reached.
 */
#include "tools/host/module_loader.h"

#include "tools/host/utf8_path.h"

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ktr::host {

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
constexpr const char* kArchFolder = "x86_64-win";
constexpr const char* kBinarySuffix = ".vst3";

void* openLibrary(const std::string& p) { return LoadLibraryW(utf8Path(p).wstring().c_str()); }
void* symbol(void* lib, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
void closeLibrary(void* lib) { FreeLibrary(static_cast<HMODULE>(lib)); }
std::string lastError() { return "LoadLibraryW failed, error " + std::to_string(GetLastError()); }
#else
constexpr const char* kArchFolder = "x86_64-linux";
constexpr const char* kBinarySuffix = ".so";

// RTLD_NOW resolves undefined functions at once, so a missing one fails here and not in the middle
// of a run. RTLD_LOCAL keeps the module's symbols from serving libraries loaded later.
void* openLibrary(const std::string& p) { return dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL); }
void* symbol(void* lib, const char* name) { return dlsym(lib, name); }
void closeLibrary(void* lib) { dlclose(lib); }
std::string lastError()
{
    // dlerror answers null when no error is pending, and a std::string must not be built from
    // null.
    const char* e = dlerror();
    return e != nullptr ? e : "dlopen failed";
}
#endif

} // namespace

std::string resolveModuleBinary(const std::string& bundleOrBinary)
{
    fs::path p = utf8Path(bundleOrBinary);
    std::error_code ec;
    // A path that does not exist also comes back unchanged; opening it then fails with that path
    // in the message.
    if (!fs::is_directory(p, ec))
        return bundleOrBinary;
    fs::path bundle = p;
    // A trailing separator, as in "Foo.vst3/", leaves the file name empty, and the stem below
    // would be empty too.
    if (bundle.filename().empty())
        bundle = bundle.parent_path();
    fs::path binary = bundle / "Contents" / kArchFolder / bundle.stem();
    // Appends to the name without replacing an extension: "A.1.vst3" has the stem "A.1" and gives
    // "A.1.so" on Linux.
    binary += kBinarySuffix;
    return pathUtf8(binary);
}

std::unique_ptr<LoadedModule> LoadedModule::load(const std::string& bundleOrBinary, std::string& error)
{
    std::unique_ptr<LoadedModule> module(new LoadedModule());
    module->path = resolveModuleBinary(bundleOrBinary);
    module->library = openLibrary(module->path);
    if (module->library == nullptr) {
        error = module->path + ": " + lastError();
        return nullptr;
    }
#if defined(_WIN32)
    using EntryProc = bool (*)();
    // A module without InitDll is accepted here; only one that answers false is refused. On the
    // other platform the entry is required and receives the library handle.
    auto entry = reinterpret_cast<EntryProc>(symbol(module->library, "InitDll"));
    if (entry != nullptr && !entry()) {
        error = module->path + ": InitDll answered false";
        return nullptr;
    }
#else
    using EntryProc = bool (*)(void*);
    auto entry = reinterpret_cast<EntryProc>(symbol(module->library, "ModuleEntry"));
    if (entry == nullptr) {
        error = module->path + ": no ModuleEntry";
        return nullptr;
    }
    if (!entry(module->library)) {
        error = module->path + ": ModuleEntry answered false";
        return nullptr;
    }
#endif
    // Set only once the entry step has passed, so the destructor never calls the exit function for
    // a module that refused to start.
    module->entered = true;
    auto getFactory = reinterpret_cast<GetFactoryProc>(symbol(module->library, "GetPluginFactory"));
    if (getFactory == nullptr) {
        error = module->path + ": no GetPluginFactory";
        return nullptr;
    }
    module->pluginFactory = getFactory();
    if (module->pluginFactory == nullptr) {
        error = module->path + ": GetPluginFactory answered null";
        return nullptr;
    }
    return module;
}

// The factory's code lives in the library, so it is released before the exit call, and unloading
// comes last. Plug-in instances made from this module must be gone by then.
LoadedModule::~LoadedModule()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (library != nullptr) {
        if (entered) {
#if defined(_WIN32)
            if (auto exitProc = reinterpret_cast<bool (*)()>(symbol(library, "ExitDll")))
                exitProc();
#else
            if (auto exitProc = reinterpret_cast<bool (*)()>(symbol(library, "ModuleExit")))
                exitProc();
#endif
        }
        closeLibrary(library);
    }
}

} // namespace ktr::host
