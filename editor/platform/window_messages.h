#pragma once
// The native window's message handling, written once for the Win32 window and
// for the tests that drive it without a system window.
//
// handleWindowMessage(window, message, wParam, lParam) answers one message.
// The window type provides:
//   ui                      the model: paint through window.paint(), and
//                           onKey, onChar, onMouseDown/Up/Move/Leave,
//                           onMouseWheel, onFocusLost, wantsKeyboard
//   leaveTracking, chars    a leave notification is requested; the
//                           SurrogatePairing of WM_CHAR
//   defaultProc(m, w, l)    DefWindowProcW
//   sendToParent(m, w, l)   the message sent to the parent window
//   paint()                 the whole frame to the screen (WM_PAINT)
//   showCursor()            SetCursor of the window's cursor
//   takeFocus(), takeCapture(), hasCapture(), releaseCapture()
//                           releaseCapture delivers the capture change at once
//   trackMouseLeave()       asks for WM_MOUSELEAVE, true when granted
//   screenToClient(x, y)    screen point to client point
//   modifiers()             editor modifier bits of the keyboard now
//
// Keys and characters the model does not take while it wants no keyboard go
// to the parent window, so the host's shortcuts keep working after a click
// gave the editor the focus; a key the parent sends back is not passed on
// again. After a model call that can re-enter the window (the host may
// resize or close the editor from inside it) the window is not touched.

#include "editor/platform/window_input.h"

#include <cstdint>

namespace ktr {

namespace detail {

inline int lowWordSigned(std::intptr_t lParam)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lParam & 0xFFFF));
}

inline int highWordSigned(std::intptr_t lParam)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((lParam >> 16) & 0xFFFF));
}

// One forwarding at a time on the user-interface thread: a key the parent
// sends back to the editor goes to DefWindowProcW instead of round again.
// Kept outside the window, which the parent may destroy meanwhile.
inline bool& keyForwardingActive()
{
    thread_local bool active = false;
    return active;
}

template <class Window>
std::intptr_t passKeyToParent(Window& window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    bool& active = keyForwardingActive();
    if (active) return window.defaultProc(message, wParam, lParam);
    active = true;
    const std::intptr_t result = window.sendToParent(message, wParam, lParam);
    active = false;
    return result;
}

template <class Window>
std::intptr_t unhandledKey(Window& window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!window.ui->wantsKeyboard()) return passKeyToParent(window, message, wParam, lParam);
    return window.defaultProc(message, wParam, lParam);
}

template <class Window>
std::intptr_t handleChar(Window& window, std::uintptr_t wParam, std::intptr_t lParam)
{
    const auto unit = static_cast<std::uint16_t>(wParam & 0xFFFF);
    const std::uint16_t high = window.chars.pendingHighSurrogate;
    const std::uint32_t c = window.chars.feed(unit);
    if (c == kAwaitingLowSurrogate) return 0;
    const bool paired = c >= 0x10000;
    if (c >= 0x20 && window.ui->onChar(c)) return 0;
    if (window.ui->wantsKeyboard()) return c >= 0x20 ? window.defaultProc(wm::kChar, wParam, lParam) : 0;
    // The parent gets the character as it was typed: both halves of a pair.
    if (paired) passKeyToParent(window, wm::kChar, high, lParam);
    return passKeyToParent(window, wm::kChar, wParam, lParam);
}

} // namespace detail

template <class Window>
std::intptr_t handleWindowMessage(Window& window, unsigned message, std::uintptr_t wParam,
                                  std::intptr_t lParam)
{
    const int x = detail::lowWordSigned(lParam);
    const int y = detail::highWordSigned(lParam);
    switch (message) {
    case wm::kPaint:
        window.paint();
        return 0;
    case wm::kEraseBackground:
        return 1; // the paint covers every pixel
    case wm::kSetCursor:
        if ((lParam & 0xFFFF) == wm::kHitClient) {
            window.showCursor();
            return 1;
        }
        return window.defaultProc(message, wParam, lParam);
    case wm::kGetDialogCode:
        return wm::kDialogCode;
    case wm::kKeyDown: {
        const int modifiers = window.modifiers();
        const int key = windowKeyToEditorKey(static_cast<unsigned>(wParam), modifiers);
        if (key != kEditorKeyNone && window.ui->onKey(key, modifiers)) return 0;
        return detail::unhandledKey(window, message, wParam, lParam);
    }
    case wm::kKeyUp:
        return detail::unhandledKey(window, message, wParam, lParam);
    case wm::kChar:
        return detail::handleChar(window, wParam, lParam);
    case wm::kKillFocus:
        window.ui->onFocusLost();
        return 0;
    case wm::kMouseMove:
        if (!window.leaveTracking) window.leaveTracking = window.trackMouseLeave();
        window.ui->onMouseMove(x, y);
        return 0;
    case wm::kLeftButtonDown:
    case wm::kLeftButtonDoubleClick:
        window.takeFocus();
        window.takeCapture();
        window.ui->onMouseDown(x, y, message == wm::kLeftButtonDoubleClick);
        return 0;
    case wm::kLeftButtonUp: {
        auto* ui = window.ui;
        if (window.hasCapture()) window.releaseCapture(); // the model first sees the capture change
        ui->onMouseUp(x, y);
        return 0;
    }
    case wm::kMouseWheel: {
        int cx = x, cy = y;
        window.screenToClient(cx, cy);
        if (cx < 0 || cy < 0) return window.defaultProc(message, wParam, lParam);
        window.ui->onMouseWheel(cx, cy, wheelNotches(static_cast<std::int16_t>((wParam >> 16) & 0xFFFF)));
        return 0;
    }
    case wm::kCaptureChanged:
        window.ui->onMouseUp(-1, -1);
        return 0;
    case wm::kMouseLeave:
        window.leaveTracking = false;
        window.ui->onMouseLeave();
        return 0;
    default:
        return window.defaultProc(message, wParam, lParam);
    }
}

} // namespace ktr
