// Surface, clip and row blending of the canvas.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "editor/canvas/canvas.h"
#include "tests/editor/canvas/canvas_probe.h"

namespace ktr {
namespace {

using test::kBlack;
using test::kWhite;
using test::pixelAt;

// Without a surface the size is 0 x 0 and the clip is empty; the drawing calls, including a direct
// blendSpan, have to return without touching pixel memory.
TEST(CanvasSurface, DrawsNothingBeforeTheFirstResize)
{
    Canvas canvas;
    canvas.fillRect(0, 0, 10, 10, 0xFFFFFF, 255);
    canvas.drawLine(0, 0, 5, 5, 0xFFFFFF, 2, true);
    const float coverage[4] = {1, 1, 1, 1};
    canvas.blendSpan(0, 4, 0, coverage, 0xFFFFFF, 255);
    EXPECT_EQ(canvas.pixelWidth(), 0);
    EXPECT_EQ(canvas.pixelHeight(), 0);
    const Rect clip = canvas.clipRect();
    EXPECT_EQ(clip.right - clip.left, 0);
}

TEST(CanvasSurface, ResizeSizesTheBufferAndClearsToOpaqueBlack)
{
    struct Case {
        int width, height;
        float scale;
        int pixelWidth, pixelHeight;
        float expectedScale;
    };
    // Sizes below 1 are raised to 1 and a scale that is not positive becomes 1, so {-5, 3, -2}
    // gives 1 x 3 pixels. The product of size and scale is then rounded and raised to 1 again if
    // needed.
    const Case cases[] = {
        {0, 0, 0.0f, 1, 1, 1.0f}, // at least 1 x 1, scale 1
        {-5, 3, -2.0f, 1, 3, 1.0f}, {614, 1018, 1.0f, 614, 1018, 1.0f},
        {10, 5, 1.5f, 15, 8, 1.5f}, // 7.5 rounds away from zero
        {3, 3, 0.1f, 1, 1, 0.1f},   // lround(0.3) = 0, then at least 1
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.resize(c.width, c.height, c.scale);
        EXPECT_EQ(canvas.pixelWidth(), c.pixelWidth);
        EXPECT_EQ(canvas.pixelHeight(), c.pixelHeight);
        EXPECT_EQ(canvas.scale(), c.expectedScale);
        EXPECT_GE(canvas.width(), 1);
        const Rect clip = canvas.clipRect();
        EXPECT_EQ(clip.left, 0);
        EXPECT_EQ(clip.top, 0);
        EXPECT_EQ(clip.right, c.pixelWidth);
        EXPECT_EQ(clip.bottom, c.pixelHeight);
        // ASSERT stops at the first wrong pixel; EXPECT could print 625052 failures for the 614 x
        // 1018 case.
        for (int i = 0; i < c.pixelWidth * c.pixelHeight; ++i) ASSERT_EQ(canvas.pixelData()[i], kBlack);
    }
}

TEST(CanvasSurface, ResizeToTheSameSizeClearsAndResetsClipAndOrigin)
{
    Canvas canvas;
    canvas.resize(8, 8, 1.0f);
    canvas.setOrigin(2, 2);
    canvas.setClip(0, 0, 2, 2);
    // The origin is added to both clip and fill, so this square at (0, 0) lands on pixels 2 and 3
    // of each axis, exactly inside the clip set above.
    canvas.fillRect(0, 0, 2, 2, 0xFFFFFF, 255);
    EXPECT_EQ(pixelAt(canvas, 2, 2), kWhite);
    canvas.resize(8, 8, 1.0f);
    EXPECT_EQ(test::paintedPixels(canvas), 0);
    canvas.fillRect(0, 0, 1, 1, 0xFFFFFF, 255); // origin back at (0, 0), clip whole
    EXPECT_EQ(pixelAt(canvas, 0, 0), kWhite);
    EXPECT_EQ(canvas.clipRect().right, 8);
}

// Each clip edge is computed as round((position + origin) x scale), the far edge from position
// plus size rather than from a rounded size. A new setClip replaces the old clip instead of
// narrowing it, as the last case shows by growing back to the whole surface.
TEST(CanvasSurface, SetClipRoundsToNearestAfterOriginAndScale)
{
    Canvas canvas;
    canvas.resize(20, 20, 1.5f); // 30 x 30 pixels
    canvas.setClip(1, 1, 2, 2);  // 1.5 -> 2, 4.5 -> 5
    Rect clip = canvas.clipRect();
    EXPECT_EQ(clip.left, 2);
    EXPECT_EQ(clip.top, 2);
    EXPECT_EQ(clip.right, 5);
    EXPECT_EQ(clip.bottom, 5);

    canvas.setOrigin(0.5f, -1.0f);
    canvas.setClip(1, 1, 2, 2); // x: 2.25 -> 2, 5.25 -> 5; y: 0 -> 0, 3 -> 3
    clip = canvas.clipRect();
    EXPECT_EQ(clip.left, 2);
    EXPECT_EQ(clip.right, 5);
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.bottom, 3);

