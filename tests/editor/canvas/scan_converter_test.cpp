// Exact-area coverage of fillPath: probes where the covered area is known.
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

// Coverage 0.5 gives a = 128, and 255 x 128 >> 8 = 127 = 0x7F, one below the 0x80 one might
// expect.
constexpr std::uint32_t kHalf = 0xFF7F7F7F; // white at coverage 0.5 over black

// The points run from the top left corner to the right and then down. The contour is not closed by
// a repeated point; filling joins the last point to the first.
Contour rectContour(float x, float y, float w, float h)
{
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// Same outline with the opposite direction, which flips the sign of the area it contributes.
Contour reversed(Contour c)
{
    return Contour(c.rbegin(), c.rend());
}

// Copies the pixels out, so whole frames can be compared with one EXPECT_EQ.
std::vector<std::uint32_t> frame(const Canvas& canvas)
{
    return {canvas.pixelData(), canvas.pixelData() + canvas.pixelWidth() * canvas.pixelHeight()};
}

TEST(ScanConverter, CoverageIsTheExactCoveredArea)
{
    Canvas canvas;
    canvas.resize(6, 2, 1.0f);
    // The rectangle spans x 1.5 to 3.5: half of pixel 1, all of pixel 2, half of pixel 3.
    canvas.fillPath({rectContour(1.5f, 0, 2, 1)}, 0xFFFFFF, 255);
    EXPECT_EQ(pixelAt(canvas, 0, 0), kBlack);
    EXPECT_EQ(pixelAt(canvas, 1, 0), kHalf);
    EXPECT_EQ(pixelAt(canvas, 2, 0), kWhite);
    EXPECT_EQ(pixelAt(canvas, 3, 0), kHalf);
    EXPECT_EQ(pixelAt(canvas, 4, 0), kBlack);
    EXPECT_EQ(pixelAt(canvas, 2, 1), kBlack);

    // A diagonal: x + y < 2 covers pixel (0,0) whole, (1,0) and (0,1) by half.
    canvas.resize(4, 4, 1.0f);
    canvas.fillPath({{{0, 0}, {2, 0}, {0, 2}}}, 0xFFFFFF, 255);
    EXPECT_EQ(pixelAt(canvas, 0, 0), kWhite);
    EXPECT_EQ(pixelAt(canvas, 1, 0), kHalf);
    EXPECT_EQ(pixelAt(canvas, 0, 1), kHalf);
    EXPECT_EQ(pixelAt(canvas, 1, 1), kBlack);

    // A quarter pixel: a = trunc(0.25 x 255 x 1.0039216 + 0.5) = 64.
    canvas.resize(2, 2, 1.0f);
    // The unit square is centred on the corner shared by the four pixels and covers a quarter of
    // each; 255 x 64 >> 8 = 63 = 0x3F.
    canvas.fillPath({rectContour(0.5f, 0.5f, 1.0f, 1.0f)}, 0xFFFFFF, 255);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) EXPECT_EQ(pixelAt(canvas, x, y), 0xFF3F3F3Fu);
    }
}

// Reversing the points negates the summed area, so the fill must depend on its size and not its
// sign. The uneven coordinates and partial opacity make any difference in rounding show up in the
// comparison.
TEST(ScanConverter, OrientationDoesNotMatterForOneContour)
{
    Canvas a, b;
    a.resize(8, 8, 1.0f);
    b.resize(8, 8, 1.0f);
    const Contour triangle = {{0.3f, 0.7f}, {7.1f, 2.2f}, {3.6f, 7.9f}};
    a.fillPath({triangle}, 0x80C0FF, 200);
    b.fillPath({reversed(triangle)}, 0x80C0FF, 200);
    EXPECT_EQ(frame(a), frame(b));
}

