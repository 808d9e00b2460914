// The embedded font files: what they are, and that they hold every glyph the
// editor's texts use.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/canvas/embedded_fonts.h"
#include "editor/canvas/fonts.h"

namespace ktr {
namespace {

// Just enough of the sfnt layout to check the files independently of the
// TrueType parser.
class SfntFile {
public:
    // Keeps a pointer to the font bytes without copying them, so they must outlive this object.
    explicit SfntFile(const EmbeddedFont& font) : data_(font.data), size_(font.size) {}

    // Numbers in an sfnt file are big-endian: the high half comes first.
    std::uint32_t u32(std::size_t at) const { return (std::uint32_t{u16(at)} << 16) | u16(at + 2); }
    // Reads past the end give 0 instead of touching foreign memory, so the lookups below can
    // follow offsets from the file without checking each one.
    std::uint16_t u16(std::size_t at) const
    {
        return at + 2 <= size_ ? static_cast<std::uint16_t>((data_[at] << 8) | data_[at + 1]) : 0;
    }

    // The table directory follows a 12-byte header whose table count is at offset 4. Each 16-byte
    // record holds tag, checksum, offset and length, hence the offset at record + 8. The tag is
    // compared in place, so the whole record must lie inside the file first.
    std::optional<std::size_t> table(std::string_view tag) const
    {
        const std::size_t count = u16(4);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t record = 12 + 16 * i;
            if (record + 16 <= size_ &&
                std::string_view(reinterpret_cast<const char*>(data_ + record), 4) == tag) {
                return u32(record + 8);
            }
        }
        return std::nullopt;
    }

    // A Windows-platform (UTF-16) name record as ASCII.
    std::string name(int id) const
    {
        const auto base = table("name");
        if (!base) return {};
        // The name table holds its record count at 2 and the start of its string storage at 4; the
        // 12-byte records begin at 6.
        const std::size_t count = u16(*base + 2), strings = *base + u16(*base + 4);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t r = *base + 6 + 12 * i;
            // Platform 3 is Windows. The language is not looked at, so the first record with the
            // wanted id wins.
            if (u16(r) != 3 || u16(r + 6) != id) continue;
            std::string text;
            // The length counts bytes, two for each UTF-16 unit. The cast keeps the low byte,
            // which is right for ASCII names only.
            for (std::size_t k = 0; k < u16(r + 8); k += 2)
                text.push_back(static_cast<char>(u16(strings + u16(r + 10) + k)));
            return text;
        }
        return {};
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

TEST(EmbeddedFonts, AreTrueTypeOutlinesWithThousandUnitsPerEm)
{
    for (int font = 0; font < kFontCount; ++font) {
        const EmbeddedFont& embedded = kEmbeddedFonts[font];
        const SfntFile file(embedded);
        ASSERT_GT(embedded.size, 10000u) << embedded.name;
        EXPECT_EQ(file.u32(0), 0x00010000u) << embedded.name; // not 'OTTO' (CFF outlines)
        EXPECT_TRUE(file.table("glyf").has_value()) << embedded.name;
        EXPECT_TRUE(file.table("loca").has_value()) << embedded.name;
        EXPECT_FALSE(file.table("CFF ").has_value()) << embedded.name;
        const auto head = file.table("head");
        ASSERT_TRUE(head.has_value()) << embedded.name;
        // unitsPerEm is at offset 18 of the head table.
        EXPECT_EQ(file.u16(*head + 18), 1000) << embedded.name;
        // Name id 4 is the full font name.
        EXPECT_EQ(file.name(4), embedded.name);
    }
    // These tie the font constants to the order of the embedded table: swapping two entries would
    // pass the loop above, which compares each entry with its own file only.
    EXPECT_STREQ(kEmbeddedFonts[kFontSansMedium].name, "IBM Plex Sans Medium");
    EXPECT_STREQ(kEmbeddedFonts[kFontSansSemiBold].name, "IBM Plex Sans SemiBold");
    EXPECT_STREQ(kEmbeddedFonts[kFontSansBold].name, "IBM Plex Sans Bold");
    EXPECT_STREQ(kEmbeddedFonts[kFontMonoSemiBold].name, "IBM Plex Mono SemiBold");
}

TEST(EmbeddedFonts, ParseAndScaleByUnitsPerEm)
{
    for (int font = 0; font < kFontCount; ++font) {
        const stbtt_fontinfo* info = parsedFont(font);
        ASSERT_NE(info, nullptr) << font;
        EXPECT_EQ(info, &fonts()[font]);
        // The scale is pixels per em divided by units per em, 1000 / 1000, so exact equality
        // holds.
        EXPECT_EQ(stbtt_ScaleForMappingEmToPixels(info, 1000.0f), 1.0f) << font;
    }
    EXPECT_EQ(parsedFont(-1), nullptr);
    EXPECT_EQ(parsedFont(kFontCount), nullptr);
}

TEST(EmbeddedFonts, HoldEveryCharacterTheEditorDraws)
{
    // Printable ASCII and the non-ASCII characters of the editor's texts:
    // ± · – … ↗ − (and nothing else beyond ASCII).
    std::u32string wanted = U"\u00B1\u00B7\u2013\u2026\u2197\u2212";
    for (char32_t c = 0x20; c < 0x7F; ++c) wanted.push_back(c);
    for (int font = 0; font < kFontCount; ++font) {
        for (const char32_t c : wanted) {
            // Glyph index 0 is the font's missing-glyph outline, which is what stb_truetype
            // returns for a character the font lacks.
            EXPECT_NE(stbtt_FindGlyphIndex(parsedFont(font), static_cast<int>(c)), 0)
                << kEmbeddedFonts[font].name << " lacks U+" << std::hex << static_cast<std::uint32_t>(c);
        }
    }
}

} // namespace
} // namespace ktr
