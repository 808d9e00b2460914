/*
 * Allocates the frame, keeps the clip in pixels and blends rows of coverage into the frame. resize
 * comes first, because it creates the buffer and resets the origin and clip that later calls use.
 * blendSpan tests its span against the surface but not against the clip, so a caller that wants
 * clipping must cut the span beforehand.
 */
#include "editor/canvas/canvas.h"

#include <algorithm>
#include <exception>

#include "editor/canvas/pixel_blend.h"
#include "editor/canvas/pixel_rounding.h"

namespace ktr {

void Canvas::resize(int width, int height, float scale) noexcept
{
    width = std::max(1, width);
    height = std::max(1, height);
    // Written as a negation so that a NaN scale also becomes 1.
    if (!(scale > 0.0f)) scale = 1.0f;
    const int pixelWidth = std::max(1, roundToPixel(static_cast<float>(width) * scale));
    const int pixelHeight = std::max(1, roundToPixel(static_cast<float>(height) * scale));
    try {
        // The factors are widened before multiplying, so a large frame cannot overflow int.
        pixels_.assign(static_cast<std::size_t>(pixelWidth) * static_cast<std::size_t>(pixelHeight),
                       0xFF000000u);
        width_ = width;
        height_ = height;
        scale_ = scale;
        pixelWidth_ = pixelWidth;
        pixelHeight_ = pixelHeight;
    } catch (const std::exception&) {
        // No memory for the frame: an empty surface that draws nothing, rather
        // than an exception escaping into the window procedure.
        std::vector<std::uint32_t>().swap(pixels_);
        // With zero sizes blendSpan rejects every row, and the resetClip below leaves an empty
        // clip.
        width_ = height_ = pixelWidth_ = pixelHeight_ = 0;
        scale_ = 1.0f;
    }
    originX_ = 0.0f;
    originY_ = 0.0f;
    resetClip();
}

void Canvas::setClip(float x, float y, float w, float h) noexcept
{
    // Both edges are rounded from their own positions, so adjoining rectangles share a boundary: x
    // 1, w 1 at scale 1.4 gives columns 1 to 3, and a neighbour at x 2 starts at 3. A start at or
    // past its end means an empty clip.
    clipX0_ = std::max(0, roundToPixel((x + originX_) * scale_));
    clipY0_ = std::max(0, roundToPixel((y + originY_) * scale_));
    clipX1_ = std::min(pixelWidth_, roundToPixel((x + originX_ + w) * scale_));
    clipY1_ = std::min(pixelHeight_, roundToPixel((y + originY_ + h) * scale_));
}

void Canvas::intersectClip(float x, float y, float w, float h) noexcept
{
    // Saved first because setClip overwrites the current clip.
    const Rect before = clipRect();
    setClip(x, y, w, h);
    clipX0_ = std::max(clipX0_, before.left);
    clipY0_ = std::max(clipY0_, before.top);
    clipX1_ = std::min(clipX1_, before.right);
    clipY1_ = std::min(clipY1_, before.bottom);
}

void Canvas::resetClip() noexcept
{
    clipX0_ = 0;
    clipY0_ = 0;
    clipX1_ = pixelWidth_;
    clipY1_ = pixelHeight_;
}

void Canvas::restoreClip(Rect clip) noexcept
{
    // Kept inside the surface so that a clip saved before a resize stays safe.
    clipX0_ = std::clamp(clip.left, 0, pixelWidth_);
    clipY0_ = std::clamp(clip.top, 0, pixelHeight_);
    clipX1_ = std::clamp(clip.right, 0, pixelWidth_);
    clipY1_ = std::clamp(clip.bottom, 0, pixelHeight_);
}

void Canvas::blendSpan(int x0, int x1, int row, const float* coverage, std::uint32_t colour,
                       int opacity) noexcept
{
    if (coverage == nullptr || row < 0 || row >= pixelHeight_) return;
    if (x0 < 0) {
        // Subtracting a negative x0 moves the pointer forward: for x0 = -3 it skips three values,
        // so coverage[0] then belongs to column 0.
        coverage -= x0;
        x0 = 0;
    }
    x1 = std::min(x1, pixelWidth_);
    const PixelBlend blend(colour, opacity);
    std::uint32_t* dst =
        pixels_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(pixelWidth_);
    for (int x = x0; x < x1; ++x) {
        const int a = blend.weight(coverage[x - x0]);
        if (a > 0) dst[x] = blend.apply(dst[x], a);
    }
}

} // namespace ktr
