// Measuring and drawing text with the embedded fonts: no kerning, shaping or
// hinting; glyphs at quarter-pixel horizontal and whole-pixel vertical
// precision, their coverage lifted by the text gamma.
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "editor/canvas/canvas.h"
#include "editor/canvas/fonts.h"
#include "editor/canvas/glyph_cache.h"
#include "editor/canvas/pixel_rounding.h"
#include "editor/canvas/text_gamma.h"
#include "editor/canvas/text_layout.h"
#include "text/text_encoding.h"

namespace ktr {

namespace {

// Margin of size/6 on each side of a text box.
constexpr float kBoxMarginFactor = 0.16666667f;
// Both margins together: size 12 leaves 2 on each side, 4 in all.
constexpr float kBoxMarginsFactor = 0.33333334f;

// The advance is in unscaled font units, so callers multiply it by the scale for their size. A
// code point the font lacks maps to glyph 0 and takes that glyph's advance.
int advanceWidth(const stbtt_fontinfo& font, std::uint32_t codePoint)
{
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&font, stbtt_FindGlyphIndex(&font, static_cast<int>(codePoint)), &advance,
                           &bearing);
    return advance;
}

// Coverage of each gamma-corrected glyph byte, as blendSpan takes it.
const std::array<float, 256>& glyphCoverage()
{
    static std::array<float, 256> table;
    static bool built = false;
    if (!built) {
        const std::array<std::uint8_t, 256>& gamma = textGamma();
        // The factor is 1/255, so byte 255 becomes full coverage.
        for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(gamma[i]) * 0.003921569f;
        built = true;
    }
    return table;
}

} // namespace

// Adds up unrounded advances in logical units; the canvas scale plays no part, so a layout does
// not change with zoom. decodeUtf8 moves pos forward, which is the loop's only step.
float Canvas::measureText(std::string_view utf8, int font, float size) noexcept
{
    const stbtt_fontinfo* info = parsedFont(font);
    if (utf8.empty() || info == nullptr) return 0.0f;
    const float s = stbtt_ScaleForMappingEmToPixels(info, size);
    float width = 0.0f;
    for (std::size_t pos = 0; pos < utf8.size();) {
        width += s * static_cast<float>(advanceWidth(*info, decodeUtf8(utf8, pos)));
    }
    return width;
}

// The box width at which the text just fills the space between the margins that drawTextInBox
// keeps.
float Canvas::labelWidth(std::string_view text, int font, float size) noexcept
{
    return measureText(text, font, size) + size * kBoxMarginsFactor;
}

// Moves a pen in surface pixels from glyph to glyph, and blends the part of each cached bitmap
// that lies inside both the clip and rightLimit.
void Canvas::drawText(std::string_view utf8, int font, float size, std::uint32_t colour, float x,
                      float baselineY, float rightLimit) noexcept
{
    const stbtt_fontinfo* info = parsedFont(font);
    if (utf8.empty() || info == nullptr || pixels_.empty()) return;
    const float pixelSize = scale_ * size;
    if (!(pixelSize > 0.0f) || !std::isfinite(pixelSize)) return;
    float penX = (x + originX_) * scale_;
    // The baseline is rounded once for the whole text, so all glyphs sit on the same row, while
    // the pen keeps its fraction.
    const int baselineRow = roundToPixel((baselineY + originY_) * scale_);
    const float limitX = (rightLimit + originX_) * scale_;
    // The limit works twice: a glyph whose pen is at or past limitX is not drawn, and one that
    // starts before it is cut at this column.
    const int limitColumn = ceilToPixel(limitX);
    const float advanceScale = stbtt_ScaleForMappingEmToPixels(info, pixelSize);
    const std::array<float, 256>& byteCoverage = glyphCoverage();
    try {
        for (std::size_t pos = 0; pos < utf8.size();) {
            // An infinite or NaN pen would make the conversion to int below undefined.
            if (!std::isfinite(penX)) return;
            const std::uint32_t codePoint = decodeUtf8(utf8, pos);
            const float whole = std::floor(penX);
            // A pen at 12.6 gives whole 12 and phase 2. The cap matters for a tiny negative pen
            // such as -1e-10: its floor is -1, the difference rounds to 1.0, and the phase would
            // be 4.
            const int phase = std::min(static_cast<int>((penX - whole) * 4.0f), 3);
            const GlyphBitmap* glyph = cachedGlyph(font, pixelSize, phase, codePoint);
            if (glyph != nullptr && glyph->width > 0 && penX < limitX) {
                const int left = clampedPixel(whole) + glyph->x0;
                const int top = baselineRow + glyph->y0;
                const int col0 = std::max(clipX0_, left);
                const int col1 = std::min({limitColumn, clipX1_, left + glyph->width});
                const int row0 = std::max(clipY0_, top);
                const int row1 = std::min(clipY1_, top + glyph->height);
                if (col0 < col1) {
                    // The buffer only grows here, so later glyphs reuse it.
                    if (rowCoverage_.size() < static_cast<std::size_t>(col1 - col0)) {
                        rowCoverage_.resize(static_cast<std::size_t>(col1 - col0));
                    }
                    for (int row = row0; row < row1; ++row) {
                        const std::uint8_t* bytes =
                            glyph->coverage.data() +
                            static_cast<std::size_t>(row - top) * static_cast<std::size_t>(glyph->width);
                        // Clipping may have removed the glyph's first columns, so bytes are
                        // indexed from left and the buffer from col0.
                        for (int col = col0; col < col1; ++col)
                            rowCoverage_[col - col0] = byteCoverage[bytes[col - left]];
                        blendSpan(col0, col1, row, rowCoverage_.data(), colour, 255);
                    }
                }
            }
            // The pen always advances, also past glyphs that were not drawn.
            penX += static_cast<float>(advanceWidth(*info, codePoint)) * advanceScale;
        }
    } catch (const std::exception&) {
        // Out of memory for the row buffer: the rest of the text is not drawn.
    }
}

