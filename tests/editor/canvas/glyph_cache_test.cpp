// The process-wide glyph cache: its key, reuse and the clear past 6000 entries.
// Its own executable, since it fills the cache of the whole process.
#include "editor/canvas/glyph_cache.h"

#include <gtest/gtest.h>

#include <cmath>

#include "editor/canvas/font_id.h"

namespace ktr {
namespace {

TEST(GlyphCache, KeyPacksCodePointSizePhaseAndFont)
{
    EXPECT_EQ(glyphKey(3, 12.0f, 2, 0x1F600), 0x1F600ull | (192ull << 24) | (2ull << 56) | (3ull << 60));
    EXPECT_EQ(glyphKey(0, 12.0f, 0, 0x41) & 0x1FFFFF, 0x41u);
    EXPECT_EQ(glyphKey(0, 1e6f, 0, 0x41) >> 24 & 0xFFFF, 0xFFFFu);               // size capped
    EXPECT_EQ(glyphKey(0, 12.0f, 0, 0x3FFFFF), glyphKey(0, 12.0f, 0, 0x1FFFFF)); // 21 bits
    EXPECT_NE(glyphKey(0, 12.0f, 0, 0x41), glyphKey(1, 12.0f, 0, 0x41));
    EXPECT_NE(glyphKey(0, 12.0f, 0, 0x41), glyphKey(0, 12.0f, 1, 0x41));
}

TEST(GlyphCache, SizesSharingASixteenthOfAPixelShareTheGlyph)
{
    const GlyphBitmap* a = cachedGlyph(kFontSansMedium, 12.0f, 0, 'A');
    const GlyphBitmap* b = cachedGlyph(kFontSansMedium, 12.03f, 0, 'A'); // 192.48 -> 192
    const GlyphBitmap* c = cachedGlyph(kFontSansMedium, 12.04f, 0, 'A'); // 192.64 -> 193
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_GT(a->width, 0);
    EXPECT_LT(a->y0, 0); // above the baseline
    EXPECT_EQ(a->coverage.size(), static_cast<std::size_t>(a->width * a->height));

    const GlyphBitmap* space = cachedGlyph(kFontSansMedium, 12.0f, 0, ' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->width, 0);
    EXPECT_EQ(space->height, 0);
    EXPECT_TRUE(space->coverage.empty());

    // The missing-glyph outline stands in for code points the font lacks.
    const GlyphBitmap* missing = cachedGlyph(kFontSansMedium, 12.0f, 0, 0x10FFFD);
    ASSERT_NE(missing, nullptr);
    EXPECT_GT(missing->width, 0);

    EXPECT_EQ(cachedGlyph(4, 12.0f, 0, 'A'), nullptr);
    EXPECT_EQ(cachedGlyph(kFontSansMedium, 0.0f, 0, 'A'), nullptr);
    EXPECT_EQ(cachedGlyph(kFontSansMedium, std::nanf(""), 0, 'A'), nullptr);
}

TEST(GlyphCache, QuarterPixelPhasesShiftTheRaster)
{
    const GlyphBitmap* p0 = cachedGlyph(kFontSansBold, 14.0f, 0, 'l');
    const GlyphBitmap* p2 = cachedGlyph(kFontSansBold, 14.0f, 2, 'l');
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_NE(p0, p2);
    EXPECT_NE(p0->coverage, p2->coverage);
}

TEST(GlyphCache, IsEmptiedByTheMissAfterItHoldsMoreThanSixThousand)
{
    std::uint32_t codePoint = 0x4E00;
    while (glyphCacheSize() < kGlyphCacheLimit + 1) {
        ASSERT_NE(cachedGlyph(kFontMonoSemiBold, 4.0f, 0, codePoint++), nullptr);
    }
    EXPECT_EQ(glyphCacheSize(), 6001u);
    // A hit leaves it as it is.
    const GlyphBitmap* hit = cachedGlyph(kFontMonoSemiBold, 4.0f, 0, codePoint - 1);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(glyphCacheSize(), 6001u);
    // The next miss clears it and keeps only the new glyph.
    const GlyphBitmap* fresh = cachedGlyph(kFontSansMedium, 20.0f, 0, 'W');
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(glyphCacheSize(), 1u);
    EXPECT_GT(fresh->width, 0);
    EXPECT_EQ(cachedGlyph(kFontSansMedium, 20.0f, 0, 'W'), fresh);
}

} // namespace
} // namespace ktr
