// The process-wide glyph cache: glyphs rasterised once per font, size (in
// 1/16 pixel), quarter-pixel phase and code point, then only blended.
//
//   GlyphBitmap   one rasterised glyph: its box relative to the whole-pixel pen
//                 position and the baseline, and width x height coverage bytes
//   glyphKey(font, pixelSize, phase, codePoint)   the 64-bit cache key:
//                 bits 0-20 code point, 24-39 min(lround(pixelSize x 16),
//                 0xFFFF), 56-59 phase, 60-63 font
//   cachedGlyph(font, pixelSize, phase, codePoint)   the glyph, rasterised on
//                 a miss at the exact size of that request; null for an
//                 invalid font or when memory runs out. A miss that finds more
//                 than kGlyphCacheLimit entries empties the cache first, which
//                 invalidates every pointer handed out before.
//   glyphCacheSize()   the number of cached glyphs
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ktr {

struct GlyphBitmap {
    int width = 0; // 0 for an empty glyph such as a space
    int height = 0;
    int x0 = 0;                         // left edge relative to the whole-pixel pen position
    int y0 = 0;                         // top edge relative to the baseline (negative above it)
    std::vector<std::uint8_t> coverage; // row-major, 0..255
};

inline constexpr std::size_t kGlyphCacheLimit = 6000;

std::uint64_t glyphKey(int font, float pixelSize, int phase, std::uint32_t codePoint);
const GlyphBitmap* cachedGlyph(int font, float pixelSize, int phase, std::uint32_t codePoint) noexcept;
std::size_t glyphCacheSize();

} // namespace ktr
