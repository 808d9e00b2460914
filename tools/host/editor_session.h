#pragma once
// EditorSession (Windows): the plug-in's editor opened the way a host opens
// it, for the editor command and the end-to-end tests.
//
// open() asks the controller for the view "editor", gives the controller a
// recording component handler, and makes a top-level host window whose
// client area has the view's size, with an IPlugFrame whose resizeView
// resizes that window and calls the view's onSize inside the call (or
// refuses, when refuseResize is set). attach() / remove() are the host's
// attached(parent, "HWND") / removed(); pump() runs the message loop until
// it is idle (painting included).
//
// Input goes to the editor's child window as the system delivers it:
// press / release / click and move by SendMessageW at client points, the
// wheel by PostMessageW at screen points, keys with Ctrl held through
// SetKeyboardState, characters as WM_CHAR. readBack() copies the child's
// pixels with BitBlt into a 32-bit top-down DIB (the window does not answer
// WM_PRINTCLIENT, so PrintWindow would not see its frame).

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

namespace ktr::host {

class SessionFrame;
class RecordingComponentHandler;

class EditorSession {
public:
    static std::unique_ptr<EditorSession> open(Steinberg::Vst::IEditController* controller,
                                               std::string& error);
    ~EditorSession();
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    Steinberg::IPlugView* view() const { return plugView; }
    HWND parent() const { return hostWindow; }

    bool attach();
    bool remove();
    void pump();

    // The editor's child windows of the host window, and the first of them.
    int childCount() const;
    HWND child() const;
    // Client size of the host window and of the editor window.
    SIZE parentClientSize() const;
    SIZE childClientSize() const;

    // A host-side resize (the user drags the host window): the size is
    // constrained by the view, the host window follows, then onSize.
    bool hostResize(int height);
    bool refuseResize = false;
    int resizeRequests() const;

    void press(int x, int y);
    void release(int x, int y);
    void click(int x, int y);
    void move(int x, int y);
    void wheel(int x, int y, int notches);
    void key(unsigned virtualKey, bool control);
    void typeChar(char16_t unit);

    // The edits the controller reported ("begin 3", "perform 3 0.5", "end 3").
    const std::vector<std::string>& edits() const;

    bool readBack(std::vector<std::uint32_t>& pixels, int& width, int& height) const;

private:
    EditorSession() = default;
    void resizeHostWindow(int width, int height);

    Steinberg::Vst::IEditController* editController = nullptr;
    Steinberg::IPlugView* plugView = nullptr;
    SessionFrame* frame = nullptr;
    RecordingComponentHandler* handler = nullptr;
    HWND hostWindow = nullptr;
    bool attached = false;

    friend class SessionFrame;
};

// Private memory of the process in bytes (for the memory per open view).
std::uint64_t processPrivateBytes();

} // namespace ktr::host

#endif
