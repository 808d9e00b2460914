// Keys and focus: the message dialog and the popup menu consume every key
// while open; a running typing field takes the editing keys; the About panel
// closes on Escape. The editor has no shortcuts of its own.
#include "editor/editor_ui.h"
#include "editor/platform/window_input.h"

namespace ktr::ui {

namespace {

constexpr int kLastEditorKey = kEditorKeyPaste;

} // namespace

bool EditorUi::wantsKeyboard() const
{
    return textEntry.field != kNoTextField || menu.open || message.open || aboutOpen;
}

void EditorUi::closeMessage(int button)
{
    const std::function<void(int)> callback = message.onButton;
    message = MessageDialog{};
    host->setFocus(wantsKeyboard());
    if (callback)
        callback(button);
    host->invalidate();
}

void EditorUi::chooseMenuItem(int index)
{
    const std::function<void(int)> callback = menu.onChoose;
    const int id = index >= 0 && index < static_cast<int>(menu.items.size()) ? menu.items[index].id : 0;
    menu.open = false;
    host->setFocus(wantsKeyboard());
    // The menu is closed before the callback runs, so the callback may open
    // the next menu or a message.
    if (index >= 0 && callback)
        callback(id);
    host->invalidate();
}

bool EditorUi::menuKey(int key)
{
    const int n = static_cast<int>(menu.items.size());
    if (key == kEditorKeyDown || key == kEditorKeyUp) {
        const int direction = key == kEditorKeyDown ? 1 : -1;
        int index = menu.hover;
        for (int tries = 0; tries < n; ++tries) {
            if (index < 0)
                index = direction > 0 ? 0 : n - 1;
            else
                index = (index + direction + n) % n;
            if (isMenuItemSelectable(menu.items, index)) {
                menu.hover = index;
                break;
            }
        }
        host->invalidate();
    } else if (key == kEditorKeyReturn) {
        if (isMenuItemSelectable(menu.items, menu.hover))
            chooseMenuItem(menu.hover);
    } else if (key == kEditorKeyEscape) {
        chooseMenuItem(-1);
    }
    return true;
}

bool EditorUi::onKey(int key, int modifiers)
{
    if (message.open) {
        if (key == kEditorKeyReturn)
            closeMessage(message.defaultButton);
        else if (key == kEditorKeyEscape)
            closeMessage(message.buttons.size() >= 2 ? -1 : 0);
        return true;
    }
    if (menu.open)
        return menuKey(key);
    if (textEntry.field != kNoTextField)
        return key >= 1 && key <= kLastEditorKey && typingKey(key, modifiers);
    if (aboutOpen && key == kEditorKeyEscape) {
        aboutOpen = false;
        host->setFocus(false);
        host->invalidate();
        return true;
    }
    return false;
}

void EditorUi::onFocusLost()
{
    // Also the view's removal: a drag cannot outlive its window, and the
    // host's edit gesture must close.
    draggedFader = -1;
    endFaderGesture();
    if (textEntry.field != kNoTextField)
        endTextEntry(textEntry.field >= 0);
}

} // namespace ktr::ui
