// The running typing field: text, selection and a caret that does not blink.
// The one piece of painting that stores state: the field's horizontal scroll,
// which follows the caret.
#include "editor/editor_ui.h"

#include "editor/canvas/canvas.h"
#include "editor/palette.h"
#include "editor/typed_value.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <cmath>

namespace ktr::ui {

void EditorUi::paintTextEntry(Canvas& canvas, float x, float y, float width, float height, bool centred)
{
    TextEntry& e = textEntry;
    const int length = static_cast<int>(e.text.size());
    const float full = typedTextWidth(e.text, length);
    const float room = width - (centred ? 6.0f : 18.0f);
    float textX = 0;
    if (!centred || full > room) {
        const float c = typedTextWidth(e.text, e.caret);
        if (c - e.scroll > room)
            e.scroll = c - room;
        if (c - e.scroll < 0)
            e.scroll = c;
        e.scroll = std::clamp(e.scroll, 0.0f, std::max(0.0f, full - room));
        textX = x + (centred ? 3.0f : 9.0f) - e.scroll;
    } else {
        e.scroll = 0;
        textX = x + (width - full) / 2;
    }

    const Rect saved = canvas.clipRect();
    canvas.intersectClip(x + 2, y + 2, width - 4, height - 4);
    const int lo = std::min(e.caret, e.anchor);
    const int hi = std::max(e.caret, e.anchor);
    if (lo != hi) {
        const float left = textX + typedTextWidth(e.text, lo);
        canvas.fillRect(left, y + 5, textX + typedTextWidth(e.text, hi) - left, height - 10, kColourAccent, 110);
    }
    // The box starts the canvas's inset of size / 6 early, so glyphs start at textX.
    canvas.drawTextInBox(utf32ToUtf8(e.text), kFontMonoSemiBold, 13, kColourBright, textX - 13.0f / 6.0f, y + 1,
                         full + 8.333334f, height, kAlignLeft, kAlignMiddle);
    if (lo == hi)
        canvas.fillRect(std::roundf(textX + typedTextWidth(e.text, e.caret)), y + 6, 1, height - 12, kColourBright, 255);
    canvas.restoreClip(saved);
}

} // namespace ktr::ui
