// Mouse moves, drags, release, leaving, the wheel, and hover with its cursor.
#include "editor/editor_ui.h"
#include "editor/fader_table.h"
#include "editor/panel_layout.h"
#include "plugin/controller.h"

#include <algorithm>
#include <cmath>

namespace ktr::ui {

// A value has two ways to the controller: while gestureParam names this fader's parameter it goes
// into the edit already open, otherwise setParamFromUi carries it. A drag depends on this, because
// dragFader calls here for each move and endFaderGesture closes the edit once.
void EditorUi::setFaderValue(int fader, double normalized)
{
    const auto id = static_cast<ParamId>(kFaderSpecs[fader].paramId);
    if (gestureParam == kFaderSpecs[fader].paramId)
        controller->setParamInUiEdit(id, normalized);
    else
        controller->setParamFromUi(id, normalized);
}

void EditorUi::endFaderGesture()
{
    if (gestureParam < 0)
        return;
    // The id is copied and gestureParam cleared before the controller is called, so a nested call
    // arriving during endUiEdit finds no gesture and cannot end the same edit twice.
    const auto id = static_cast<ParamId>(gestureParam);
    gestureParam = -1;
    controller->endUiEdit(id);
}

void EditorUi::dragFader(int fader, int y)
{
    // With the section top at T, content row T + 179 gives 0, T + 131 gives 0.5 and T + 83 gives
    // 1; positions beyond either end are clamped.
    const int T = sectionTop[kFaderSpecs[fader].section];
    // Absolute: the fader jumps to the pointer, 96 pixels of travel.
    const double t = std::clamp((T + 179 - toContentY(y)) / 96.0, 0.0, 1.0);
    setFaderValue(fader, displayToFader(fader, faderToPlain(fader, t)));
    host->invalidate();
}

void EditorUi::stepFader(int fader, int steps)
{
    const FaderSpec& spec = kFaderSpecs[fader];
    // The steps are applied to the displayed value, not to the normalized one, and the result is
    // converted back for the controller.
    const double v = stepDisplayValue(fader, faderToDisplay(fader, paramValue(spec.paramId)), steps);
    controller->setParamFromUi(static_cast<ParamId>(spec.paramId), displayToFader(fader, v));
    host->invalidate();
}

void EditorUi::onMouseMove(int x, int y)
{
    mouseX = x;
    mouseY = y;
    // A drag in progress takes every move, the scrollbar before a fader, so hover and cursor stay
    // as they are until the release.
    if (scrollbarDragging) {
        const int H = windowHeight;
        const int m = maxScroll();
        const int h = scrollThumbHeight(H, contentHeight);
        // At least 1, since the next line divides by it and a low window may leave the thumb no
        // room.
        const int travel = std::max(H - 80 - h, 1);
        // With m = 800 and travel = 400, a pointer 50 pixels below dragStartY scrolls 100 past
        // dragStartScroll.
        clampScroll(std::clamp((y - dragStartY) * m / travel + dragStartScroll, 0, m));
        host->invalidate();
    } else if (draggedFader >= 0) {
        dragFader(draggedFader, y);
    } else {
        updateHover(x, y);
    }
}

// The position is ignored, so the (-1, -1) sent on a capture change ends a drag just as a real
// release does. Both can arrive for one click; the second finds everything already reset.
void EditorUi::onMouseUp(int, int)
{
    draggedFader = -1;
    endFaderGesture();
    if (scrollbarDragging) {
        scrollbarDragging = false;
        host->invalidate();
    }
}

void EditorUi::onMouseLeave()
{
    mouseX = -1;
    mouseY = -1;
    if (infoHover) {
        infoHover = false;
        host->invalidate();
    }
    if (aboutLinkHover) {
        aboutLinkHover = false;
        host->invalidate();
    }
    if (message.hover != -1) {
        message.hover = -1;
        host->invalidate();
    }
}

void EditorUi::onMouseWheel(int x, int y, float notches)
{
    if (message.open || aboutOpen)
        return;
    if (menu.open) {
        const int limit = std::max(0, menu.contentHeight - menu.height);
        // Moves by 48 whatever the notch size, which is two item rows. With a limit of 200,
        // scrolling down from 180 stops at 200.
        menu.scroll = std::max(0, std::min(menu.scroll + (notches > 0 ? -48 : 48), limit));
        host->invalidate();
        return;
    }
    int fader = faderAt(x, y);
    if (fader < 0)
        fader = valueTextAt(x, y);
    if (fader >= 0) {
        // The typed text would write the old value back on its commit.
        if (fader == textEntry.field)
            endTextEntry(true);
        // One step per message, whatever its size: a fine-grained wheel
        // sends more messages, not bigger ones.
        stepFader(fader, notches > 0 ? 1 : -1);
    } else if (y > 75) {
        // Turning the wheel up gives positive notches and lowers the offset: one notch is 60
        // pixels, half a notch 30.
        scrollTo(scrollOffset - static_cast<int>(std::lroundf(notches * 60)));
    }
}

// The layers are asked from the top down: message, menu, about box, then the editor itself. Each
// open layer returns early, so nothing beneath it reacts to the pointer.
void EditorUi::updateHover(int x, int y)
{
    if (message.open) {
        const int button = messageButtonAt(x, y);
        if (button != message.hover) {
            message.hover = button;
            host->invalidate();
        }
        host->setCursor(button >= 0 ? kCursorHand : kCursorArrow);
        return;
    }
    if (menu.open) {
        const int item = menuItemAt(x, y);
        // A negative item leaves the last hovered row highlighted.
        if (item >= 0 && item != menu.hover) {
            menu.hover = item;
            host->invalidate();
        }
        host->setCursor(kCursorArrow);
        return;
    }
    // Runs before the about box returns, so opening that box also clears the button's highlight on
    // the next move.
    const bool overInfo = !aboutOpen && kInfoButtonRect.contains(x, y);
    if (overInfo != infoHover) {
        infoHover = overInfo;
        host->invalidate();
    }
    if (aboutOpen) {
        const bool link = onAboutLink(windowHeight, x, y);
        if (link != aboutLinkHover) {
            aboutLinkHover = link;
            host->invalidate();
        }
        host->setCursor(link || closesAbout(windowHeight, x, y) ? kCursorHand : kCursorArrow);
        return;
    }
    if (textEntry.field == kPresetNameField && within(x, 62, 337) && within(y, 45, 70)) {
        host->setCursor(kCursorIBeam);
        return;
    }
    int cursor = kCursorArrow;
    if (valueTextAt(x, y) >= 0) {
        cursor = kCursorIBeam;
    } else if (faderAt(x, y) >= 0) {
        cursor = kCursorResizeVertical;
    } else if (y < kTopBarHeight) {
        bool onButton = kInfoButtonRect.contains(x, y) || kPresetBoxRect.contains(x, y);
        for (const Rect& r : kTopBarButtons)
            onButton = onButton || r.contains(x, y);
        if (onButton)
            cursor = kCursorHand;
    } else if (x < kScrollAreaWidth) {
        // Section tops are in content coordinates, so y is converted first. A top of 200 makes
        // rows 200 to 229 show the hand.
        const int c = toContentY(y);
        for (int s = 0; s < kSectionCount; ++s)
            if (c >= sectionTop[s] && c <= sectionTop[s] + 29)
                cursor = kCursorHand;
    }
    host->setCursor(cursor);
}

} // namespace ktr::ui
