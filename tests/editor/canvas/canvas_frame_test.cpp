// Whole small frames, compared bit for bit with reference images. They fix
// every edge pixel of the scan converter, the curve builders and the text
// placement; both compilers must produce the same bits.
#include <gtest/gtest.h>

#include "editor/canvas/canvas.h"
#include "tests/editor/canvas/frame_check.h"

namespace ktr {
namespace {

// Draws the shape scene shared by both shape tests. Later calls blend over earlier ones, so the
// order of the calls is part of the reference: moving, adding or changing one alters the golden
// images at both scales.
void paintShapes(Canvas& canvas)
{
    canvas.fillRect(0, 0, 64, 48, 0x1B1E22, 255);
    canvas.fillRoundRect(4, 4, 56, 18, 5, 0x2A2E34, 255);
    canvas.strokeRoundRect(4.5f, 27.5f, 25, 15, 5, 0x6A7380, 1, 255);
    // The radius 20 is larger than half of either side of the 17 x 7 box, so the frame also fixes
    // what an oversized radius turns into.
    canvas.strokeRoundRect(8, 31, 17, 7, 20, 0xE0A43A, 1.6f, 160);
    canvas.fillEllipse(34, 27, 13, 13, 0xE0A43A, 255);
    canvas.strokeEllipse(49.5f, 29.5f, 10, 10, 0xF0F0F0, 1.5f);
    canvas.drawLine(8, 9, 56, 17, 0x4FC3F7, 2, true);
    const Point chevron[3] = {{40.5f, 7.25f}, {44, 10.75f}, {47.5f, 7.25f}};
    canvas.strokePolyline(chevron, 3, 0xFFFFFF, 1.4f, false);
    const Point check[3] = {{10, 14}, {13.5f, 17.5f}, {20, 10.5f}};
    canvas.strokePolyline(check, 3, 0xE0A43A, 1.8f, true);
    const Point triangle[3] = {{30, 46}, {38.3f, 41.1f}, {61.7f, 46.9f}};
    canvas.fillPolygon(triangle, 3, 0xD04040, 140);
    // The shape under this clip spans x -10 to 70 and y 40 to 60, past three sides of the surface.
    // At scale 1 just rows 44 to 47 of columns 0 to 31 may change. The saved rectangle must go
    // back before the next fill, which lies outside that strip.
    const Rect saved = canvas.clipRect();
    canvas.setClip(0, 44, 32, 4);
    canvas.fillRoundRect(-10, 40, 80, 20, 8, 0x40D080, 255);
    canvas.restoreClip(saved);
    canvas.fillRect(52.25f, 2.5f, 9.5f, 21.75f, 0xFFFFFF, 90);
}

void paintText(Canvas& canvas)
{
    canvas.fillRect(0, 0, 200, 96, 0x1B1E22, 255);
    canvas.drawTextInBox("TessaloomVQ", kFontSansBold, 16, 0xF0F0F0, 0, 0, 120, 22, kAlignLeft, kAlignMiddle);
    canvas.drawTextInBox("Version 1.9.7 \xC2\xB7 VST3 \xC2\xB7 64 bit", kFontSansMedium, 11, 0x9AA3AE, 0, 18,
                         200, 14, kAlignLeft, kAlignTop);
    canvas.drawTextInBox("Bypass", kFontSansSemiBold, 12, 0xFFFFFF, 120, 2, 76, 24, kAlignCentre,
                         kAlignMiddle);
    // The literal is split because a hex escape swallows every hex digit after it: written in one
    // piece, \x92 followed by 12 would be read as a single, too large escape. The same holds for
    // the split literals below.
    canvas.drawTextInBox("\xE2\x88\x92"
                         "12.5 dB",
                         kFontMonoSemiBold, 12, 0xE0A43A, 120, 30, 76, 18, kAlignRight, kAlignMiddle);
    canvas.drawTextInBox("Tonal \xE2\x88\x92"
                         "5 \xE2\x80\xA6 +5 Noise",
                         kFontSansMedium, 11, 0xC8CDD3, 0, 34, 70, 16, kAlignLeft, kAlignMiddle);
    canvas.drawTextInBox("LF \xC2\xB1"
                         "10 HF  20 Hz\xE2\x80\x93"
                         "8 kHz",
                         kFontSansSemiBold, 11.5f, 0xC8CDD3, 70, 34, 60, 16, kAlignCentre, kAlignMiddle);
    canvas.drawText("Choose here!  \xE2\x86\x97", kFontSansSemiBold, 13, 0x4FC3F7, 3.3f, 64.6f, 98);
    canvas.drawWrappedText("Enter = apply \xC2\xB7 Esc = cancel. Double  spaces survive wrapping.",
                           kFontSansMedium, 10.5f, 0xFFFFFF, 100, 50, 98, 44, kAlignBottom);
    canvas.drawText("Cut at the limit", kFontSansBold, 12, 0xFF8080, 3, 88, 61.5f);
}

TEST(CanvasFrame, ShapesAtScaleOne)
{
    Canvas canvas;
    canvas.resize(64, 48, 1.0f);
    paintShapes(canvas);
    test::expectFrameMatchesGolden(canvas, "shapes_scale_1");
}

// With 1.5 pixels per unit the origin moves the scene by 2.25 and -3.375 pixels, so edges that sit
// on whole pixels at scale 1 are cut at other fractions here.
TEST(CanvasFrame, ShapesAtScaleOneAndAHalfWithAnOrigin)
{
    Canvas canvas;
    canvas.resize(64, 48, 1.5f);
    canvas.setOrigin(1.5f, -2.25f);
    paintShapes(canvas);
    test::expectFrameMatchesGolden(canvas, "shapes_scale_1_5");
}

TEST(CanvasFrame, TextInEveryFont)
{
    Canvas canvas;
    canvas.resize(200, 96, 1.0f);
    paintText(canvas);
    test::expectFrameMatchesGolden(canvas, "text_scale_1");
}

TEST(CanvasFrame, TextAtScaleTwo)
{
    Canvas canvas;
    canvas.resize(200, 96, 2.0f);
    paintText(canvas);
    test::expectFrameMatchesGolden(canvas, "text_scale_2");
}

} // namespace
} // namespace ktr
