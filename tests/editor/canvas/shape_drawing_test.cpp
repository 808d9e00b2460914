// Contour builders and the fill and stroke calls built on them.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/canvas/canvas.h"
#include "tests/editor/canvas/canvas_probe.h"

namespace ktr {
namespace {

using test::kBlack;
using test::kWhite;
using test::pixelAt;

// Checks canvas geometry in two stages: first the raw contours, by point count, extent and
// winding, then the pixels that fills and strokes leave on a small canvas. Tests that need a
// Canvas make their own and call resize first, because that call sets the scale the contour
// builders use as well as the pixel size. The pixel checks mostly sample places where coverage is
// full or nil, so exact colours can be compared, and count painted pixels where the total is known
// or can be bounded.
TEST(ContourBuilders, CornerSegmentsGrowWithTheRadiusWithinTwoAndTwentyFour)
{
    // The table fits ceil(0.8 * radius) + 1 held between 2 and 24: radius 2 gives ceil(1.6) + 1 =
    // 3, 28.75 gives 23 + 1 = 24, and a zero or negative radius lands on the minimum.
    const struct {
        float radiusPixels;
        int segments;
    } cases[] = {{0.0f, 2}, {1.0f, 2}, {2.0f, 3}, {5.0f, 5}, {28.75f, 24}, {1000.0f, 24}, {-3.0f, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(Canvas::cornerSegments(c.radiusPixels), c.segments) << c.radiusPixels;
}

TEST(ContourBuilders, RoundRectPointCountsFollowTheScaledRadius)
{
    // Four corners give 4 * (k + 1) points, with k taken from the radius times the scale. Radius
    // 100 reaches the cap k = 24, hence 100 points; radius 0.5 stays at the minimum k = 2, hence
    // 12.
    const struct {
        float w, h, radius, scale;
        std::size_t points;
    } cases[] = {
        {40, 40, 5, 1.0f, 24}, // k = ceil(4) + 1 = 5 per corner, k + 1 points each
        {40, 40, 5, 2.0f, 40}, // k = 9
        {40, 40, 0.5f, 1.0f, 12},  {300, 300, 100, 1.0f, 100},
        {40, 40, 0.005f, 1.0f, 4},                         // below 0.01: sharp corners
        {40, 40, -2, 1.0f, 4},     {20, 10, 50, 1.0f, 24}, // radius clamped to 5: a pill
    };
    for (const auto& c : cases) {
        Canvas canvas;
        // The scale must be set before the path is built. The 10 by 10 size does not limit the
        // contours, which run up to 300 units wide.
        canvas.resize(10, 10, c.scale);
        Contour contour;
        canvas.roundRectPath(contour, 0, 0, c.w, c.h, c.radius, false);
        EXPECT_EQ(contour.size(), c.points) << c.radius << " at " << c.scale;
    }
}

TEST(ContourBuilders, RoundRectStaysInItsRectangleAndTouchesEverySide)
{
    Canvas canvas;
    canvas.resize(10, 10, 1.0f);
    Contour pill;
    // The radius of 50 is cut to half the shorter side, 5, so the short ends become half circles
    // that must still reach x 2 and 22.
    canvas.roundRectPath(pill, 2, 3, 20, 10, 50, false);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Point& p : pill) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(minX, 2, 1e-5);
    EXPECT_NEAR(maxX, 22, 1e-5);
    EXPECT_NEAR(minY, 3, 1e-5);
    EXPECT_NEAR(maxY, 13, 1e-5);
    Contour sharp;
    canvas.roundRectPath(sharp, 2, 3, 20, 10, 0, false);
    // ASSERT stops here on a wrong count, since the indexing below would read past the end. Index
    // 0 is the top left corner, index 2 the one diagonally opposite.
    ASSERT_EQ(sharp.size(), 4u);
    EXPECT_EQ(sharp[0].x, 2);
    EXPECT_EQ(sharp[0].y, 3);
    EXPECT_EQ(sharp[2].x, 22);
    EXPECT_EQ(sharp[2].y, 13);
}

TEST(ContourBuilders, EllipsePointCountsRunFromTwelveToNinetySix)
{
    // The larger radius times the scale decides the count: 5.9 by 1 and 2 by 5.9 both give 13.
    // Radius 30 at scale 2 counts as 60 and is held at 96.
    const struct {
        float rx, ry, scale;
        std::size_t points;
    } cases[] = {{0, 0, 1.0f, 12}, {1, 1, 1.0f, 12},  {5.9f, 1, 1.0f, 13},
                 {6, 2, 1.0f, 14}, {2, 30, 2.0f, 96}, {2, 5.9f, 1.0f, 13}};
    for (const auto& c : cases) {
        Canvas canvas;
        canvas.resize(10, 10, c.scale);
        Contour contour;
        canvas.ellipsePath(contour, 5, 5, c.rx, c.ry, false);
        EXPECT_EQ(contour.size(), c.points) << c.rx << "," << c.ry << " at " << c.scale;
    }
}

TEST(ContourBuilders, OuterContoursArePositiveAndHolesNegative)
{
    Canvas canvas;
    canvas.resize(10, 10, 1.0f);
    Contour c;
    canvas.ellipsePath(c, 5, 5, 4, 3, false);
    EXPECT_GT(Canvas::polygonArea(c), 0.0f);
    canvas.ellipsePath(c, 5, 5, 4, 3, true);
    EXPECT_LT(Canvas::polygonArea(c), 0.0f);
    canvas.roundRectPath(c, 0, 0, 8, 6, 2, true);
    EXPECT_LT(Canvas::polygonArea(c), 0.0f);

    // The edge terms x0 * y1 - x1 * y0 are 0, -4, -4 and 0; half their sum is the signed area, -4.
    Contour square = {{0, 0}, {0, 2}, {2, 2}, {2, 0}}; // counter-clockwise on screen
    EXPECT_EQ(Canvas::polygonArea(square), -4.0f);
    // True asks for a positive area. The points are reversed in place, so the former last one, (2,
    // 0), comes first.
    Canvas::setOrientation(square, true);
    EXPECT_EQ(Canvas::polygonArea(square), 4.0f);
    EXPECT_EQ(square[0].x, 2);
    EXPECT_EQ(square[0].y, 0);
    EXPECT_EQ(Canvas::polygonArea({}), 0.0f);
}

TEST(ShapeDrawing, OneUnitLineOnAHalfPixelCoversExactlyOneRow)
{
    Canvas canvas;
    canvas.resize(614, 100, 1.0f);
    // Width 1 around y 75.5 fills 75 to 76 exactly; centred on 75 it would cover two rows by half
    // each.
    canvas.drawLine(0, 75.5f, 614, 75.5f, 0xFFFFFF, 1.0f, false);
    for (int x = 0; x < 614; ++x) {
        ASSERT_EQ(pixelAt(canvas, x, 75), kWhite) << x;
        ASSERT_EQ(pixelAt(canvas, x, 74), kBlack) << x;
        ASSERT_EQ(pixelAt(canvas, x, 76), kBlack) << x;
    }
    EXPECT_EQ(test::paintedPixels(canvas), 614);
}

TEST(ShapeDrawing, RoundCapsAndJoinsAreDiscs)
{
    Canvas canvas;
    canvas.resize(20, 20, 1.0f);
    canvas.drawLine(10, 10, 10, 10, 0xFFFFFF, 6, false); // no direction, no caps
    EXPECT_EQ(test::paintedPixels(canvas), 0);
    canvas.drawLine(10, 10, 10, 10, 0xFFFFFF, 6, true); // a disc of diameter 6
    EXPECT_EQ(pixelAt(canvas, 10, 10), kWhite);
    EXPECT_EQ(pixelAt(canvas, 9, 9), kWhite);
    EXPECT_EQ(pixelAt(canvas, 13, 10), kBlack);
    EXPECT_EQ(pixelAt(canvas, 10, 6), kBlack);
    // A disc of radius 3 has an area of about 28.3, but its rim covers pixels in part, so the
    // count is bounded instead of exact.
    EXPECT_GT(test::paintedPixels(canvas), 24);
    EXPECT_LT(test::paintedPixels(canvas), 44);

    // An L without caps: the inner join is filled by the disc, the ends are flat.
    canvas.resize(30, 30, 1.0f);
    // The arms fill x 5 to 20, y 18 to 22 and x 18 to 22, y 5 to 20. Pixel (20, 20) lies just
    // outside both, while its far corner is about 1.41 from the joint, within the disc's radius of
    // 2.
    const Point corner[3] = {{5, 20}, {20, 20}, {20, 5}};
    canvas.strokePolyline(corner, 3, 0xFFFFFF, 4, false);
    EXPECT_EQ(pixelAt(canvas, 20, 20), kWhite); // only the join's disc reaches it
    EXPECT_EQ(pixelAt(canvas, 4, 20), kBlack);  // no cap beyond the first point
    EXPECT_EQ(pixelAt(canvas, 5, 20), kWhite);
    EXPECT_EQ(pixelAt(canvas, 20, 4), kBlack);
    canvas.strokePolyline(corner, 3, 0xFFFFFF, 4, true);
    EXPECT_EQ(pixelAt(canvas, 4, 20), kWhite);
}

TEST(ShapeDrawing, FilledRoundRectCutsItsCorners)
{
    Canvas canvas;
    canvas.resize(20, 20, 1.0f);
    canvas.fillRoundRect(0, 0, 20, 20, 6, 0xFFFFFF, 255);
    // The corner arc is centred on (6, 6). The nearest point of this pixel, (1, 1), is about 7.07
    // away, beyond the radius of 6.
    EXPECT_EQ(pixelAt(canvas, 0, 0), kBlack);
    EXPECT_EQ(pixelAt(canvas, 19, 19), kBlack);
    EXPECT_EQ(pixelAt(canvas, 10, 0), kWhite);
    EXPECT_EQ(pixelAt(canvas, 0, 10), kWhite);
    EXPECT_EQ(pixelAt(canvas, 6, 6), kWhite);
    // A rectangle of zero width must draw nothing: the left edge stays white and does not turn
    // red.
    canvas.fillRoundRect(0, 0, 0, 20, 6, 0xFF0000, 255);
    EXPECT_EQ(pixelAt(canvas, 0, 10), kWhite);
}

TEST(ShapeDrawing, FilledEllipseIsInscribedInItsRectangle)
{
    Canvas canvas;
    canvas.resize(30, 20, 1.0f);
    canvas.fillEllipse(2, 4, 24, 12, 0xFFFFFF, 255); // centre (14, 10), radii 12 and 6
    EXPECT_EQ(pixelAt(canvas, 14, 10), kWhite);
    EXPECT_EQ(pixelAt(canvas, 3, 9), kWhite);
    EXPECT_EQ(pixelAt(canvas, 14, 5), kWhite);
    EXPECT_EQ(pixelAt(canvas, 2, 4), kBlack);   // the rectangle's corner
    EXPECT_EQ(pixelAt(canvas, 1, 10), kBlack);  // left of it
    EXPECT_EQ(pixelAt(canvas, 14, 16), kBlack); // below it
    EXPECT_NE(pixelAt(canvas, 2, 10), kBlack);  // the leftmost point cuts into column 2
    EXPECT_NE(pixelAt(canvas, 2, 10), kWhite);
}

TEST(ShapeDrawing, StrokeEllipseIsARingUntilTheLineFillsIt)
{
    Canvas canvas;
    canvas.resize(24, 24, 1.0f);
    canvas.strokeEllipse(0, 0, 20, 20, 0xFFFFFF, 2); // radii 9 to 11 around (10, 10)
    EXPECT_EQ(pixelAt(canvas, 10, 10), kBlack);
    EXPECT_EQ(pixelAt(canvas, 15, 10), kBlack);
    EXPECT_EQ(pixelAt(canvas, 19, 9), kWhite);
    EXPECT_EQ(pixelAt(canvas, 22, 10), kBlack);

    canvas.resize(24, 24, 1.0f);
    // The ellipse has radius 2 and half the line is 3, so the outer radius is 5 and the inner one
    // would be -1. Pixel (15, 10) starts exactly 5 from the centre and stays black.
    canvas.strokeEllipse(8, 8, 4, 4, 0xFFFFFF, 6); // inner radii clamp to 0
    EXPECT_EQ(pixelAt(canvas, 10, 10), kWhite);
    EXPECT_EQ(pixelAt(canvas, 9, 9), kWhite);
    EXPECT_EQ(pixelAt(canvas, 15, 10), kBlack);
}

TEST(ShapeDrawing, StrokeRoundRectIsCentredOnTheOutline)
{
    Canvas canvas;
    canvas.resize(16, 16, 1.0f);
    canvas.strokeRoundRect(2.5f, 2.5f, 10, 10, 0, 0xFFFFFF, 1, 255); // covers 2..3 and 12..13
    EXPECT_EQ(pixelAt(canvas, 2, 6), kWhite);
    EXPECT_EQ(pixelAt(canvas, 12, 6), kWhite);
    EXPECT_EQ(pixelAt(canvas, 6, 2), kWhite);
    EXPECT_EQ(pixelAt(canvas, 3, 6), kBlack);
    EXPECT_EQ(pixelAt(canvas, 7, 7), kBlack);
    EXPECT_EQ(pixelAt(canvas, 1, 6), kBlack);
    EXPECT_EQ(pixelAt(canvas, 13, 6), kBlack);
    // The outer square runs from 2 to 13 and the hole from 3 to 12, which leaves 121 - 81 = 40
    // pixels.
    EXPECT_EQ(test::paintedPixels(canvas), 11 * 11 - 9 * 9);

    canvas.resize(16, 16, 1.0f);
    // The outer rectangle spans x 3.5 to 8.5, while the inner width would be 2 - 3 = -1. No hole
    // is cut, so columns 4 to 7 are fully covered.
    canvas.strokeRoundRect(5, 3, 2, 10, 0, 0xFFFFFF, 3, 255); // line >= w: solid
    EXPECT_EQ(pixelAt(canvas, 6, 8), kWhite);
    EXPECT_EQ(pixelAt(canvas, 4, 8), kWhite);
    EXPECT_EQ(pixelAt(canvas, 7, 8), kWhite);
}

} // namespace
} // namespace ktr
