// The modal message dialog: opening and painting. Its keys and presses are
// handled with the other modal input.
#include "editor/editor_ui.h"

#include "editor/canvas/canvas.h"
#include "editor/palette.h"
#include "editor/panel_layout.h"
#include "editor/small_painters.h"

#include <algorithm>
#include <cmath>

namespace ktr::ui {

// Centres the 150-pixel box but keeps its top between 4 and 92. A window 300 high gives 75; at 400
// the centred 125 is cut to 92; at 100 the result would be negative and becomes 4.
float messageBoxTop(int windowHeight)
{
    return std::max(4.0f, std::min(static_cast<float>(windowHeight - 150) / 2.0f, 92.0f));
}

void EditorUi::showMessage(std::string text, std::vector<std::string> buttons, int defaultButton,
                           std::function<void(int)> onButton)
{
    // Starting from a fresh dialog drops the hover and buttons of an earlier one. If one was still
    // open, it is replaced without its callback being run.
    message = MessageDialog{};
    message.open = true;
    message.text = std::move(text);
    message.buttons = std::move(buttons);
    message.defaultButton = defaultButton;
    message.onButton = std::move(onButton);
    host->setFocus(true);
    host->invalidate();
}

void EditorUi::paintMessage(Canvas& canvas) const
{
    const float t = messageBoxTop(windowHeight);
    canvas.fillRect(0, 0, kEditorWidth, static_cast<float>(windowHeight), 0x0C0D0F, 160);
    canvas.fillRoundRect(115, t + 4, 384, 156, 10, 0x000000, 90);
    canvas.fillRoundRect(117, t, 380, 150, 8, kColourPanel, 255);
    canvas.strokeRoundRect(117.5f, t + 0.5f, 379, 149, 8, kColourFieldOutline, 1, 255);
    paintRecordIcon(canvas, 147, t + 32, 1.0f);
    canvas.drawWrappedText(message.text, kFontSansMedium, 13, kColourLight, 165, t + 20, 314, 76, kAlignTop);
    for (int i = 0; i < static_cast<int>(message.buttons.size()); ++i) {
        // Buttons run from right to left: button 0 starts at 393 and button 1 at 301, each 84 wide
        // with a gap of 8. Truncating keeps the edges on whole pixels when the box top ends in a
        // half.
        const float L = std::trunc(static_cast<float>(477 - 92 * i - 84));
        const float T = std::trunc(t + 104);
        const bool isDefault = i == message.defaultButton;
        // The default button keeps its accent outline even under the mouse.
        const std::uint32_t outline = isDefault ? kColourAccent : i == message.hover ? kColourText : kColourOutline;
        canvas.strokeRoundRect(L + 0.5f, T + 0.5f, 83, 25, 5, outline, 1, 255);
        canvas.drawTextInBox(message.buttons[i], kFontSansSemiBold, 12, isDefault ? kColourAccent : kColourText, L, T,
                             84, 26, kAlignCentre, kAlignMiddle);
    }
}

} // namespace ktr::ui