TEST(ScanConverter, EqualOrientationsSaturateAndOppositeOnesCancel)
{
    Canvas canvas;
    canvas.resize(1, 1, 1.0f);
    // Two half-covering contours of one path: 0.5 + 0.5 = full coverage.
    canvas.fillPath({rectContour(0, 0, 0.5f, 1), rectContour(0, 0, 0.5f, 1)}, 0xFFFFFF, 255);
    EXPECT_EQ(pixelAt(canvas, 0, 0), kWhite);
    // The same two drawn one after the other blend twice instead.
    canvas.resize(1, 1, 1.0f);
    canvas.fillPath({rectContour(0, 0, 0.5f, 1)}, 0xFFFFFF, 255);
    canvas.fillPath({rectContour(0, 0, 0.5f, 1)}, 0xFFFFFF, 255);
    // The second blend starts from 0x7F: 127 + ((255 - 127) x 128 >> 8) = 191 = 0xBF, short of the
    // white that the single path gives.
    EXPECT_EQ(pixelAt(canvas, 0, 0), 0xFFBFBFBFu);

    canvas.resize(6, 6, 1.0f);
    const Contour outer = rectContour(0, 0, 6, 6);
    // Inside the reversed square the two contours add up to 1 - 1 = 0, which leaves a hole over
    // pixels 2 and 3 of each axis.
    canvas.fillPath({outer, reversed(rectContour(2, 2, 2, 2))}, 0xFFFFFF, 255);
    EXPECT_EQ(pixelAt(canvas, 1, 1), kWhite);
    EXPECT_EQ(pixelAt(canvas, 2, 2), kBlack);
    EXPECT_EQ(pixelAt(canvas, 3, 3), kBlack);
    EXPECT_EQ(pixelAt(canvas, 4, 4), kWhite);
    canvas.resize(6, 6, 1.0f);
    // With equal directions the sum inside the inner square is 2, which has to be capped before
    // blending.
    canvas.fillPath({outer, rectContour(2, 2, 2, 2)}, 0xFFFFFF, 255);
    EXPECT_EQ(test::paintedPixels(canvas), 36);
    EXPECT_EQ(pixelAt(canvas, 3, 3), kWhite); // capped at 1, never beyond
}

TEST(ScanConverter, CoverageAtOrBelowTheThresholdLeavesPixelsAlone)
{
    // Slivers 0.002 and 0.003 high: their coverage is exactly their height.
    Canvas canvas;
    canvas.resize(8, 1, 1.0f);
    canvas.fillRect(0, 0, 8, 1, 0xFFFFFF, 255);
    canvas.fillRect(2, 0, 1, 0.002f, 0x000000, 255);
    canvas.fillRect(5, 0, 1, 0.003f, 0x000000, 255);
    EXPECT_EQ(pixelAt(canvas, 2, 0), kWhite);
    EXPECT_EQ(pixelAt(canvas, 5, 0), 0xFFFEFEFEu); // a = 1 darkens by one step
}

// All calls share one canvas and one final count, so any stray pixel fails the test. The cases
// cover missing points, outlines without area and a null point array whose count claims three
// points.
TEST(ScanConverter, DegenerateGeometryDrawsNothing)
{
    Canvas canvas;
    canvas.resize(8, 8, 1.0f);
    canvas.fillPath({}, 0xFFFFFF, 255);
    canvas.fillPath({{}}, 0xFFFFFF, 255);
    canvas.fillPath({{{1, 3}, {6, 3}, {4, 3}}}, 0xFFFFFF, 255);          // one y only
    canvas.fillPath({{{2, 1}, {2, 7}}}, 0xFFFFFF, 255);                  // a line there and back
    canvas.fillPath({{{1, 1}, {6, 1}, {6, 1.0000001f}}}, 0xFFFFFF, 255); // |dy| < 1e-6
    canvas.fillPolygon(nullptr, 3, 0xFFFFFF, 255);
    const Point two[2] = {{0, 0}, {5, 5}};
    canvas.fillPolygon(two, 2, 0xFFFFFF, 255);
    canvas.fillEllipse(2, 2, 0, 0, 0xFFFFFF, 255);
    EXPECT_EQ(test::paintedPixels(canvas), 0);
}

// The corners lie on different sides of the clip, some of them off the surface, so edges left of
// the clip still decide the coverage inside it. Clipping therefore may not simply drop them, and
// the result must equal the unclipped frame bit for bit.
TEST(ScanConverter, ClippedFillsMatchUnclippedOnesInsideTheClip)
{
    const Contour shape = {{-3.3f, 1.2f}, {9.7f, -2.1f}, {11.4f, 9.9f}, {2.2f, 6.6f}};
    Canvas whole, clipped;
    whole.resize(10, 10, 1.0f);
    clipped.resize(10, 10, 1.0f);
    clipped.setClip(2, 3, 5, 4);
    whole.fillPath({shape}, 0xFFC040, 180);
    clipped.fillPath({shape}, 0xFFC040, 180);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 3 && y < 7;
            EXPECT_EQ(pixelAt(clipped, x, y), inside ? pixelAt(whole, x, y) : kBlack) << x << "," << y;
        }
    }
}

