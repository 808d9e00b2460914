// Keys and focus: the message dialog and the popup menu consume every key
// while open; a running typing field takes the editing keys; the About panel
// closes on Escape. The editor has no shortcuts of its own.
#include "editor/editor_ui.h"

namespace ktr::ui {

namespace {

constexpr int kKeyReturn = 1;
constexpr int kKeyEscape = 2;
constexpr int kKeyUp = 9;
constexpr int kKeyDown = 10;
constexpr int kLastEditorKey = 13;

bool selectable(const std::vector<MenuItem>& items, int index)
{
    return index >= 0 && index < static_cast<int>(items.size()) && !items[index].separator &&
           items[index].enabled;
}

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
    host->invalidate();
    if (index >= 0 && callback)
        callback(id);
}

bool EditorUi::menuKey(int key)
{
    const int n = static_cast<int>(menu.items.size());
    if (key == kKeyDown || key == kKeyUp) {
        const int direction = key == kKeyDown ? 1 : -1;
        int index = menu.hover;
        for (int tries = 0; tries < n; ++tries) {
            if (index < 0)
                index = direction > 0 ? 0 : n - 1;
            else
                index = (index + direction + n) % n;
            if (selectable(menu.items, index)) {
                menu.hover = index;
                break;
            }
        }
        host->invalidate();
    } else if (key == kKeyReturn) {
        if (selectable(menu.items, menu.hover))
            chooseMenuItem(menu.hover);
    } else if (key == kKeyEscape) {
        chooseMenuItem(-1);
    }
    return true;
}

bool EditorUi::onKey(int key, int modifiers)
{
    if (message.open) {
        if (key == kKeyReturn)
            closeMessage(message.defaultButton);
        else if (key == kKeyEscape)
            closeMessage(message.buttons.size() >= 2 ? -1 : 0);
        return true;
    }
    if (menu.open)
        return menuKey(key);
    if (textEntry.field != kNoTextField)
        return key >= 1 && key <= kLastEditorKey && typingKey(key, modifiers);
    if (aboutOpen && key == kKeyEscape) {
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
