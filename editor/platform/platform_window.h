#pragma once
// PlatformWindow: the native window the editor view owns while it is attached.
//
// The view creates it with createPlatformWindow when the host attaches the
// view to a parent window, and deletes it on removal. The window owns the
// canvas every paint fills from scratch, copies the frame to the screen and
// turns native input into the editor model's calls. Operations:
//   setSize(w, h)      move and size the window inside its parent
//   invalidate()       ask for a repaint of the whole window
//   setCursor(shape)   0 arrow, 1 hand, 2 I-beam, 3 vertical resize (other: arrow)
//   setFocus(take)     take the keyboard focus; false leaves it where it is
//   clipboardText()    the clipboard's text as UTF-8, "" when there is none
//
// createPlatformWindow gives null unless the platform type is exactly "HWND"
// and the parent is set, and null wherever no native window exists (Linux,
// or a window that could not be created). Tests may install a factory that
// createPlatformWindow uses in place of the native window.
//
// shellOpen hands a path or an address to the desktop shell (ignored where
// there is none); screenWorkAreaHeight is the height of the screen's work
// area, 768 when it cannot be read.
// Everything runs on the host's user-interface thread.

#include <memory>
#include <string>
#include <string_view>

namespace ktr {

class EditorView;
namespace ui {
class EditorUi;
}

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    virtual void setSize(int width, int height) = 0;
    virtual void invalidate() = 0;
    virtual void setCursor(int shape) = 0;
    virtual void setFocus(bool take) = 0;
    virtual std::string clipboardText() { return {}; }
};

using PlatformWindowFactory = std::unique_ptr<PlatformWindow> (*)(EditorView* view, ui::EditorUi* ui,
                                                                  void* parent, int width, int height);

std::unique_ptr<PlatformWindow> createPlatformWindow(EditorView* view, ui::EditorUi* ui, void* parent,
                                                     const char* platformType, int width, int height);

// Test hook: a factory used in place of the native window (null restores it).
void setPlatformWindowFactoryForTesting(PlatformWindowFactory factory);

void shellOpen(std::string_view utf8);
int screenWorkAreaHeight();

// The module is being left: drop what the windows registered with the
// system once no window is open (a later window registers it again).
void releaseWindowResources();

} // namespace ktr
