// Canvas: the editor's software drawing surface.
//
// A 32-bit pixel buffer (one word per pixel, 0xAARRGGBB with alpha always 0xFF,
// rows top-down) with a scale, an origin and a half-open pixel clip rectangle.
// A logical point (x, y) lands on the pixel-space point
// ((x + originX) * scale, (y + originY) * scale); pixel (i, j) is the unit
// square [i, i+1) x [j, j+1), so an edge at x = 10.0 lies exactly between
// columns 9 and 10.
//
// Every shape becomes closed polygons filled by one anti-aliased scan
// converter that computes the exact area of each pixel covered by the shape
// (absolute accumulated signed area, capped at 1). Colours are 0x00RRGGBB (the
// top byte is ignored), opacities 0..255. No gamma is applied to shapes.
//
// Drawing calls never throw: contours with a point that is not finite (also
// once scaled) are skipped, and a shape or text that cannot get the memory it
// needs is not drawn. A shape whose bounding-box grid would exceed 4M cells
// (16 MB) is accumulated on a grid bounded by the blended pixels instead, with
// the area of its edges left of the clip folded into the first column, so its
// visible pixels stay as the whole grid would make them.
//
// Surface and state
//   resize(w, h, scale)       new surface, opaque black; clip = whole surface,
//                             origin (0, 0); w, h at least 1, scale <= 0 -> 1
//   setClip(x, y, w, h)       logical rectangle, edges rounded to nearest
//   intersectClip(x, y, w, h) the same rectangle intersected with the clip
//   resetClip()               clip = whole surface
//   clipRect() / restoreClip(Rect)   save and restore the pixel clip
//   setOrigin(x, y)           logical offset added before scaling
//   pixelWidth(), pixelHeight(), pixelData()   the frame for the blit
//
// Filling and stroking (logical coordinates; all end in fillPath)
//   fillPath(path, colour, opacity)
//   fillRect, fillRoundRect, fillEllipse, fillPolygon
//   strokeEllipse (ring, opacity 255), strokeRoundRect (centred on the
//   outline), strokePolyline and drawLine (opacity 255, optional round caps)
//
// Contour builders and row blender
//   roundRectPath, ellipsePath     contours in logical coordinates; the scale
//                                  only chooses the segment counts
//   setOrientation, polygonArea, cornerSegments
//   accumulateEdge(p, q)           one edge into the coverage grid of the fill
//                                  in progress (points relative to its origin)
//   blendSpan(x0, x1, row, coverage, colour, opacity)   blends one row
//
// Text (UTF-8; fonts by FontId; see also glyph_cache.h, fonts.h)
//   measureText(text, font, size)  logical advance width, no kerning
//   labelWidth(text, font, size)   measureText + size / 3 (the box margins)
//   drawText(text, font, size, colour, x, baselineY, rightLimit)
//                                  pen at quarter-pixel phases, baseline
//                                  rounded to a pixel; a glyph whose pen is at
//                                  or right of rightLimit is skipped, one
//                                  across it is cut at its pixel column
//   drawTextInBox(text, font, size, colour, x, y, w, h, hAlign, vAlign)
//                                  one line with a margin of size / 6, shortened
//                                  with "…" when too wide, clipped to the box
//                                  widened to whole pixels (floor and ceil)
//   drawWrappedText(text, font, size, colour, x, y, w, h, vAlign)
//                                  paragraphs word-wrapped at single spaces;
//                                  top (or bottom, keeping the last lines)
//                                  aligned, lines outside the box dropped
//   Line height is size * 1.3; a box's baseline is top + size * 1.025.
//   Alignment codes: horizontal 0 left, 1 centre, 2 right; vertical 0 top,
//   1 middle, 2 bottom; any other value centres.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/canvas/font_id.h"
#include "editor/canvas/path.h"
#include "editor/canvas/rect.h"

namespace ktr {

// Alignment codes of the text box operations.
inline constexpr int kAlignLeft = 0;
inline constexpr int kAlignCentre = 1;
inline constexpr int kAlignRight = 2;
inline constexpr int kAlignTop = 0;
inline constexpr int kAlignMiddle = 1;
inline constexpr int kAlignBottom = 2;

inline constexpr float kLineHeightFactor = 1.3f;
inline constexpr float kBaselineFactor = 1.025f;

class Canvas {
public:
    Canvas() = default;