    canvas.setOrigin(0, 0);
    canvas.setClip(-10, -10, 100, 100); // kept inside the surface
    clip = canvas.clipRect();
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.right, 30);
    EXPECT_EQ(clip.bottom, 30);
}

TEST(CanvasSurface, ClipNarrowsSavesAndRestores)
{
    Canvas canvas;
    canvas.resize(10, 10, 1.0f);
    canvas.setClip(2, 2, 6, 6);
    const Rect saved = canvas.clipRect();
    // The clip in force covers 2 to 8 on both axes. Cut with x 4 to 14 and y 0 to 5 it leaves x 4
    // to 8 and y 2 to 5, the 4 x 3 pixels counted below.
    canvas.intersectClip(4, 0, 10, 5);
    Rect clip = canvas.clipRect();
    EXPECT_EQ(clip.left, 4);
    EXPECT_EQ(clip.top, 2);
    EXPECT_EQ(clip.right, 8);
    EXPECT_EQ(clip.bottom, 5);
    canvas.fillRect(0, 0, 10, 10, 0xFFFFFF, 255);
    EXPECT_EQ(test::paintedPixels(canvas), 4 * 3);
    EXPECT_EQ(pixelAt(canvas, 4, 2), kWhite);
    EXPECT_EQ(pixelAt(canvas, 3, 2), kBlack);
    EXPECT_EQ(pixelAt(canvas, 4, 5), kBlack);

    // restoreClip takes surface pixels, just as clipRect returns them, and replaces the clip: the
    // bottom goes from 5 back to 8, which an intersection could not do.
    canvas.restoreClip(saved);
    clip = canvas.clipRect();
    EXPECT_EQ(clip.left, 2);
    EXPECT_EQ(clip.bottom, 8);
    canvas.restoreClip({-5, -5, 50, 50}); // kept inside the surface
    clip = canvas.clipRect();
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.right, 10);
    canvas.resetClip();
    EXPECT_EQ(canvas.clipRect().bottom, 10);

    // An empty clip suppresses all drawing.
    canvas.resize(10, 10, 1.0f);
    canvas.setClip(5, 5, 0, 3);
    canvas.fillRect(0, 0, 10, 10, 0xFFFFFF, 255);
    // A negative width must count as empty; swapping the edges would open columns 3 to 5.
    canvas.setClip(6, 6, -3, 3);
    canvas.fillRect(0, 0, 10, 10, 0xFFFFFF, 255);
    EXPECT_EQ(test::paintedPixels(canvas), 0);
}

TEST(CanvasSurface, FillRectOnWholePixelsWritesExactlyTheColour)
{
    Canvas canvas;
    canvas.resize(8, 6, 1.0f);
    canvas.fillRect(2, 1, 3, 2, 0xAB123456, 255); // the top byte is ignored
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(pixelAt(canvas, x, y), inside ? 0xFF123456u : kBlack) << x << "," << y;
        }
    }
}

