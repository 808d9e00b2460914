/*
 * Draws small controls straight onto the canvas from the arguments alone. No state is kept, so the
 * caller passes the current state on each repaint. Fills go first, with labels, knobs and outlines
 * on top. Outlines are moved in by half a pixel to stay sharp within their box.
 */
#include "editor/small_painters.h"

#include "editor/palette.h"

namespace ktr::ui {

void paintButton(Canvas& canvas, const Rect& rect, std::string_view label, bool filled, std::uint32_t fillColour,
                 std::uint32_t textColour, bool enabled)
{
    const float l = static_cast<float>(rect.left);
    const float t = static_cast<float>(rect.top);
    const float w = static_cast<float>(rect.right - rect.left);
    const float h = static_cast<float>(rect.bottom - rect.top);
    std::uint32_t labelColour = textColour;
    // A filled button takes both colours from the caller and does not look at enabled.
    if (filled) {
        canvas.fillRoundRect(l, t, w, h, 5, fillColour, 255);
    } else {
        canvas.strokeRoundRect(l + 0.5f, t + 0.5f, w - 1, h - 1, 5, enabled ? kColourOutline : kColourLine, 1, 255);
        labelColour = enabled ? kColourText : kColourMuted;
    }
    canvas.drawTextInBox(label, kFontSansSemiBold, 12, labelColour, l, t, w, h, kAlignCentre, kAlignMiddle);
}

void paintDisclosureArrow(Canvas& canvas, float x, float y, bool collapsed)
{
    // x, y is the middle of the arrow. It measures 5 by 10 when pointing right and 10 by 5 when
    // pointing down.
    if (collapsed) {
        const Point right[3] = {{x - 2.5f, y - 5}, {x + 2.5f, y}, {x - 2.5f, y + 5}};
        canvas.strokePolyline(right, 3, kColourText, 1.8f, true);
    } else {
        const Point down[3] = {{x - 5, y - 2.5f}, {x, y + 2.5f}, {x + 5, y - 2.5f}};
        canvas.strokePolyline(down, 3, kColourText, 1.8f, true);
    }
}

void paintRecordIcon(Canvas& canvas, float cx, float cy, float s)
{
    const auto ring = [&](float r, std::uint32_t colour, float lineWidth) {
        canvas.strokeEllipse(cx - r, cy - r, 2 * r, 2 * r, colour, lineWidth);
    };
    // Radii grow with s, but line widths have just two steps, one for s up to 1 and a heavier one
    // above.
    ring(9.2f * s, kColourAccent, s > 1 ? 1.61f : 1.4f);
    ring(6.2f * s, kColourMuted, s > 1 ? 1.2f : 1.0f);
    ring(3.9f * s, kColourMuted, s > 1 ? 1.2f : 1.0f);
    const float r = 1.7f * s;
    canvas.fillEllipse(cx - r, cy - r, 2 * r, 2 * r, kColourAccent, 255);
}

void paintSegmentedControl(Canvas& canvas, int y, int count, int selected, const char* const labels[])
{
    constexpr float kLeft = 433;
    constexpr float kWidth = 158;
    const float top = static_cast<float>(y);
    canvas.fillRoundRect(kLeft, top, kWidth, 30, 6, kColourField, 255);
    // Segments share the width equally: with two, each is 79 wide and the second starts at 512.
    // labels must hold at least count entries, and a selected value outside 0 to count - 1
    // highlights none.
    const float d = kWidth / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        const float x = kLeft + static_cast<float>(i) * d;
        if (i == selected) {
            // The whole rounded box through the segment's clip, so the outer
            // segments keep the rounded corners.
            canvas.setClip(x, top, d, 30);
            canvas.fillRoundRect(kLeft, top, kWidth, 30, 6, kColourAccent, 255);
            canvas.resetClip();
        }
        canvas.drawTextInBox(labels[i], kFontSansSemiBold, 12, i == selected ? kColourBackground : kColourText, x,
                             top, d, 30, kAlignCentre, kAlignMiddle);
        // Drawn after the accent fill, so the dividers on both sides of the selected segment stay
        // visible. The first segment needs none, as the outline closes the left edge.
        if (i > 0)
            canvas.drawLine(x, top, x, top + 30, kColourFieldOutline, 1, false);
    }
    canvas.strokeRoundRect(kLeft + 0.5f, top + 0.5f, kWidth - 1, 29, 6, kColourFieldOutline, 1, 255);
}

void paintToggleSwitch(Canvas& canvas, float x, float y, bool on)
{
    // The knob is 12 wide and keeps 3 free at either end: off it covers x + 3 to x + 15, on x + 17
    // to x + 29 of the 32.
    float knobX = x + 3;
    if (on) {
        canvas.fillRoundRect(x, y, 32, 18, 9, kColourAccent, 255);
        knobX = x + 17;
    } else {
        canvas.fillRoundRect(x, y, 32, 18, 9, kColourLine, 255);
        canvas.strokeRoundRect(x + 0.5f, y + 0.5f, 31, 17, 9, kColourOutline, 1, 255);
    }
    canvas.fillEllipse(knobX, y + 3, 12, 12, on ? kColourBackground : kColourGrey, 255);
}

void paintOutline(Canvas& canvas, std::uint32_t colour, float x, float y, float w, float h, float radius,
                  float lineWidth)
{
    // w and h are the outer size: at line width 1, a box 20 wide gets a path 19 wide, and the line
    // fills its outermost pixels.
    canvas.strokeRoundRect(x + 0.5f, y + 0.5f, w - 1, h - 1, radius, colour, lineWidth, 255);
}

} // namespace ktr::ui