void Canvas::drawTextInBox(std::string_view text, int font, float size, std::uint32_t colour, float x,
                           float y, float w, float h, int hAlign, int vAlign) noexcept
{
    if (text.empty() || !(w > 0.0f)) return;
    try {
        const float available = w - size * kBoxMarginsFactor;
        // Declared outside the branch because text may become a view into it and is still read by
        // drawText.
        std::string shortened;
        float width = measureText(text, font, size);
        if (width > available) {
            shortened = ellipsizeText(text, font, size, available);
            text = shortened;
            // Right and centre alignment need the width of the shortened text.
            width = measureText(text, font, size);
        }
        float pen;
        if (hAlign == kAlignLeft) {
            pen = x + size * kBoxMarginFactor;
        } else if (hAlign == kAlignRight) {
            // With w 100, size 12 and width 40 the pen starts at x + 2 for left, x + 58 for right
            // and x + 30 for centre.
            pen = (x + w) - size * kBoxMarginFactor - width;
        } else {
            pen = (w - width) * 0.5f + x;
        }
        const float lineHeight = size * kLineHeightFactor;
        float top;
        if (vAlign == kAlignTop) {
            top = y;
        } else if (vAlign == kAlignBottom) {
            top = y + h - lineHeight;
        } else {
            top = (h - lineHeight) * 0.5f + y;
        }
        const float baseline = top + size * kBaselineFactor;
        // The box clips outwards to whole pixels (floor and ceil), unlike setClip.
        const Rect saved = clipRect();
        // Each side is intersected with the current clip, so a box can narrow the caller's clip
        // but not widen it. drawText cannot throw, so the saved clip is put back afterwards.
        clipX0_ = std::max(clipX0_, floorToPixel((originX_ + x) * scale_));
        clipX1_ = std::min(clipX1_, ceilToPixel((originX_ + x + w) * scale_));
        clipY0_ = std::max(clipY0_, floorToPixel((originY_ + y) * scale_));
        clipY1_ = std::min(clipY1_, ceilToPixel((originY_ + y + h) * scale_));
        drawText(text, font, size, colour, pen, baseline, x + w);
        restoreClip(saved);
    } catch (const std::exception&) {
        // Out of memory while shortening: the text is not drawn.
    }
}

void Canvas::drawWrappedText(std::string_view text, int font, float size, std::uint32_t colour, float x,
                             float y, float w, float h, int vAlign) noexcept
{
    try {
        // The same available width as in drawTextInBox, so a line is shortened there only if it
        // holds a single word too wide for the box.
        const std::vector<std::string> lines = wrapTextLines(text, font, size, w - size * kBoxMarginsFactor);
        const float lineHeight = size * kLineHeightFactor;
        // Bottom alignment keeps the last lines; middle is treated as top.
        const float first = vAlign == kAlignBottom
                                ? y + h - (static_cast<float>(lines.size()) * size) * kLineHeightFactor
                                : y;
        // With ten lines of height 10 in a box of height 50, bottom alignment starts at y - 50:
        // the first five lines are skipped and the last five drawn.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const float t = first + static_cast<float>(i) * lineHeight;
            // Half a unit of tolerance keeps rounding errors from dropping a line that just fits.
            // Lines only move down, so the first one past the bottom ends the loop, while one
            // above the top is merely skipped.
            if (t + lineHeight > y + h + 0.5f) break;
            if (t < y - 0.5f) continue;
            drawTextInBox(lines[i], font, size, colour, x, t, w, lineHeight, kAlignLeft, kAlignTop);
        }
    } catch (const std::exception&) {
        // Out of memory while wrapping: the text is not drawn.
    }
}

} // namespace ktr
