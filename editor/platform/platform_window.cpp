/*
 * Decides whether an editor window can be made and by whom: an installed test factory or the
 * native code of the platform. Both sit behind the same checks of platform type and parent, so a
 * test factory never sees a request that those checks refuse.
 */
#include "editor/platform/platform_window.h"

#include <cstring>

namespace ktr {

namespace {
// Null selects the native window.
PlatformWindowFactory gTestFactory = nullptr;
}

// The native form, where one exists (win_window.cpp); elsewhere none.
std::unique_ptr<PlatformWindow> createNativeWindow(EditorView* view, ui::EditorUi* ui, void* parent,
                                                   int width, int height);

std::unique_ptr<PlatformWindow> createPlatformWindow(EditorView* view, ui::EditorUi* ui, void* parent,
                                                     const char* platformType, int width, int height)
{
    if (platformType == nullptr || std::strcmp(platformType, "HWND") != 0 || parent == nullptr)
        return nullptr;
    if (gTestFactory != nullptr) return gTestFactory(view, ui, parent, width, height);
    return createNativeWindow(view, ui, parent, width, height);
}

void setPlatformWindowFactoryForTesting(PlatformWindowFactory factory)
{
    gTestFactory = factory;
}

} // namespace ktr
