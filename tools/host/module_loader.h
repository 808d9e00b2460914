#pragma once
// Loads a VST 3 module the way a host does: resolves the bundle folder to its
// binary (Contents/x86_64-linux/<name>.so or Contents/x86_64-win/<name>.vst3),
// opens it with dlopen / LoadLibraryW, calls the module entry (ModuleEntry or
// InitDll) and GetPluginFactory. The destructor releases the factory, calls
// the module exit and unloads the library.

#include "pluginterfaces/base/ipluginbase.h"

#include <memory>
#include <string>

namespace ktr::host {

class LoadedModule {
public:
    // Null with a message in error when anything fails.
    static std::unique_ptr<LoadedModule> load(const std::string& bundleOrBinary, std::string& error);
    ~LoadedModule();

    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    Steinberg::IPluginFactory* factory() const { return pluginFactory; }
    const std::string& binaryPath() const { return path; }

private:
    LoadedModule() = default;

    std::string path;
    void* library = nullptr;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    bool entered = false;
};

// The module binary inside a bundle folder; a path to a file is returned as it is.
std::string resolveModuleBinary(const std::string& bundleOrBinary);

} // namespace ktr::host
