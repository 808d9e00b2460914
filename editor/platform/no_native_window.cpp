// Builds without a native window system: no window, no shell, a work area of
// the fallback height.
#include "editor/platform/platform_window.h"

namespace ktr {

std::unique_ptr<PlatformWindow> createNativeWindow(EditorView*, ui::EditorUi*, void*, int, int)
{
    return nullptr;
}

void shellOpen(std::string_view) {}

int screenWorkAreaHeight()
{
    return 768;
}

void releaseWindowResources() {}

} // namespace ktr
