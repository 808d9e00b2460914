// Drawing calls under allocation failure: they must not throw (painting runs
// inside the window procedure and the host's calls) and must leave the canvas
// usable. Its own executable, since it replaces the global operator new.
#include <gtest/gtest.h>

#include "editor/canvas/canvas.h"
#include "tests/editor/canvas/canvas_probe.h"
#include "tests/support/replaced_allocator.h"

namespace ktr {
namespace {

// Makes allocation fail for its own lifetime; the destructor lifts the failure even when a drawing
// call throws. The flag covers the whole process, so keep assertions and anything else that
// allocates outside the scope. Scopes do not nest: the inner one ending would lift the failure for
// the outer one too.
class FailingAllocations {
public:
    FailingAllocations() { test::setAllocationsFail(true); }
    ~FailingAllocations() { test::setAllocationsFail(false); }
};

void drawEverything(Canvas& canvas)
{
    // The path allocates, so it is built before the failure is switched on.
    const Point points[4] = {{2, 2}, {20, 5}, {12, 18}, {3, 15}};
    Path path = {{{1, 1}, {9, 1}, {5, 9}}};
    {
        FailingAllocations failing;
        canvas.fillPath(path, 0xFFFFFF, 255);
        canvas.fillRect(1, 1, 10, 10, 0xFFFFFF, 255);
        canvas.fillRoundRect(1, 1, 20, 10, 4, 0xFFFFFF, 200);
        canvas.fillEllipse(4, 4, 12, 8, 0xFFFFFF, 255);
        canvas.fillPolygon(points, 4, 0xFFFFFF, 255);
        canvas.strokeEllipse(4, 4, 12, 8, 0xFFFFFF, 2);
        canvas.strokeRoundRect(2, 2, 20, 12, 3, 0xFFFFFF, 1, 255);
        canvas.strokePolyline(points, 4, 0xFFFFFF, 2, true);
        canvas.drawLine(0, 0, 30, 20, 0xFFFFFF, 1.5f, false);
        canvas.drawText("Glyphs not cached yet", kFontSansBold, 17.5f, 0xFFFFFF, 2, 20, 60);
        canvas.drawTextInBox("A rather long label text", kFontSansMedium, 13, 0xFFFFFF, 0, 0, 30, 20, 1, 1);
        canvas.drawWrappedText("Some words to wrap here", kFontSansMedium, 13, 0xFFFFFF, 0, 0, 30, 40, 0);
    }
}

TEST(CanvasOutOfMemory, DrawingCallsDoNotThrowAndDrawNothing)
{
    Canvas canvas;
    canvas.resize(40, 30, 1.0f);
    drawEverything(canvas);
    // Even the plain whole-pixel fillRect leaves no trace here, because this canvas has not drawn
    // before and holds no buffers it could reuse.
    EXPECT_EQ(test::paintedPixels(canvas), 0);
    // Once memory is back everything draws again.
    canvas.fillRect(1, 1, 10, 10, 0xFFFFFF, 255);
    canvas.drawText("Glyphs", kFontSansBold, 17.5f, 0xFFFFFF, 12, 25, 40);
    // The rectangle accounts for exactly 100 pixels and ends at x = 11, left of the text, so a
    // count above 100 needs glyphs as well. They have the font and size that failed above, which
    // shows that a failed glyph can be made later.
    EXPECT_GT(test::paintedPixels(canvas), 100);
}

TEST(CanvasOutOfMemory, ResizeWithoutMemoryLeavesAnEmptySurface)
{
    Canvas canvas;
    canvas.resize(20, 20, 1.0f);
    {
        FailingAllocations failing;
        // The old 20 x 20 surface is not kept when growing fails: the size drops to 0 x 0 and the
        // clip with it.
        canvas.resize(64, 64, 1.0f);
    }
    EXPECT_EQ(canvas.pixelWidth(), 0);
    EXPECT_EQ(canvas.pixelHeight(), 0);
    const Rect clip = canvas.clipRect();
    EXPECT_EQ(clip.right, 0);
    // On the empty surface these calls have nothing to draw on, first without memory and then with
    // it. They pass by not throwing, and the resize after them shows that the canvas recovers.
    drawEverything(canvas);
    canvas.fillRect(0, 0, 10, 10, 0xFFFFFF, 255);
    canvas.drawText("Text", kFontSansMedium, 12, 0xFFFFFF, 0, 10, 20);
    canvas.resize(64, 64, 1.0f);
    EXPECT_EQ(canvas.pixelWidth(), 64);
}

TEST(CanvasOutOfMemory, RepeatedFillsReuseTheirBuffers)
{
    Canvas canvas;
    canvas.resize(40, 30, 1.0f);
    canvas.fillRoundRect(2, 2, 30, 20, 6, 0x808080, 255);
    canvas.drawText("Reuse", kFontSansSemiBold, 12, 0xFFFFFF, 4, 16, 40);
    // Wipes the first pass, so the pixels checked below can come from the second one alone, which
    // has to manage with the buffers and glyphs the first pass left behind.
    canvas.resize(40, 30, 1.0f);
    {
        FailingAllocations failing;
        canvas.fillRoundRect(2, 2, 30, 20, 6, 0x808080, 255);
        canvas.fillRect(4, 4, 10, 10, 0x404040, 255);
        canvas.drawText("Reuse", kFontSansSemiBold, 12, 0xFFFFFF, 4, 16, 40);
    }
    EXPECT_EQ(test::pixelAt(canvas, 20, 20), 0xFF808080u);
    EXPECT_EQ(test::pixelAt(canvas, 5, 5), 0xFF404040u);
    bool text = false;
    for (int y = 6; y < 17; ++y) {
        for (int x = 14; x < 36; ++x) text = text || test::pixelAt(canvas, x, y) != 0xFF808080u;
    }
    EXPECT_TRUE(text);
}

} // namespace
} // namespace ktr
