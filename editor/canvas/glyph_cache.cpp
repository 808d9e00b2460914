/*
 * Turns a font, size, phase and code point into a coverage bitmap and keeps it in one static map.
 * cachedGlyph checks the request, looks up its key and rasterises on a miss. The pointers it
 * returns lead into the map, so they should be used before the next request.
 */
#include "editor/canvas/glyph_cache.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>

#include "editor/canvas/fonts.h"
#include "editor/canvas/pixel_rounding.h"

namespace ktr {

namespace {

using GlyphMap = std::unordered_map<std::uint64_t, GlyphBitmap>;

GlyphMap& glyphMap()
{
    static GlyphMap map = [] {
        GlyphMap m;
        m.max_load_factor(1.0f);
        return m;
    }();
    return map;
}

GlyphBitmap rasterise(const stbtt_fontinfo& font, float pixelSize, int phase, std::uint32_t codePoint)
{
    GlyphBitmap glyph;
    // A code point the font lacks gives index 0, its missing-glyph shape.
    const int index = stbtt_FindGlyphIndex(&font, static_cast<int>(codePoint));
    const float s = stbtt_ScaleForMappingEmToPixels(&font, pixelSize);
    const float shiftX = static_cast<float>(phase) * 0.25f;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The box and the bitmap below must use the same scale and shift, or the outline would not fit
    // its buffer.
    stbtt_GetGlyphBitmapBoxSubpixel(&font, index, s, s, shiftX, 0.0f, &x0, &y0, &x1, &y1);
    const int width = std::max(0, x1 - x0);
    const int height = std::max(0, y1 - y0);
    // A glyph without ink keeps width 0 and is still cached.
    if (width > 0 && height > 0) {
        glyph.width = width;
        glyph.height = height;
        glyph.x0 = x0;
        glyph.y0 = y0;
        glyph.coverage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        stbtt_MakeGlyphBitmapSubpixel(&font, glyph.coverage.data(), width, height, width, s, s, shiftX, 0.0f,
                                      index);
    }
    return glyph;
}

} // namespace

std::uint64_t glyphKey(int font, float pixelSize, int phase, std::uint32_t codePoint)
{
    // A size of 12.5 gives 200. Sizes that round to the same sixteenth share the bitmap made
    // first.
    const auto size = static_cast<std::uint64_t>(std::clamp(roundToPixel(pixelSize * 16.0f), 0, 0xFFFF));
    return (static_cast<std::uint64_t>(codePoint) & 0x1FFFFFu) | (size << 24) |
           ((static_cast<std::uint64_t>(phase) & 0xFu) << 56) |
           ((static_cast<std::uint64_t>(font) & 0xFu) << 60);
}

const GlyphBitmap* cachedGlyph(int font, float pixelSize, int phase, std::uint32_t codePoint) noexcept
{
    const stbtt_fontinfo* info = parsedFont(font);
    // Sizes past the key's range (4096 pixels) would only repeat the largest.
    if (info == nullptr || !(pixelSize > 0.0f) || !(pixelSize <= 4096.0f)) return nullptr;
    phase = std::clamp(phase, 0, 3);
    try {
        GlyphMap& map = glyphMap();
        const std::uint64_t key = glyphKey(font, pixelSize, phase, codePoint);
        // Growth of an unordered_map does not move its elements, so only clearing invalidates this
        // pointer.
        if (const auto hit = map.find(key); hit != map.end()) return &hit->second;
        if (map.size() > kGlyphCacheLimit) map.clear();
        // Rasterising finishes before the insertion, so running out of memory there leaves no
        // partial entry and a later call tries again.
        return &map.emplace(key, rasterise(*info, pixelSize, phase, codePoint)).first->second;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::size_t glyphCacheSize()
{
    return glyphMap().size();
}

} // namespace ktr