TEST(ScanConverter, NonFiniteContoursAreSkipped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Canvas canvas;
    canvas.resize(8, 8, 2.0f);
    // One path mixes three bad contours with a good one; the bad ones must drop out without taking
    // the good one along. At scale 2 the square from 1 to 3 covers pixels 2 to 5 on each axis, the
    // 16 counted below. Twice 3e38 exceeds the float range, so finiteness has to be checked after
    // scaling.
    canvas.fillPath({{{0, 0}, {nan, 0}, {3, 3}},
                     rectContour(1, 1, 2, 2),
                     {{0, 0}, {inf, 1}, {1, -inf}},
                     {{0, 0}, {3e38f, 0}, {3e38f, 3e38f}}}, // finite, but not once scaled
                    0xFFFFFF, 255);
    EXPECT_EQ(test::paintedPixels(canvas), 16);
    EXPECT_EQ(pixelAt(canvas, 2, 2), kWhite);
    EXPECT_EQ(pixelAt(canvas, 5, 5), kWhite);
    // The same surface is used on purpose: the count must stay at 16 after these calls.
    canvas.fillRect(nan, 0, 4, 4, 0xFFFFFF, 255);
    canvas.fillRoundRect(0, 0, 4, 4, nan, 0xFFFFFF, 255);
    canvas.drawLine(0, 0, nan, 5, 0xFFFFFF, 2, false);
    canvas.fillEllipse(0, 0, inf, 4, 0xFFFFFF, 255);
    EXPECT_EQ(test::paintedPixels(canvas), 16);
}

TEST(ScanConverter, HugeShapesFillTheirVisiblePartExactly)
{
    Canvas canvas;
    canvas.resize(20, 20, 1.0f);
    // Every pixel has to come out exactly white, so edges ten million units away may not leave any
    // rounding error in the coverage.
    canvas.fillRect(-1e7f, -1e7f, 2e7f, 2e7f, 0xFFFFFF, 255);
    EXPECT_EQ(test::paintedPixels(canvas), 400);
    for (int i = 0; i < 400; ++i) ASSERT_EQ(canvas.pixelData()[i], kWhite);

    // Far to the left: its left edge is folded into the first column.
    canvas.resize(20, 4, 1.0f);
    // The shape covers y 0.5 to 2.5 and ends at x = 10.5. Row 0 is therefore half covered, row 1
    // whole, and pixel (10, 0) gets 0.5 x 0.5 = a quarter.
    canvas.fillPath({{{-1e7f, 0.5f}, {10.5f, 0.5f}, {10.5f, 2.5f}, {-1e7f, 2.5f}}}, 0xFFFFFF, 255);
    EXPECT_EQ(pixelAt(canvas, 0, 1), kWhite);
    EXPECT_EQ(pixelAt(canvas, 9, 1), kWhite);
    EXPECT_EQ(pixelAt(canvas, 10, 1), kHalf);
    EXPECT_EQ(pixelAt(canvas, 11, 1), kBlack);
    EXPECT_EQ(pixelAt(canvas, 0, 0), kHalf);
    EXPECT_EQ(pixelAt(canvas, 10, 0), 0xFF3F3F3Fu);
    EXPECT_EQ(pixelAt(canvas, 5, 3), kBlack);
}

// The edge that crosses the surface lies on the same line in both shapes of a pair, for example y
// = x + 10 in the second, and the remaining edges stay outside the 20 x 20 pixels. The frames must
// then agree bit for bit, although the corners are up to two million units away.
TEST(ScanConverter, HugeShapesLookLikeTheirModestEquivalents)
{
    // Each pair shares the edges that cross the surface; the first is far too
    // large for a grid over its bounding box.
    const struct {
        const char* name;
        Contour huge, modest;
    } pairs[] = {
        {"diagonal x > y", {{-1e6f, -1e6f}, {1e6f, 1e6f}, {1e6f, -1e6f}}, {{-5, -5}, {25, 25}, {25, -5}}},
        {"entering from the left",
         {{-1e6f, -1e6f + 10}, {1e6f, 1e6f + 10}, {-1e6f, 1e6f + 10}},
         {{-30, -20}, {50, 60}, {-30, 60}}},
        {"slope one half", {{-2e6f, -1e6f}, {2e6f, 1e6f}, {2e6f, -1e6f}}, {{-40, -20}, {40, 20}, {40, -20}}},
    };
    for (const auto& pair : pairs) {
        Canvas huge, modest;
        huge.resize(20, 20, 1.0f);
        modest.resize(20, 20, 1.0f);
        huge.fillPath({pair.huge}, 0xFFFFFF, 255);
        modest.fillPath({pair.modest}, 0xFFFFFF, 255);
        // Guards the comparison below: two blank frames would be equal as well.
        EXPECT_GT(test::paintedPixels(modest), 0) << pair.name;
        EXPECT_EQ(frame(huge), frame(modest)) << pair.name;
    }
}

} // namespace
} // namespace ktr
