// Filled and stroked shapes, each reduced to contours for fillPath.
#include <algorithm>
#include <cmath>
#include <exception>

#include "editor/canvas/canvas.h"

namespace ktr {

// Empties the contours that resize keeps from the previous shape; without that, their old points
// would join the new outline. The result is the shared shapePath_ itself, so it must be filled
// before the next shape starts.
Path& Canvas::startShape(std::size_t contours)
{
    shapePath_.resize(contours);
    for (Contour& contour : shapePath_) contour.clear();
    return shapePath_;
}

// Called after the caller's try block, so a path that ran out of memory halfway is never filled.
void Canvas::fillShape(std::uint32_t colour, int opacity) noexcept
{
    fillPath(shapePath_, colour, opacity);
}

void Canvas::fillRect(float x, float y, float w, float h, std::uint32_t colour, int opacity) noexcept
{
    // Written as a negation so that a NaN size is refused as well.
    if (!(w > 0.0f && h > 0.0f)) return;
    try {
        Contour& c = startShape(1)[0];
        // Four corners are enough: the fill joins the last point to the first.
        c.push_back({x, y});
        c.push_back({x + w, y});
        c.push_back({x + w, y + h});
        c.push_back({x, y + h});
    } catch (const std::exception&) {
        return;
    }
    fillShape(colour, opacity);
}

void Canvas::fillRoundRect(float x, float y, float w, float h, float radius, std::uint32_t colour,
                           int opacity) noexcept
{
    if (!(w > 0.0f && h > 0.0f)) return;
    try {
        roundRectPath(startShape(1)[0], x, y, w, h, radius, false);
    } catch (const std::exception&) {
        return;
    }
    fillShape(colour, opacity);
}

void Canvas::fillEllipse(float x, float y, float w, float h, std::uint32_t colour, int opacity) noexcept
{
    try {
        // Takes the centre and half axes: x 10 and w 20 give centre 20 and half axis 10.
        ellipsePath(startShape(1)[0], x + w / 2.0f, y + h / 2.0f, w / 2.0f, h / 2.0f, false);
    } catch (const std::exception&) {
        return;
    }
    fillShape(colour, opacity);
}

void Canvas::fillPolygon(const Point* points, int count, std::uint32_t colour, int opacity) noexcept
{
    if (points == nullptr || count < 3) return;
    try {
        startShape(1)[0].assign(points, points + count);
    } catch (const std::exception&) {
        return;
    }
    fillShape(colour, opacity);
}

void Canvas::strokeEllipse(float x, float y, float w, float h, std::uint32_t colour, float lineWidth) noexcept
{
    try {
        Path& path = startShape(2);
        const float cx = x + w / 2.0f, cy = y + h / 2.0f;
        // The two outlines lie half a line width either side of the ellipse: w 20 and lineWidth 2
        // give half axes 11 and 9. The fill sums signed areas, so the hole stays open only if they
        // run in opposite directions, hence the differing last argument.
        ellipsePath(path[0], cx, cy, (w + lineWidth) / 2.0f, (h + lineWidth) / 2.0f, false);
        // A line wider than the ellipse would turn the inner half axis negative; at 0 the inner
        // outline encloses nothing and the stroke is solid.
        ellipsePath(path[1], cx, cy, std::max(0.0f, w / 2.0f - lineWidth / 2.0f),
                    std::max(0.0f, h / 2.0f - lineWidth / 2.0f), true);
    } catch (const std::exception&) {
        return;
    }
    fillShape(colour, 255);
}

void Canvas::strokeRoundRect(float x, float y, float w, float h, float radius, std::uint32_t colour,
                             float lineWidth, int opacity) noexcept
{
    try {
        const float hw = lineWidth / 2.0f;
        // Too thin for a hole: the stroke covers the whole rectangle.
        const bool hollow = w > lineWidth && h > lineWidth;
        Path& path = startShape(hollow ? 2 : 1);
        // With x 10, w 20 and lineWidth 2 the outer edge runs from 9 to 31 and the inner from 11
        // to 29. The radius changes by the same half width, which keeps the band equally wide
        // round the corners.
        roundRectPath(path[0], x - hw, y - hw, w + lineWidth, h + lineWidth, radius + hw, false);
        if (hollow)
            roundRectPath(path[1], x + hw, y + hw, w - lineWidth, h - lineWidth, std::max(0.0f, radius - hw),
                          true);
    } catch (const std::exception&) {
        return;
    }
    fillShape(colour, opacity);
}

void Canvas::strokePolyline(const Point* points, int count, std::uint32_t colour, float width,
                            bool roundCaps) noexcept
{
    if (points == nullptr || count < 2) return;
    try {
        const float hw = width * 0.5f;
        // Starts with no contours, since skipped segments leave their number open until the loops
        // have run.
        Path& path = startShape(0);
        // One quad per segment; zero-length segments have no direction.
        for (int i = 0; i + 1 < count; ++i) {
            const Point p0 = points[i], p1 = points[i + 1];
            const float dx = p1.x - p0.x, dy = p1.y - p0.y;
            const float len = std::sqrt(dy * dy + dx * dx);
            if (len < 1e-4f) continue;
            // The segment's perpendicular, half the width long: (0, 0) to (10, 0) with width 2
            // gives (0, 1), so the quad spans y from -1 to 1.
            const Point n = {(p0.y - p1.y) / len * hw, dx / len * hw};
            Contour quad = {{p0.x + n.x, p0.y + n.y},
                            {p1.x + n.x, p1.y + n.y},
                            {p1.x - n.x, p1.y - n.y},
                            {p0.x - n.x, p0.y - n.y}};
            // Pieces wound in opposite directions would cancel where they overlap, because their
            // areas are summed with sign.
            setOrientation(quad, true);
            path.push_back(std::move(quad));
        }
        // A disc on every join rounds it; on the ends only with round caps.
        for (int j = 0; j < count; ++j) {
            if (!roundCaps && (j == 0 || j == count - 1)) continue;
            path.emplace_back();
            ellipsePath(path.back(), points[j].x, points[j].y, hw, hw, false);
        }
    } catch (const std::exception&) {
        return;
    }
    // Coverage saturates at 1, so the overlapping pieces do not darken.
    fillShape(colour, 255);
}

// Two points have no inner join, so roundCaps alone decides whether discs are added. A line of
// zero length therefore shows as a dot with round caps and not at all without.
void Canvas::drawLine(float x0, float y0, float x1, float y1, std::uint32_t colour, float width,
                      bool roundCaps) noexcept
{
    const Point points[2] = {{x0, y0}, {x1, y1}};
    strokePolyline(points, 2, colour, width, roundCaps);
}

} // namespace ktr
