// A button press, in modal order: message dialog, popup menu, running
// typing field, About panel, top bar, scrollbar, section area.
#include "editor/editor_ui.h"
#include "editor/fader_columns.h"
#include "editor/fader_table.h"
#include "editor/panel_layout.h"
#include "editor/product_info.h"
#include "plugin/controller.h"

#include <algorithm>

namespace ktr::ui {

void EditorUi::onMouseDown(int x, int y, bool isDouble)
{
    mouseX = x;
    mouseY = y;
    if (message.open) {
        const int button = messageButtonAt(x, y);
        if (button >= 0)
            closeMessage(button);
        // A press beside the buttons is swallowed, so the dialog stays until it is answered.
        return;
    }
    if (menu.open) {
        const bool inside = x >= menu.x && x < menu.x + menu.width && y >= menu.y && y < menu.y + menu.height;
        if (!inside) {
            // Index -1 closes the menu without running its callback. The press is used up by that
            // and doesn't reach what lies under it. Inside the menu, a press that hits no item
            // leaves it open.
            chooseMenuItem(-1);
        } else if (const int item = menuItemAt(x, y); item >= 0) {
            chooseMenuItem(item);
        }
        return;
    }
    if (textEntry.field != kNoTextField) {
        bool inside = false;
        if (textEntry.field == kPresetNameField) {
            inside = within(x, 62, 337) && within(y, 45, 70);
        } else {
            const int fader = textEntry.field;
            const int C = faderCenterX(fader);
            const int half = valueBoxWidth(fader) / 2;
            // Window position of the value box: 190 pixels below the section's top, plus 76 for
            // the top bar. A section top of 200 scrolled by 40 gives 426.
            const int top = sectionTop[kFaderSpecs[fader].section] - scrollOffset + 266;
            inside = within(x, C - half, C + half - 1) && y >= top && y < top + 26;
        }
        if (inside) {
            pressInTextEntry(x, isDouble);
            host->invalidate();
            return;
        }
        // Passes true for a fader value and false for the preset name. There is no return here:
        // the same press goes on to act on whatever it hit outside the field.
        endTextEntry(textEntry.field >= 0);
    }
    if (aboutOpen) {
        pressAbout(x, y);
        return;
    }
    if (y < kTopBarHeight)
        pressTopBar(x, y);
    else if (x >= kScrollAreaWidth)
        pressScrollbar(y);
    else
        pressSectionArea(x, y, isDouble);
    host->invalidate();
}

bool EditorUi::pressAbout(int x, int y)
{
    if (onAboutLink(windowHeight, x, y)) {
        host->openUrl(kDonationUrl);
        return true;
    }
    if (!closesAbout(windowHeight, x, y))
        return false;
    aboutOpen = false;
    // The keyboard is given back only if no field, menu or message still needs it.
    host->setFocus(textEntry.field != kNoTextField || menu.open || message.open);
    host->invalidate();
    return true;
}

bool EditorUi::pressTopBar(int x, int y)
{
    if (kInfoButtonRect.contains(x, y)) {
        aboutOpen = true;
        host->setFocus(true);
    } else if (kTopBarButtons[kButtonWindow].contains(x, y)) {
        showWindowSizeMenu();
    } else if (kTopBarButtons[kButtonInvertOutput].contains(x, y)) {
        toggleParameter(5);
    } else if (kTopBarButtons[kButtonBypass].contains(x, y)) {
        toggleParameter(6);
    } else if (kPresetBoxRect.contains(x, y)) {
        showPresetMenu();
    } else if (kTopBarButtons[kButtonSaveAs].contains(x, y)) {
        beginTextEntry(kPresetNameField);
    } else if (kTopBarButtons[kButtonUpdate].contains(x, y)) {
        const std::string name = currentPresetNameUtf8();
        if (!name.empty())
            savePreset(name, false);
    } else if (kTopBarButtons[kButtonDelete].contains(x, y)) {
        confirmDeletePreset();
    } else {
        return false;
    }
    return true;
}

void EditorUi::pressScrollbar(int y)
{
    const int m = maxScroll();
    if (m <= 0)
        return;
    const int H = windowHeight;
    const int h = scrollThumbHeight(H, contentHeight);
    // Same placing as the painted thumb. With H = 480 the track is 400; a thumb of 100, an offset
    // of 300 and m = 600 give 300 * 300 / 600 + 78 = 228.
    const int q = (H - 80 - h) * scrollOffset / m + 78;
    if (y >= q && y < q + h) {
        scrollbarDragging = true;
        dragStartY = y;
        dragStartScroll = scrollOffset;
    } else if (y < q) {
        // A press on the track pages by 40 pixels less than the visible height, so some content
        // stays in view: 364 of 404 at H = 480.
        scrollTo(scrollOffset - (H - 116));
    } else {
        scrollTo(scrollOffset + (H - 116));
    }
}

void EditorUi::pressSectionArea(int x, int y, bool isDouble)
{
    if (const int fader = faderAt(x, y); fader >= 0) {
        const FaderSpec& spec = kFaderSpecs[fader];
        if (isDouble) {
            // The table keeps defaults in display units, so the value is converted before it is
            // set.
            controller->setParamFromUi(static_cast<ParamId>(spec.paramId), displayToFader(fader, spec.defaultValue));
        } else {
            // An earlier gesture is closed before a new one begins, so that the host's edits don't
            // overlap. The press itself then counts as the first drag step.
            endFaderGesture();
            draggedFader = fader;
            gestureParam = spec.paramId;
            controller->beginUiEdit(static_cast<ParamId>(spec.paramId));
            dragFader(fader, y);
        }
        return;
    }
    if (const int box = valueTextAt(x, y); box >= 0) {
        beginTextEntry(box);
        return;
    }
    const int c = toContentY(y);
    const auto onHeaderRow = [&](int section) {
        const int T = sectionTop[section];
        return c >= T + 1 && c <= T + 28;
    };
    for (int s = 0; s < kSectionCount; ++s) {
        if (x >= 564 && onHeaderRow(s)) {
            toggleSection(s);
            return;
        }
    }
    for (int s = 0; s < kSectionCount; ++s) {
        if (within(x, 12, 139) && onHeaderRow(s)) {
            // A negative entry marks a section without a switch; the press is still used up.
            if (kSectionSwitchParam[s] >= 0)
                toggleParameter(kSectionSwitchParam[s]);
            return;
        }
    }
    if (within(x, 390, 559) && onHeaderRow(2)) {
        toggleParameter(kTransientDividerParam);
        return;
    }
    if (!collapsed[0] && within(x, 433, 590)) {
        const int T = sectionTop[0];
        if (within(c, T + 63, T + 92)) {
            // The control spans x 433 to 590, 158 pixels, so 512 begins the right half,
            // Single-band.
            controller->setParamFromUi(kParamDeClickFilterType, x >= 512 ? 1.0 : 0.0);
            return;
        }
        if (within(c, T + 99, T + 128)) {
            toggleParameter(27);
            return;
        }
    }
    if (!collapsed[1] && within(x, 433, 590)) {
        const int T = sectionTop[1];
        if (within(c, T + 63, T + 92)) {
            // Splits 158 pixels into thirds: x 485 gives 156 / 158 = 0, x 486 gives 159 / 158 = 1,
            // and x 590 gives 2. Half steps turn these into 0, 0.5 and 1.
            controller->setParamFromUi(kParamNoiseLevel, std::min(3 * (x - 433) / 158, 2) * 0.5);
            return;
        }
        // Rows are 30 high and repeat every 36, and the remainder test leaves out the gap. An
        // offset of 40 has remainder 4 and lies in row 1, parameter 7; an offset of 32 hits
        // neither.
        if (within(c, T + 99, T + 164) && (c - T - 99) % 36 < 30) {
            toggleParameter((c - T - 99) / 36 == 0 ? 4 : 7);
            return;
        }
    }
    // Has to come last: it takes a header press anywhere from x 150 on, which would otherwise
    // swallow the Transient Divider's switch.
    for (int s = 0; s < kSectionCount; ++s) {
        const int T = sectionTop[s];
        if (x >= 150 && c >= T && c <= T + 29) {
            toggleSection(s);
            return;
        }
    }
}

// The lowest fader index of an open section whose fader area (or value box)
// holds the point; -1 outside the section area.
int EditorUi::faderHit(int x, int y, bool valueBox) const
{
    if (!(y > 75 && x < kScrollAreaWidth))
        return -1;
    const int c = toContentY(y);
    for (int i = 0; i < kFaderCount; ++i) {
        const FaderSpec& spec = kFaderSpecs[i];
        if (collapsed[spec.section])
            continue;
        const int C = faderCenterX(i);
        const int T = sectionTop[spec.section];
        // The grab zone is 56 wide and reaches from 8 pixels above the groove to 4 below it. It
        // ends at T + 189, just short of the value box at T + 190, so the two never overlap.
        const int half = valueBox ? valueBoxWidth(i) / 2 : 28;
        const int top = T + (valueBox ? 190 : 65);
        const int bottom = T + (valueBox ? 216 : 189);
        if (x >= C - half && x < C + half && c >= top && c < bottom)
            return i;
    }
    return -1;
}

int EditorUi::faderAt(int x, int y) const
{
    return faderHit(x, y, false);
}

int EditorUi::valueTextAt(int x, int y) const
{
    return faderHit(x, y, true);
}

void EditorUi::toggleParameter(int paramId)
{
    controller->setParamFromUi(static_cast<ParamId>(paramId), paramValue(paramId) > 0.5 ? 0.0 : 1.0);
}

// Values are read from the controller on each call, so the editor has no copy that could go stale.
double EditorUi::paramValue(int paramId) const
{
    return controller->getParamNormalized(static_cast<Steinberg::Vst::ParamID>(paramId));
}

} // namespace ktr::ui