    // Surface and state.
    void resize(int width, int height, float scale) noexcept;
    void setClip(float x, float y, float w, float h) noexcept;
    void intersectClip(float x, float y, float w, float h) noexcept;
    void resetClip() noexcept;
    Rect clipRect() const noexcept { return {clipX0_, clipY0_, clipX1_, clipY1_}; }
    void restoreClip(Rect clip) noexcept;
    void setOrigin(float x, float y) noexcept
    {
        originX_ = x;
        originY_ = y;
    }

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    float scale() const noexcept { return scale_; }
    int pixelWidth() const noexcept { return pixelWidth_; }
    int pixelHeight() const noexcept { return pixelHeight_; }
    const std::uint32_t* pixelData() const noexcept { return pixels_.data(); }

    // Filling and stroking.
    void fillPath(const Path& path, std::uint32_t colour, int opacity) noexcept;
    void fillRect(float x, float y, float w, float h, std::uint32_t colour, int opacity) noexcept;
    void fillRoundRect(float x, float y, float w, float h, float radius, std::uint32_t colour,
                       int opacity) noexcept;
    void fillEllipse(float x, float y, float w, float h, std::uint32_t colour, int opacity) noexcept;
    void fillPolygon(const Point* points, int count, std::uint32_t colour, int opacity) noexcept;
    void strokeEllipse(float x, float y, float w, float h, std::uint32_t colour, float lineWidth) noexcept;
    void strokeRoundRect(float x, float y, float w, float h, float radius, std::uint32_t colour,
                         float lineWidth, int opacity) noexcept;
    void strokePolyline(const Point* points, int count, std::uint32_t colour, float width,
                        bool roundCaps) noexcept;
    void drawLine(float x0, float y0, float x1, float y1, std::uint32_t colour, float width,
                  bool roundCaps) noexcept;

    // Contour builders and row blender.
    void roundRectPath(Contour& out, float x, float y, float w, float h, float radius, bool hole) const;
    void ellipsePath(Contour& out, float cx, float cy, float rx, float ry, bool hole) const;
    static void setOrientation(Contour& contour, bool positive);
    static float polygonArea(const Contour& contour);
    static int cornerSegments(float radiusPixels);
    void accumulateEdge(Point p, Point q) noexcept;
    void blendSpan(int x0, int x1, int row, const float* coverage, std::uint32_t colour,
                   int opacity) noexcept;

    // Text.
    static float measureText(std::string_view utf8, int font, float size) noexcept;
    static float labelWidth(std::string_view text, int font, float size) noexcept;
    void drawText(std::string_view utf8, int font, float size, std::uint32_t colour, float x, float baselineY,
                  float rightLimit) noexcept;
    void drawTextInBox(std::string_view text, int font, float size, std::uint32_t colour, float x, float y,
                       float w, float h, int hAlign, int vAlign) noexcept;
    void drawWrappedText(std::string_view text, int font, float size, std::uint32_t colour, float x, float y,
                         float w, float h, int vAlign) noexcept;

private:
    Point toPixels(Point p) const noexcept { return {(p.x + originX_) * scale_, (p.y + originY_) * scale_}; }
    Path& startShape(std::size_t contours);
    void fillShape(std::uint32_t colour, int opacity) noexcept;
    void accumulateWholeGrid(int bx, int by, int stride, int rows);
    void accumulateClippedGrid(int gridX, int gridY, int columns, int rows);
    void accumulateClippedEdge(double px, double py, double qx, double qy, double columns, double rows);
    void resolveRows(int gridX, int gridY, int colStart, int colEnd, int rowStart, int rowEnd,
                     std::uint32_t colour, int opacity) noexcept;

    int width_ = 0;
    int height_ = 0;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    float scale_ = 1.0f;
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    int clipX0_ = 0;
    int clipY0_ = 0;
    int clipX1_ = 0;
    int clipY1_ = 0;
    std::vector<std::uint32_t> pixels_;
    std::vector<float> coverage_;

    // Scratch of the fill in progress, kept between calls so that painting a
    // frame stops allocating once the buffers have grown.
    int gridStride_ = 0;
    int gridRows_ = 0;
    Path pixelPath_; // the contours being filled, in pixel space
    std::size_t pixelContours_ = 0;
    Path shapePath_; // contours built by the shape calls
    std::vector<float> rowCoverage_;
};

} // namespace ktr
