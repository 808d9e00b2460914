// Measuring, shortening, wrapping and placing text.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "editor/canvas/canvas.h"
#include "editor/canvas/fonts.h"
#include "editor/canvas/text_gamma.h"
#include "editor/canvas/text_layout.h"
#include "tests/editor/canvas/canvas_probe.h"

namespace ktr {
namespace {

using test::kBlack;
using test::pixelAt;

// Checks text from measuring to pixels: advance widths, shortening with an ellipsis, line
// wrapping, the coverage table, and where glyphs land on a canvas. Expected widths come from the
// font's own metrics or from measureText, so the tests follow the font data and hold few fixed
// widths. Many drawing tests paint the same text by two routes, for instance through a box and
// directly at a computed pen position, and require identical frames. Such a comparison also passes
// when both frames are blank, which is why several of them check for painted pixels as well.
const std::string kEllipsisText = "\xE2\x80\xA6";

// Reads the advance straight from the font tables as an independent reference for measureText.
// Dividing by 1000 assumes a font of 1000 units per em. The callers compare floats for exact
// equality, so reordering the multiplication and division here could break them through rounding
// alone.
float advanceOf(int font, int codePoint, float size)
{
    int advance = 0, bearing = 0;
    const stbtt_fontinfo* info = parsedFont(font);
    stbtt_GetGlyphHMetrics(info, stbtt_FindGlyphIndex(info, codePoint), &advance, &bearing);
    return size / 1000.0f * static_cast<float>(advance);
}

// Copies the pixels into a vector, so frames compare by value and outlive the canvas they came
// from, as when a lambda returns the frame of its local canvas.
std::vector<std::uint32_t> frame(const Canvas& canvas)
{
    return {canvas.pixelData(), canvas.pixelData() + canvas.pixelWidth() * canvas.pixelHeight()};
}

// Searches upwards from the bottom row and returns the first one that has a pixel other than
// black, or -1 for a blank canvas.
int lastPaintedRow(const Canvas& canvas)
{
    for (int y = canvas.pixelHeight() - 1; y >= 0; --y) {
        for (int x = 0; x < canvas.pixelWidth(); ++x) {
            if (pixelAt(canvas, x, y) != kBlack) return y;
        }
    }
    return -1;
}

bool rowPainted(const Canvas& canvas, int y)
{
    for (int x = 0; x < canvas.pixelWidth(); ++x) {
        if (pixelAt(canvas, x, y) != kBlack) return true;
    }
    return false;
}

bool columnPainted(const Canvas& canvas, int x)
{
    for (int y = 0; y < canvas.pixelHeight(); ++y) {
        if (pixelAt(canvas, x, y) != kBlack) return true;
    }
    return false;
}

TEST(TextMeasure, SumsAdvanceWidthsWithoutKerning)
{
    EXPECT_EQ(Canvas::measureText("", kFontSansMedium, 12), 0.0f);
    // Exact float equality is intended here: one glyph must measure as precisely size / 1000 times
    // its advance, and a pair as the plain sum of two such values.
    EXPECT_EQ(Canvas::measureText("A", kFontSansBold, 12), advanceOf(kFontSansBold, 'A', 12));
    EXPECT_EQ(Canvas::measureText("AV", kFontSansMedium, 13),
              advanceOf(kFontSansMedium, 'A', 13) + advanceOf(kFontSansMedium, 'V', 13));
    EXPECT_EQ(Canvas::measureText("\xC2\xB1", kFontMonoSemiBold, 11), advanceOf(kFontMonoSemiBold, 0xB1, 11));
    // A malformed byte measures as U+FFFD.
    EXPECT_EQ(Canvas::measureText("\x80", kFontSansMedium, 12),
              Canvas::measureText("\xEF\xBF\xBD", kFontSansMedium, 12));
    // Font 7 does not exist for the canvas; measuring with it yields 0 instead of failing.
    EXPECT_EQ(Canvas::measureText("A", 7, 12), 0.0f);
    // A label is its text plus a third of the size, here 12 / 3 = 4 units. That equals the two
    // side insets of a sixth each which the alignment test uses.
    EXPECT_EQ(Canvas::labelWidth("Bypass", kFontSansSemiBold, 12),
              Canvas::measureText("Bypass", kFontSansSemiBold, 12) + 12 * 0.33333334f);
    // Monospaced: every character advances alike.
    EXPECT_EQ(Canvas::measureText("iiii", kFontMonoSemiBold, 10),
              Canvas::measureText("WWWW", kFontMonoSemiBold, 10));
}

TEST(TextLayout, EllipsisKeepsWholeCodePointsAndDropsTrailingSpaces)
{
    const int font = kFontSansMedium;
    const float size = 12;
    const auto width = [&](const std::string& s) { return Canvas::measureText(s, font, size); };
    // Several limits equal the exact width of the expected result, so a text as wide as the limit
    // must count as fitting. Taking 0.01 off the width of the "Hello wo" version pushes the result
    // back by one letter. When no letter fits, the ellipsis is returned alone, even if it is wider
    // than the limit, as with 1.0.
    const struct {
        const char* name;
        std::string text;
        float available;
        std::string expected;
    } cases[] = {
        {"fits", "Hello world", width("Hello world"), "Hello world"},
        {"trailing space removed", "Hello world", width("Hello" + kEllipsisText), "Hello" + kEllipsisText},
        {"longest prefix that fits", "Hello world", width("Hello w" + kEllipsisText),
         "Hello w" + kEllipsisText},
        {"just short of a longer prefix", "Hello world", width("Hello wo" + kEllipsisText) - 0.01f,
         "Hello w" + kEllipsisText},
        {"multi-byte code points stay whole", "\xC2\xB1\xC2\xB1\xC2\xB1\xC2\xB1",
         width("\xC2\xB1\xC2\xB1" + kEllipsisText), "\xC2\xB1\xC2\xB1" + kEllipsisText},
        {"nothing fits", "Hello", 1.0f, kEllipsisText},
        {"single code point", "W", width("W") - 0.5f, kEllipsisText},
        {"only spaces before the cut", "a    b", width("a" + kEllipsisText), "a" + kEllipsisText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ellipsizeText(c.text, font, size, c.available), c.expected) << c.name;
}

TEST(TextLayout, WrappingSplitsAtSingleSpacesAndLineFeeds)
{
    const int font = kFontSansMedium;
    const float size = 12;
    const float oneLetter = Canvas::measureText("a", font, size) + 1.0f; // not "a b"
    using Lines = std::vector<std::string>;
    // A line feed separates lines and does not end them, so "a" plus a line feed gives two lines,
    // two line feeds give three, and empty text still gives one. A word wider than the limit is
    // kept whole; shortening it is left to the drawing step.
    const struct {
        const char* name;
        std::string text;
        float available;
        Lines expected;
    } cases[] = {
        {"two words wrap", "a b", oneLetter, {"a", "b"}},
        {"double space stays when it fits", "a  b", 100, {"a  b"}},
        {"final line feed gives an empty line", "a\n", 100, {"a", ""}},
        {"empty text", "", 100, {""}},
        {"empty paragraphs", "\n\n", 100, {"", "", ""}},
        {"paragraphs", "one two\nthree", 100, {"one two", "three"}},
        {"a long word gets its own line",
         "aa verylongword bb",
         Canvas::measureText("aa", font, size) + 1,
         {"aa", "verylongword", "bb"}},
        {"greedy filling", "a a a a", Canvas::measureText("a a", font, size) + 0.01f, {"a a", "a a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapTextLines(c.text, font, size, c.available), c.expected) << c.name;
}

TEST(TextGamma, LiftsCoverageWithExponentPointEight)
{
    const std::array<std::uint8_t, 256>& gamma = textGamma();
    // The values are 255 * (i / 255)^0.8 rounded to the nearest integer: index 128 gives about
    // 146.9 and so 147, where cutting off the fraction would give 146. Both ends stay fixed, so
    // empty and full coverage are unchanged.
    const struct {
        int index, value;
    } cases[] = {{0, 0}, {1, 3}, {2, 5}, {3, 7}, {64, 84}, {128, 147}, {192, 203}, {255, 255}};
    for (const auto& c : cases) EXPECT_EQ(gamma[c.index], c.value) << c.index;
}

TEST(TextBox, EmptyTextOrBoxDrawsNothing)
{
    Canvas canvas;
    canvas.resize(60, 30, 1.0f);
    // Five ways to have nothing to draw: empty text in a box, a box of zero and one of negative
    // width, empty text drawn directly, and an unknown font number.
    canvas.drawTextInBox("", kFontSansMedium, 12, 0xFFFFFF, 0, 0, 60, 30, 0, 0);
    canvas.drawTextInBox("Text", kFontSansMedium, 12, 0xFFFFFF, 0, 0, 0, 30, 0, 0);
    canvas.drawTextInBox("Text", kFontSansMedium, 12, 0xFFFFFF, 0, 0, -5, 30, 0, 0);
    canvas.drawText("", kFontSansMedium, 12, 0xFFFFFF, 0, 20, 60);
    canvas.drawText("Text", 9, 12, 0xFFFFFF, 0, 20, 60);
    EXPECT_EQ(test::paintedPixels(canvas), 0);
}

TEST(TextBox, BaselineSitsAtTopPlusSizeTimesOnePointZeroTwoFive)
{
    // 'H' stands on the baseline: its last row is the one above it.
    const struct {
        int vAlign;
        int baselineRow;
    } cases[] = {
        {kAlignTop, 26},    // 10 + 16.4
        {kAlignMiddle, 36}, // (40 - 20.8) / 2 + 10 + 16.4 = 36.0
        {kAlignBottom, 46}, // 10 + 40 - 20.8 + 16.4 = 45.6
        {7, 36},            // any other code centres
    };
    for (const auto& c : cases) {
        Canvas canvas;
        canvas.resize(80, 60, 1.0f);
        canvas.drawTextInBox("H", kFontSansSemiBold, 16, 0xFFFFFF, 0, 10, 80, 40, kAlignLeft, c.vAlign);
        EXPECT_EQ(lastPaintedRow(canvas), c.baselineRow - 1) << c.vAlign;
    }
}

TEST(TextBox, HorizontalAlignmentPlacesThePen)
{
    const float size = 12, x = 5, w = 90;
    const float width = Canvas::measureText("Invert", kFontSansSemiBold, size);
    // The inset of a sixth of the size, 2 units here, applies to left and right alignment.
    // Centring uses the full box width without it, and so does the unknown code 5.
    const struct {
        int hAlign;
        float pen;
    } cases[] = {
        {kAlignLeft, x + size * 0.16666667f},
        {kAlignRight, (x + w) - size * 0.16666667f - width},
        {kAlignCentre, (w - width) * 0.5f + x},
        {5, (w - width) * 0.5f + x},
    };
    for (const auto& c : cases) {
        Canvas box, direct;
        box.resize(100, 30, 1.0f);
        direct.resize(100, 30, 1.0f);
        box.drawTextInBox("Invert", kFontSansSemiBold, size, 0xE0E0E0, x, 2, w, 24, c.hAlign, kAlignTop);
        direct.drawText("Invert", kFontSansSemiBold, size, 0xE0E0E0, c.pen, 2 + size * 1.025f, x + w);
        EXPECT_GT(test::paintedPixels(box), 0);
        EXPECT_EQ(frame(box), frame(direct)) << c.hAlign;
    }
}

TEST(TextBox, TooWideTextIsShortenedBeforeAligning)
{
    Canvas box, shortened;
    box.resize(60, 20, 1.0f);
    shortened.resize(60, 20, 1.0f);
    // The extra unit lets the version ending after "Noise" fit but leaves no room for another
    // letter.
    const float w = Canvas::labelWidth("Noise" + kEllipsisText, kFontSansMedium, 12) + 1.0f;
    // Right alignment has to use the width of the shortened text. With the width of the full text
    // the pen would start too far left and the frames would differ.
    box.drawTextInBox("Noise Reduction", kFontSansMedium, 12, 0xFFFFFF, 2, 0, w, 20, kAlignRight, kAlignTop);
    shortened.drawTextInBox("Noise" + kEllipsisText, kFontSansMedium, 12, 0xFFFFFF, 2, 0, w, 20, kAlignRight,
                            kAlignTop);
    EXPECT_GT(test::paintedPixels(box), 0);
    EXPECT_EQ(frame(box), frame(shortened));
}

TEST(TextBox, ClipsOutwardsToWholePixels)
{
    // The box spans rows 10.6 to 16.4; its clip is floor to ceil, rows 10 to 16,
    // where setClip would round to rows 11 to 15.
    const float size = 16, y = 10.6f, h = 5.8f;
    Canvas box, expected;
    box.resize(60, 30, 1.0f);
    expected.resize(60, 30, 1.0f);
    box.drawTextInBox("H", kFontSansBold, size, 0xFFFFFF, 0, y, 60, h, kAlignLeft, kAlignBottom);
    const float lineHeight = size * 1.3f;
    // The line is taller than the box: its top is 16.4 - 20.8 = -4.4, which puts the baseline at
    // 12. The letter therefore rises above the box and the clip has something to cut.
    const float top = y + h - lineHeight;
    // The bottom edge is exclusive, so 17 keeps row 16. Row 10 being painted is what tells this
    // clip from a rounded one, which would start at row 11.
    expected.restoreClip({0, 10, 60, 17});
    expected.drawText("H", kFontSansBold, size, 0xFFFFFF, size * 0.16666667f, top + size * 1.025f, 60);
    EXPECT_EQ(frame(box), frame(expected));
    EXPECT_TRUE(rowPainted(box, 10));
    EXPECT_FALSE(rowPainted(box, 9));
    EXPECT_EQ(box.clipRect().bottom, 30); // restored afterwards
}

TEST(TextDraw, RightLimitSkipsGlyphsAtItAndCutsThoseAcrossIt)
{
    // 'j' reaches left of its pen position, so a cut at the limit still shows it.
    const float pen = 10.75f;
    Canvas full, atLimit, nearLimit;
    for (Canvas* c : {&full, &atLimit, &nearLimit}) c->resize(40, 40, 1.0f);
    full.drawText("j", kFontSansMedium, 20, 0xFFFFFF, pen, 30, 100);
    atLimit.drawText("j", kFontSansMedium, 20, 0xFFFFFF, pen, 30, pen);
    nearLimit.drawText("j", kFontSansMedium, 20, 0xFFFFFF, pen, 30, pen + 0.01f);
    // Makes sure the glyph really reaches column 10, left of its pen; otherwise the blank result
    // at the limit would prove nothing.
    ASSERT_TRUE(columnPainted(full, 10));
    EXPECT_EQ(test::paintedPixels(atLimit), 0);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // The limit 10.76 ends within column 10, which is still painted in full, while the
            // columns from 11 on stay black.
            EXPECT_EQ(pixelAt(nearLimit, x, y), x <= 10 ? pixelAt(full, x, y) : kBlack) << x << "," << y;
        }
    }
}

TEST(TextDraw, PenPositionsSnapToQuarterPixels)
{
    const auto draw = [](float x) {
        Canvas canvas;
        canvas.resize(80, 30, 1.0f);
        canvas.drawText("H", kFontSansMedium, 13, 0xFFFFFF, x, 20, 80);
        return canvas;
    };
    const Canvas base = draw(10.0f);
    // A tenth of a pixel is 0.4 of a quarter step and snaps back to 10.0.
    EXPECT_EQ(frame(draw(10.1f)), frame(base));  // phase 0 as well
    EXPECT_NE(frame(draw(10.25f)), frame(base)); // phase 1
    const Canvas shifted = draw(11.0f);
    for (int y = 0; y < 30; ++y) {
        // A whole pixel keeps the same phase, so the image must be the same one moved right by one
        // column.
        for (int x = 0; x + 1 < 80; ++x)
            ASSERT_EQ(pixelAt(shifted, x + 1, y), pixelAt(base, x, y)) << x << "," << y;
    }
}

TEST(TextDraw, ScaleMultipliesSizeAndPosition)
{
    Canvas scaled, large;
    scaled.resize(60, 20, 2.0f);
    large.resize(120, 40, 1.0f);
    // At scale 2, size 10, pen 3.25, baseline 14.5 and limit 60 become 20, 6.5, 29 and 120, the
    // values passed to the unscaled canvas. Both canvases hold 120 by 40 pixels, so their frames
    // can be compared directly.
    scaled.drawText("Gain", kFontSansSemiBold, 10, 0xFFFFFF, 3.25f, 14.5f, 60);
    large.drawText("Gain", kFontSansSemiBold, 20, 0xFFFFFF, 6.5f, 29.0f, 120);
    EXPECT_GT(test::paintedPixels(scaled), 0);
    EXPECT_EQ(frame(scaled), frame(large));
    // Measuring stays in logical units.
    EXPECT_EQ(Canvas::measureText("Gain", kFontSansSemiBold, 10) * 2.0f,
              Canvas::measureText("Gain", kFontSansSemiBold, 20));
}

TEST(TextDraw, BaselineRoundsToAWholePixel)
{
    const auto draw = [](float baseline) {
        Canvas canvas;
        canvas.resize(40, 30, 1.0f);
        canvas.drawText("Hx", kFontSansMedium, 13, 0xFFFFFF, 4, baseline, 40);
        return frame(canvas);
    };
    EXPECT_EQ(draw(20.3f), draw(20.0f));
    // Halves round up: 19.5 goes to 20, and 20.5 goes on to 21. Rounding halves to the even number
    // would send both to 20 and fail the last check.
    EXPECT_EQ(draw(19.5f), draw(20.0f));
    EXPECT_NE(draw(20.5f), draw(20.0f));
}

TEST(TextWrap, BottomAlignmentKeepsTheLastLinesAndTopTheFirst)
{
    // The box is 1.5 lines high, 23.4 units, so one of the three lines fits in full. Bottom
    // alignment keeps "C" and top alignment keeps "A"; middle alignment starts at the top when the
    // lines overflow.
    const float size = 12, y = 10, h = 1.5f * size * 1.3f;
    const auto draw = [&](const std::string& text, int vAlign) {
        Canvas canvas;
        canvas.resize(80, 50, 1.0f);
        canvas.drawWrappedText(text, kFontSansMedium, size, 0xFFFFFF, 2, y, 76, h, vAlign);
        return frame(canvas);
    };
    EXPECT_EQ(draw("A\nB\nC", kAlignBottom), draw("C", kAlignBottom));
    EXPECT_EQ(draw("A\nB\nC", kAlignTop), draw("A", kAlignTop));
    EXPECT_EQ(draw("A\nB\nC", kAlignMiddle), draw("A", kAlignTop));
    // Lines are shortened like any box line.
    Canvas narrow, shortened;
    narrow.resize(80, 50, 1.0f);
    shortened.resize(80, 50, 1.0f);
    narrow.drawWrappedText("Incomprehensibilities", kFontSansMedium, size, 0xFFFFFF, 2, y, 40, 30, kAlignTop);
    shortened.drawTextInBox(
        ellipsizeText("Incomprehensibilities", kFontSansMedium, size, 40 - size * 0.33333334f),
        kFontSansMedium, size, 0xFFFFFF, 2, y, 40, size * 1.3f, kAlignLeft, kAlignTop);
    EXPECT_GT(test::paintedPixels(narrow), 0);
    EXPECT_EQ(frame(narrow), frame(shortened));
}

} // namespace
} // namespace ktr
