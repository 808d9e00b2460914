/*
 * Connects the host's view calls to the editor model and the native window. Sizes arrive in
 * onSize, which updates the base class's rect, then the window, then the model; the model's own
 * resize wish goes out through requestResize and returns by that same onSize. The model lives as
 * long as the view, but the window only while attached, so calls passed on to it check for null
 * first.
 */
#include "editor/editor_view.h"

#include "editor/host_key_translation.h"
#include "editor/preset_files.h"
#include "plugin/controller.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace ktr {

using namespace Steinberg;

EditorView::EditorView(Controller* owner) : CPluginView(nullptr), controller(owner)
{
    // Taken before the model exists, since the model uses the controller from its constructor on.
    // A constructor that throws runs no destructor, so the catch below gives the reference back.
    if (controller != nullptr) controller->addRef();
    try {
        ui = std::make_unique<ui::EditorUi>(controller, this);
        const int height = ui->initialHeight();
        // Passing false marks this as the opening height, not one the user picked, so the
        // controller does not store it.
        ui->setWindowHeight(height, false);
        rect = ViewRect(0, 0, kEditorWidth, height);
    } catch (...) {
        if (controller != nullptr) controller->release();
        throw;
    }
}

EditorView::~EditorView()
{
    try {
        // A view destroyed while attached ends typing as removal would.
        if (window != nullptr || isAttached()) ui->onFocusLost();
    } catch (...) {
    }
    // The window goes before the model because it was created with a pointer to it.
    window.reset();
    if (controller != nullptr) controller->forgetEditor(this);
    platformType.clear();
    ui.reset();
    setFrame(nullptr);
    if (controller != nullptr) controller->release(); // last: the model above still used it
}

tresult PLUGIN_API EditorView::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, "HWND") == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API EditorView::attached(void* parent, FIDString type)
{
    try {
        // Stored before the base call, which runs attachedToParent, and that reads it.
        platformType = type != nullptr ? type : "";
        return CPluginView::attached(parent, type);
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API EditorView::removed()
{
    try {
        return CPluginView::removed();
    } catch (...) {
        // If ending the typing threw, removedFromParent never reached its own reset.
        window.reset();
        return kResultFalse;
    }
}

void EditorView::attachedToParent()
{
    window.reset();
    window = createPlatformWindow(this, ui.get(), systemWindow, platformType.c_str(), rect.getWidth(),
                                  rect.getHeight());
}

void EditorView::removedFromParent()
{
    ui->onFocusLost(); // a typed fader value is committed, a preset name cancelled
    window.reset();
}

tresult PLUGIN_API EditorView::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    try {
        if (!ui->wantsKeyboard()) return kResultFalse; // the host keeps the key
        const HostKeyInput input = translateHostKey(key, keyCode, modifiers, hostChars);
        switch (input.kind) {
        case HostKeyInput::kPending:
            return kResultTrue; // the second half completes the character
        case HostKeyInput::kKey:
            return ui->onKey(input.key, input.modifiers) ? kResultTrue : kResultFalse;
        case HostKeyInput::kCharacter:
            return ui->onChar(input.character) ? kResultTrue : kResultFalse;
        case HostKeyInput::kIgnored:
            break;
        }
        return kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API EditorView::onSize(ViewRect* newSize)
{
    try {
        // The base class copies the new size into rect first; the two calls below read it.
        const tresult result = CPluginView::onSize(newSize);
        if (window != nullptr) window->setSize(rect.getWidth(), rect.getHeight());
        ui->setWindowHeight(rect.getHeight(), true);
        return result;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API EditorView::setFrame(IPlugFrame* frame)
{
    // The base keeps a plain pointer; the view holds a reference.
    if (frame != nullptr) frame->addRef();
    // The new frame already has its reference, so setting the same frame again cannot destroy it
    // in between.
    IPlugFrame* old = plugFrame;
    plugFrame = frame;
    if (old != nullptr) old->release();
    return kResultTrue;
}

tresult PLUGIN_API EditorView::canResize()
{
    return kResultTrue;
}

tresult PLUGIN_API EditorView::checkSizeConstraint(ViewRect* r)
{
    if (r == nullptr) return kResultFalse;
    r->right = r->left + kEditorWidth;
    // Heights of 100, 700 and 1200 become 136, 700 and 1018; the top left corner stays put.
    r->bottom = r->top + std::max(ui::kMinWindowHeight, std::min(ui::kMaxWindowHeight, r->bottom - r->top));
    return kResultOk;
}

void EditorView::parameterChanged(int, double)
{
    invalidate();
}

void EditorView::invalidate()
{
    if (window != nullptr) window->invalidate();
}

void EditorView::setCursor(int shape)
{
    if (window != nullptr) window->setCursor(shape);
}

bool EditorView::requestResize(int height)
{
    if (height == rect.getHeight()) return true;
    IPlugFrame* frame = plugFrame;
    if (frame == nullptr) return false;
    // The host calls onSize from inside resizeView and may drop its own
    // references meanwhile: both objects stay alive until the answer is read.
    addRef();
    frame->addRef();
    ViewRect wanted(0, 0, kEditorWidth, height);
    const tresult result = frame->resizeView(this, &wanted);
    // kResultOk alone is not enough: a host that grants 700 when asked for 822 has set rect to 700
    // through onSize, and the answer is false. It goes into a local because release may destroy
    // this view.
    const bool ok = result == kResultOk && rect.getHeight() == height;
    frame->release();
    release();
    return ok;
}

void EditorView::openFolder(const std::string& utf8Path)
{
    // "open" on a file would run it.
    std::error_code error;
    // This overload of is_directory reports a missing path as false instead of throwing.
    if (std::filesystem::is_directory(ui::utf8ToPath(utf8Path), error))
        shellOpen(utf8Path);
}

void EditorView::openUrl(const std::string& utf8Address)
{
    shellOpen(utf8Address);
}

int EditorView::workAreaHeight()
{
    return screenWorkAreaHeight();
}

void EditorView::setFocus(bool wanted)
{
    if (window != nullptr) window->setFocus(wanted);
}

std::string EditorView::clipboardText()
{
    return window != nullptr ? window->clipboardText() : std::string();
}

} // namespace ktr
