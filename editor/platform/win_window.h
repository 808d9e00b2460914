#pragma once
// Pieces of the Win32 editor window that its tests reach directly (Windows
// builds only; the window itself is made by createPlatformWindow).
//
//   kEditorWindowClass   the window class "VQ_TessaloomEditor_17"
//   windowProc           the class's window procedure
//   currentModifiers()   editor modifier bits from GetKeyState (Shift,
//                        Control, Alt; the key's high bit)
//   liveEditorWindows()  editor windows that exist now
//
// The class is registered on the first window and again whenever the class
// of that name is missing or carries another window procedure (a copy of the
// module loaded before, or any other owner); a failed registration is tried
// again on the next window. releaseWindowResources unregisters it once no
// window is left.

#include <windows.h>

namespace ktr {

inline constexpr wchar_t kEditorWindowClass[] = L"VQ_TessaloomEditor_17";
inline constexpr wchar_t kEditorWindowTitle[] = L"TessaloomVQ";

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
int currentModifiers();
int liveEditorWindows();

} // namespace ktr
