/*
 * Parses the embedded fonts together on first use and hands out references into that one static
 * result. parsedFont checks index and validity; fonts does not report failures.
 */
#include "editor/canvas/fonts.h"

#include "editor/canvas/embedded_fonts.h"

namespace ktr {

namespace {

struct ParsedFonts {
    std::array<stbtt_fontinfo, kFontCount> info{};
    std::array<bool, kFontCount> valid{};

    ParsedFonts()
    {
        for (int i = 0; i < kFontCount; ++i) {
            const unsigned char* data = kEmbeddedFonts[i].data;
            const int offset = stbtt_GetFontOffsetForIndex(data, 0);
            // A negative offset means unrecognised data, so it is tested before stbtt_InitFont,
            // which keeps a pointer into the bytes.
            valid[i] = offset >= 0 && stbtt_InitFont(&info[i], data, offset) != 0;
        }
    }
};

const ParsedFonts& parsedFonts()
{
    static const ParsedFonts parsed;
    return parsed;
}

} // namespace

const std::array<stbtt_fontinfo, kFontCount>& fonts()
{
    return parsedFonts().info;
}

const stbtt_fontinfo* parsedFont(int font)
{
    if (!isValidFont(font)) return nullptr;
    const ParsedFonts& parsed = parsedFonts();
    return parsed.valid[font] ? &parsed.info[font] : nullptr;
}

} // namespace ktr