TEST(CanvasSurface, FillRectWithoutPositiveSizeDrawsNothing)
{
    Canvas canvas;
    canvas.resize(8, 8, 1.0f);
    canvas.fillRect(1, 1, 0, 4, 0xFFFFFF, 255);
    canvas.fillRect(1, 1, 4, -1, 0xFFFFFF, 255);
    // NaN compares false with everything, so a test such as h <= 0 lets it through. The size check
    // has to be phrased so that NaN fails it.
    canvas.fillRect(1, 1, 4, std::numeric_limits<float>::quiet_NaN(), 0xFFFFFF, 255);
    EXPECT_EQ(test::paintedPixels(canvas), 0);
}

// The weight is a = trunc(coverage x opacity x 1.0039216 + 0.5), which runs from 0 to 256, and
// each channel becomes before + ((colour - before) x a >> 8). At a = 256 that is exactly the new
// colour. For a = 64 a channel going from 0x00 to 0xFF gains 63 (0x3F), while one going from 0xFF
// to 0x00 loses 64 (0xBF), because the shift rounds downwards.
TEST(CanvasSurface, BlendSpanFollowsTheIntegerBlend)
{
    struct Case {
        const char* name;
        float coverage;
        int opacity;
        std::uint32_t before, colour, after;
    };
    const Case cases[] = {
        {"full at 255 is a plain store", 1.0f, 255, 0xFF102030, 0x00ABCDEF, 0xFFABCDEF},
        {"opacity 128: a = 129", 1.0f, 128, kBlack, 0xFFFFFF, 0xFF808080},
        {"half coverage: a = 128", 0.5f, 255, kBlack, 0xFFFFFF, 0xFF7F7F7F},
        {"darkening rounds towards minus infinity", 0.5f, 255, kWhite, 0x000000, 0xFF7F7F7F},
        {"0.2 % keeps the pixel", 0.002f, 255, kWhite, 0x000000, kWhite},
        {"just above 0.2 % touches it", 0.0021f, 255, kWhite, 0x000000, 0xFFFEFEFE},
        {"coverage above 1 counts as 1", 3.0f, 255, kBlack, 0x123456, 0xFF123456},
        {"opacity 0", 1.0f, 0, 0xFF102030, 0xFFFFFF, 0xFF102030},
        {"per channel: a = 64", 1.0f, 64, 0xFF00FF80, 0xFF0080, 0xFF3FBF80},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        canvas.resize(1, 1, 1.0f);
        const float full = 1.0f;
        // Full coverage at opacity 255 stores the starting colour as it is, which gives each case
        // a known pixel to blend over.
        canvas.blendSpan(0, 1, 0, &full, c.before, 255);
        canvas.blendSpan(0, 1, 0, &c.coverage, c.colour, c.opacity);
        EXPECT_EQ(pixelAt(canvas, 0, 0), c.after) << c.name << std::hex << " got " << pixelAt(canvas, 0, 0);
    }
}

TEST(CanvasSurface, BlendSpanStaysInsideTheSurface)
{
    Canvas canvas;
    canvas.resize(4, 2, 1.0f);
    const std::vector<float> coverage(10, 1.0f);
    // The span starts three pixels left of the surface, and the next two calls name rows below and
    // above it. Only the four pixels of row 1 may change; an unchecked row would write outside the
    // buffer.
    canvas.blendSpan(-3, 7, 1, coverage.data(), 0xFFFFFF, 255);
    canvas.blendSpan(0, 4, 2, coverage.data(), 0xFFFFFF, 255);
    canvas.blendSpan(0, 4, -1, coverage.data(), 0xFFFFFF, 255);
    EXPECT_EQ(test::paintedPixels(canvas), 4);
    EXPECT_EQ(pixelAt(canvas, 0, 1), kWhite);
    EXPECT_EQ(pixelAt(canvas, 3, 1), kWhite);
}

} // namespace
} // namespace ktr
