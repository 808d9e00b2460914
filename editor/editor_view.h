#pragma once
// EditorView: the plug-in's VST 3 view, handed to the host by the controller's
// createView("editor").
//
// Fixed width kEditorWidth (614), height 136..1018 negotiated with the host;
// platform type "HWND" only. It owns the editor model (EditorUi, alive as long
// as the view, so scroll and open panels survive a re-attach) and, between
// attached and removed, the native window (a fresh one on every attach). It is
// the model's HostServices: repaint, cursor and focus go to the window,
// resizes to the host's IPlugFrame, folders and addresses to the shell.
//
// Lifetime: the host owns the view by reference count. The view holds a
// reference to its controller (released last) so that a host releasing the
// controller first leaves nothing dangling, and one to the frame the host set.
// Destroying a view that is still attached ends typing as removal does (a
// typed fader value is committed). No exception leaves an IPlugView call.
//
// Keys from the host (onKeyDown): only while the model wants the keyboard;
// the host's virtual keys map to editor keys, Command+A / Command+V (Alt up:
// Ctrl+Alt is AltGr) to select all / paste, other characters go to the model
// one code point at a time (surrogate pairs joined, control characters and
// Command chords left to the host).
// Everything runs on the host's user-interface thread.

#include "editor/editor_ui.h"
#include "editor/host_services.h"
#include "editor/platform/platform_window.h"
#include "editor/platform/window_input.h"

#include "public.sdk/source/common/pluginview.h"

#include <memory>
#include <string>

namespace ktr {

class Controller;

inline constexpr int kEditorWidth = ui::kEditorWidth;

class EditorView : public Steinberg::CPluginView, public ui::HostServices {
public:
    explicit EditorView(Controller* controller);
    ~EditorView() override;

    // IPlugView
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // CPluginView notifications.
    void attachedToParent() override;
    void removedFromParent() override;

    // The host changed a parameter: repaint.
    void parameterChanged(int id, double value);

    // HostServices
    void invalidate() override;
    void setCursor(int shape) override;
    bool requestResize(int height) override;
    void openFolder(const std::string& utf8Path) override;
    void openUrl(const std::string& utf8Address) override;
    int workAreaHeight() override;
    void setFocus(bool wanted) override;
    std::string clipboardText() override;

    Steinberg::IPlugFrame* frame() const { return plugFrame; }

    Controller* controller;
    std::unique_ptr<ui::EditorUi> ui;
    std::unique_ptr<PlatformWindow> window;
    std::string platformType;

private:
    SurrogatePairing hostChars; // characters arrive one UTF-16 unit at a time
};

} // namespace ktr
