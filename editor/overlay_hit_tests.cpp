// Where a point falls on the popup menu and the message dialog.
#include "editor/editor_ui.h"
#include "editor/panel_layout.h"

#include <algorithm>

namespace ktr::ui {

// Gives the index of an enabled item, -1 for a spot inside the box that selects nothing, and -2
// when the menu is closed or the point lies outside it.
int EditorUi::menuItemAt(int x, int y) const
{
    if (!menu.open || x < menu.x || x >= menu.x + menu.width || y < menu.y || y >= menu.y + menu.height)
        return -2;
    // With menu.y 100 and no scroll, a first item covers y 104 to 127 and a separator after it 128
    // to 136.
    int top = menu.y + 4 - menu.scroll;
    for (int i = 0; i < static_cast<int>(menu.items.size()); ++i) {
        const MenuItem& item = menu.items[i];
        const int height = item.separator ? 9 : 24;
        if (y >= top && y < top + height)
            return !item.separator && item.enabled ? i : -1;
        top += height;
    }
    return -1;
}

int EditorUi::messageButtonAt(int x, int y) const
{
    const float t = messageBoxTop(windowHeight);
    const float fy = static_cast<float>(y);
    if (fy < t + 104 || fy >= t + 130)
        return -1;
    // Buttons run from right to left: button 0 covers x 393 to 476, button 1 covers 301 to 384,
    // and the gap between hits nothing.
    for (int i = 0; i < static_cast<int>(message.buttons.size()); ++i)
        if (x >= 393 - 92 * i && x < 477 - 92 * i)
            return i;
    return -1;
}

} // namespace ktr::ui
