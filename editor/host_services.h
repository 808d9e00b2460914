// HostServices: what the editor model needs from its host, the view.
//
// The model reaches the window, the host frame and the desktop shell only
// through this interface, so it can be built and driven without a window.
// Slot order is fixed (the view implements it):
//   destructor, invalidate, setCursor, requestResize, openFolder, openUrl,
//   workAreaHeight, setFocus, clipboardText.
// The destructor is protected: the view is reference counted and nothing
// deletes it through this interface.
//
//   invalidate()            repaint the whole window
//   setCursor(shape)        0 arrow, 1 hand, 2 I-beam, 3 vertical resize
//   requestResize(height)   ask the host for a window height; true when the
//                           window has that height afterwards
//   openFolder(utf8Path), openUrl(utf8Address)   hand over to the shell
//   workAreaHeight()        height of the screen's work area in pixels
//   setFocus(wanted)        keyboard focus for the window (or give it back)
//   clipboardText()         the clipboard's text as UTF-8, "" by default
#pragma once

#include <string>

namespace ktr::ui {

inline constexpr int kCursorArrow = 0;
inline constexpr int kCursorHand = 1;
inline constexpr int kCursorIBeam = 2;
inline constexpr int kCursorResizeVertical = 3;

class HostServices {
public:
    virtual void invalidate() = 0;
    virtual void setCursor(int shape) = 0;
    virtual bool requestResize(int height) = 0;
    virtual void openFolder(const std::string& utf8Path) = 0;
    virtual void openUrl(const std::string& utf8Address) = 0;
    virtual int workAreaHeight() = 0;
    virtual void setFocus(bool wanted) = 0;
    virtual std::string clipboardText() { return {}; }

protected:
    virtual ~HostServices() = default;
};

} // namespace ktr::ui
