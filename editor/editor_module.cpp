// Part of the module only: when the library loads, the controller gets its
// editor, and the last module exit gives back the window class.
#include "editor/editor_hooks.h"
#include "editor/platform/platform_window.h"
#include "plugin/sdk/module_entry.h"

namespace {

struct EditorInstaller {
    EditorInstaller()
    {
        ktr::installEditor();
        ktr::sdk::setModuleExitHook(&ktr::releaseWindowResources);
    }
};

const EditorInstaller gInstaller;

} // namespace
