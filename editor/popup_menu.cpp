// Popup menus: opening (measuring, placing), painting, and the one rule of
// which rows can be chosen. Input is routed by the keyboard and pointer code.
#include "editor/editor_ui.h"

#include "editor/canvas/canvas.h"
#include "editor/palette.h"

#include <algorithm>
#include <cmath>

namespace ktr::ui {

namespace {

constexpr int kItemRowHeight = 24;
constexpr int kSeparatorRowHeight = 9;
constexpr int kMaxMenuWidth = 606;

float f(int v)
{
    return static_cast<float>(v);
}

} // namespace

// The range is tested before the vector is indexed, so -1 for no row, or an index past the end, is
// simply not selectable.
bool isMenuItemSelectable(const std::vector<MenuItem>& items, int index)
{
    return index >= 0 && index < static_cast<int>(items.size()) && !items[index].separator &&
           items[index].enabled;
}

void EditorUi::openMenu(int x, int y, int minWidth, std::vector<MenuItem> items, std::function<void(int)> onChoose)
{
    // Text widths do not depend on a surface, so no canvas is needed to measure.
    int width = minWidth;
    // The 8 is 4 pixels above the first row, where paintMenu starts, and 4 below the last. Three
    // items and a separator make 8 + 72 + 9 = 89.
    int content = 8;
    for (const MenuItem& item : items) {
        if (item.separator) {
            content += kSeparatorRowHeight;
            continue;
        }
        content += kItemRowHeight;
        float w = Canvas::labelWidth(item.label, kFontSansMedium, 13);
        if (!item.rightText.empty())
            w += Canvas::labelWidth(item.rightText, kFontSansMedium, 12) + 24;
        // Of the 46 extra pixels paintMenu uses 28 on the left, where the tick goes, and 8 on the
        // right; 10 are spare.
        width = std::max(width, static_cast<int>(std::ceil(w)) + 46);
    }
    width = std::min(width, kMaxMenuWidth);

    // Starting from a fresh PopupMenu drops the scroll and hover of a menu shown before.
    menu = PopupMenu{};
    menu.open = true;
    menu.items = std::move(items);
    menu.onChoose = std::move(onChoose);
    menu.contentHeight = content;
    menu.width = width;
    // Keeps the right edge at 610 or less: x = 500 with width 200 becomes 410. The width limit of
    // 606 still leaves the left margin of 4.
    menu.x = std::max(4, std::min(x, 610 - width));

    const int H = windowHeight;
    // The height is the room below y, but at least 72 and at most the content. With H = 600 and
    // content 300, y = 500 gives 96 and stays; y = 560 gives 72 and moves up to 526.
    const int m = std::min(std::max(72, H - 4 - y), content);
    if (y + m > H - 2)
        y = std::max(2, H - 2 - m);
    menu.y = y;
    menu.height = std::min(m, H - 4);

    host->setFocus(true);
    host->invalidate();
}

void EditorUi::paintMenu(Canvas& canvas) const
{
    const float x = f(menu.x);
    const float y = f(menu.y);
    const float w = f(menu.width);
    const float h = f(menu.height);
    canvas.fillRoundRect(x - 1, y + 3, w + 2, h + 3, 8, 0x000000, 90);
    canvas.fillRoundRect(x, y, w, h, 6, kColourPanel, 255);

    // The clip lies one pixel inside the panel, so half-scrolled rows stay off its edge. It is
    // reset before the scroll thumb and outline, which are drawn over the rows.
    canvas.setClip(x + 1, y + 1, w - 2, h - 2);
    const int clipTop = menu.y + 1;
    const int clipBottom = menu.y + menu.height - 1;
    // A scroll of 48 starts the first row at menu.y - 44; an item row there ends at menu.y - 20,
    // above the clip, and is skipped.
    int r = menu.y + 4 - menu.scroll;
    for (int i = 0; i < static_cast<int>(menu.items.size()) && r < clipBottom; ++i) {
        const MenuItem& item = menu.items[i];
        const int rowHeight = item.separator ? kSeparatorRowHeight : kItemRowHeight;
        // Rows wholly outside the clip would leave no pixel: a long preset
        // list costs only its visible rows.
        if (r + rowHeight <= clipTop) {
            r += rowHeight;
            continue;
        }
        const float top = f(r);
        if (item.separator) {
            canvas.drawLine(x + 8, top + 5, x + w - 8, top + 5, kColourFieldOutline, 1, false);
        } else {
            // The hover index alone is not enough: a disabled row under the pointer gets neither
            // the highlight nor the bright text.
            const bool hovered = i == menu.hover && item.enabled;
            if (hovered)
                canvas.fillRoundRect(x + 4, top, w - 8, 24, 4, 0x2A2E34, 255);
            if (item.checked) {
                const Point tick[3] = {{x + 12, top + 12}, {x + 15.5f, top + 15.5f}, {x + 22, top + 8.5f}};
                canvas.strokePolyline(tick, 3, kColourAccent, 1.8f, true);
            }
            // The right text is measured first because the label's box gives up that width.
            const float R = item.rightText.empty() ? 0.0f : Canvas::labelWidth(item.rightText, kFontSansMedium, 12);
            const std::uint32_t colour = !item.enabled ? kColourMuted : hovered ? kColourBright : kColourLight;
            canvas.drawTextInBox(item.label, kFontSansMedium, 13, colour, x + 28, top, w - 36 - R, 24, kAlignLeft,
                                 kAlignMiddle);
            if (!item.rightText.empty())
                canvas.drawTextInBox(item.rightText, kFontSansMedium, 12, kColourGrey, x + w - 8 - R, top, R, 24,
                                     kAlignRight, kAlignMiddle);
        }
        r += rowHeight;
    }
    canvas.resetClip();

    // Only a menu that scrolls has a thumb, which also keeps content - h above zero for the
    // division below. With h = 208 and content = 416 the thumb is 100 high, and a scroll of 104,
    // half the range, puts it 50 below its top position.
    if (menu.height < menu.contentHeight) {
        const float content = f(menu.contentHeight);
        const float th = std::max(20.0f, (h - 8) * h / content);
        const float thumbTop = y + 4 + f(menu.scroll) * (h - 8 - th) / (content - h);
        canvas.fillRoundRect(x + w - 6, thumbTop, 3, th, 1.5f, kColourOutline, 255);
    }
    canvas.strokeRoundRect(x + 0.5f, y + 0.5f, w - 1, h - 1, 6, kColourOutline, 1, 255);
}

} // namespace ktr::ui
