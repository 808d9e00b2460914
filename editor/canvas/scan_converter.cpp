// The scan converter: exact-area coverage of filled paths.
//
// Every edge adds, per row it crosses, the signed area between itself and the
// right end of the row into the cells of a coverage grid; summing a row from
// left to right then gives each pixel's covered area. The coverage of a pixel
// is the absolute sum, capped at 1.
#include <algorithm>
#include <cmath>
#include <exception>

#include "editor/canvas/canvas.h"
#include "editor/canvas/pixel_blend.h"
#include "editor/canvas/pixel_rounding.h"

namespace ktr {

namespace {

// Largest grid laid over a shape's whole bounding box (16 MB of floats). A
// whole frame at scale 2 fits; larger grids are bounded by the clip instead.
constexpr double kMaxWholeGridCells = 4194304.0;

bool isFinite(Point p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

void Canvas::accumulateEdge(Point p, Point q) noexcept
{
    if (std::fabs(p.y - q.y) < 1e-6f) return;
    float dir = 1.0f;
    if (p.y > q.y) {
        std::swap(p, q);
        dir = -1.0f;
    }
    const Point a = p;
    const Point b = q;
    const int stride = gridStride_;
    const float slope = (b.x - a.x) / (b.y - a.y);
    float x = a.x;
    if (a.y < 0.0f) x -= slope * a.y; // the x at row 0
    const int rowBegin = std::max(0, clampedPixel(a.y));
    const int rowEnd = std::min(gridRows_, ceilToPixel(b.y));
    for (int y = rowBegin; y < rowEnd; ++y) {
        float* cell = coverage_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        const float dy = std::min(static_cast<float>(y + 1), b.y) - std::max(static_cast<float>(y), a.y);
        const float xNext = x + slope * dy;
        const float d = dy * dir;
        const float x0 = std::max(0.0f, std::min(x, xNext));
        const float x1 = std::max(0.0f, std::max(x, xNext));
        const int i0 = std::min(floorToPixel(x0), stride);
        const int i1 = std::min(ceilToPixel(x1), stride);
        if (i1 <= i0 + 1) {
            // The edge's span in this row lies within one cell.
            const float m = (x + xNext) / 2.0f - static_cast<float>(i0);
            if (i0 < stride) cell[i0] += d - d * m;
            if (i0 + 1 < stride) cell[i0 + 1] += d * m;
        } else {
            const float s = 1.0f / (x1 - x0);
            const float f0 = x0 - static_cast<float>(i0);
            const float r0 = 1.0f - f0;
            const float a0 = 0.5f * s * (r0 * r0);
            const float f1 = x1 - static_cast<float>(i1) + 1.0f;
            const float am = 0.5f * s * (f1 * f1);
            cell[i0] += d * a0;
            if (i1 == i0 + 2) {
                cell[i0 + 1] += d * (1.0f - a0 - am);
            } else {
                const float a1 = s * (1.5f - f0);
                cell[i0 + 1] += d * (a1 - a0);
                for (int k = i0 + 2; k < i1 - 1; ++k) cell[k] += d * s;
                cell[i1 - 1] += d * (1.0f - (a1 + static_cast<float>(i1 - i0 - 3) * s) - am);
            }
            if (i1 < stride) cell[i1] += d * am;
        }
        x = xNext;
    }
}

void Canvas::fillPath(const Path& path, std::uint32_t colour, int opacity) noexcept
{
    try {
        // 1. Pixel-space copy and bounding box; contours with a non-finite point
        //    (NaN, infinite, or overflowing when scaled) are skipped whole.
        if (pixelPath_.size() < path.size()) pixelPath_.resize(path.size());
        pixelContours_ = 0;
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (const Contour& contour : path) {
            Contour& out = pixelPath_[pixelContours_];
            out.clear();
            bool finite = true;
            for (const Point& point : contour) {
                const Point p = toPixels(point);
                if (!isFinite(p)) {
                    finite = false;
                    break;
                }
                out.push_back(p);
            }
            if (!finite) continue;
            for (const Point& p : out) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
            ++pixelContours_;
        }

        // 2. and 3. Grid and blend ranges, in double precision until they are
        //    known to fit the surface.
        if (!(maxX > minX && maxY > minY)) return;
        const double bx = std::floor(static_cast<double>(minX));
        const double by = std::floor(static_cast<double>(minY));
        const double right = std::ceil(static_cast<double>(maxX));
        const double bottom = std::ceil(static_cast<double>(maxY));
        const double colStart = std::max(static_cast<double>(clipX0_), bx);
        const double colEnd = std::min(static_cast<double>(clipX1_), right + 2.0);
        const double rowStart = std::max(static_cast<double>(clipY0_), by);
        const double rowEnd = std::min(static_cast<double>(clipY1_), bottom);
        if (!(colStart < colEnd) || !(rowStart < rowEnd)) return;
        const double stride = right - bx + 2.0;
        const double rows = bottom - by;
        const int c0 = static_cast<int>(colStart), c1 = static_cast<int>(colEnd);
        const int r0 = static_cast<int>(rowStart), r1 = static_cast<int>(rowEnd);

        if (stride * rows <= kMaxWholeGridCells) {
            try {
                accumulateWholeGrid(static_cast<int>(bx), static_cast<int>(by), static_cast<int>(stride),
                                    static_cast<int>(rows));
                resolveRows(static_cast<int>(bx), static_cast<int>(by), c0, c1, r0, r1, colour, opacity);
                return;
            } catch (const std::exception&) {
                // No memory for the whole grid: the clipped one below is smaller.
            }
        }
        accumulateClippedGrid(c0, r0, c1 - c0, r1 - r0);
        resolveRows(c0, r0, c0, c1, r0, r1, colour, opacity);
    } catch (const std::exception&) {
        // Out of memory: the shape is not drawn.
    }
}

void Canvas::accumulateWholeGrid(int bx, int by, int stride, int rows)
{
    // 4. and 5. The grid over the whole bounding box, every edge relative to it.
    gridStride_ = stride;
    gridRows_ = rows;
    coverage_.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows), 0.0f);
    const float ox = static_cast<float>(bx);
    const float oy = static_cast<float>(by);
    for (std::size_t c = 0; c < pixelContours_; ++c) {
        const Contour& contour = pixelPath_[c];
        const std::size_t n = contour.size();
        for (std::size_t j = 0; j < n; ++j) {
            const Point& p = contour[j];
            const Point& q = contour[(j + 1) % n];
            accumulateEdge({p.x - ox, p.y - oy}, {q.x - ox, q.y - oy});
        }
    }
}

void Canvas::accumulateClippedGrid(int gridX, int gridY, int columns, int rows)
{
    // A grid over the blended pixels only (plus the two columns that edges may
    // spill into). Rows outside it are never read, columns right of it never
    // reach a blended pixel, and an edge left of it adds its full signed height
    // to every row it crosses, exactly what a vertical edge on the grid's left
    // side adds: such edges are moved there.
    gridStride_ = columns + 2;
    gridRows_ = rows;
    coverage_.assign(static_cast<std::size_t>(gridStride_) * static_cast<std::size_t>(rows), 0.0f);
    const double ox = gridX, oy = gridY;
    for (std::size_t c = 0; c < pixelContours_; ++c) {
        const Contour& contour = pixelPath_[c];
        const std::size_t n = contour.size();
        for (std::size_t j = 0; j < n; ++j) {
            const Point& p = contour[j];
            const Point& q = contour[(j + 1) % n];
            accumulateClippedEdge(p.x - ox, p.y - oy, q.x - ox, q.y - oy, columns, rows);
        }
    }
}

void Canvas::accumulateClippedEdge(double px, double py, double qx, double qy, double columns, double rows)
{
    if (std::fabs(py - qy) < 1e-6) return;
    // The edge as p + t (q - p), cut to the rows of the grid.
    const double dx = qx - px, dy = qy - py;
    double t0 = (0.0 - py) / dy, t1 = (rows - py) / dy;
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::max(t0, 0.0);
    t1 = std::min(t1, 1.0);
    if (!(t0 < t1)) return;
    // Split where it crosses the grid's left and right sides.
    double cuts[4] = {t0, t1, t1, t1};
    int count = 1;
    if (dx != 0.0) {
        double a = (0.0 - px) / dx, b = (columns - px) / dx;
        if (a > b) std::swap(a, b);
        if (a > t0 && a < t1) cuts[count++] = a;
        if (b > t0 && b < t1) cuts[count++] = b;
    }
    cuts[count++] = t1;
    for (int i = 0; i + 1 < count; ++i) {
        const double ta = cuts[i], tb = cuts[i + 1];
        if (!(ta < tb)) continue;
        const double midX = px + (ta + tb) * 0.5 * dx;
        if (midX >= columns) continue; // right of every blended pixel
        const float ya = static_cast<float>(std::clamp(py + ta * dy, 0.0, rows));
        const float yb = static_cast<float>(std::clamp(py + tb * dy, 0.0, rows));
        if (midX <= 0.0) {
            accumulateEdge({0.0f, ya}, {0.0f, yb});
        } else {
            const float xa = static_cast<float>(std::clamp(px + ta * dx, 0.0, columns));
            const float xb = static_cast<float>(std::clamp(px + tb * dx, 0.0, columns));
            accumulateEdge({xa, ya}, {xb, yb});
        }
    }
}

void Canvas::resolveRows(int gridX, int gridY, int colStart, int colEnd, int rowStart, int rowEnd,
                         std::uint32_t colour, int opacity) noexcept
{
    // 6. Running sums along each blended row, coverage min(|s|, 1). Most cells
    //    are zero, and adding zero leaves the sum's bits as they are: between
    //    two non-zero cells the coverage is constant, so each such run is
    //    blended with one weight, pixel for pixel as blendSpan would.
    const PixelBlend blend(colour, opacity);
    const int first = colStart - gridX;
    const int used = colEnd - gridX;
    for (int y = rowStart; y < rowEnd; ++y) {
        const float* cells =
            coverage_.data() + static_cast<std::size_t>(y - gridY) * static_cast<std::size_t>(gridStride_);
        std::uint32_t* rowPixels =
            pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixelWidth_);
        float s = 0.0f;
        int j = 0;
        for (; j < first; ++j) {
            if (cells[j] != 0.0f) s += cells[j];
        }
        float c = std::min(std::fabs(s), 1.0f);
        while (j < used) {
            if (cells[j] != 0.0f) {
                s += cells[j];
                c = std::min(std::fabs(s), 1.0f);
            }
            int end = j + 1;
            while (end < used && cells[end] == 0.0f) ++end;
            blend.applyRun(rowPixels + (gridX + j), end - j, blend.weight(c));
            j = end;
        }
    }
}

} // namespace ktr
