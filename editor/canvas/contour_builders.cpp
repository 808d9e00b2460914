// Contours of rounded rectangles and ellipses, and their orientation.
#include <algorithm>
#include <cmath>

#include "editor/canvas/canvas.h"

namespace ktr {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kTwoPi = 6.28318530717958647692f;

// Single-precision results through double precision: the same bits from every
// C library, so both compilers place the curve points identically.
float cosine(float a)
{
    return static_cast<float>(std::cos(static_cast<double>(a)));
}
float sine(float a)
{
    return static_cast<float>(std::sin(static_cast<double>(a)));
}

} // namespace

// Half the sum of cross products of successive points, with the modulo joining the last to the
// first. The square (0,0), (1,0), (1,1), (0,1) gives +1, so positive means clockwise on screen,
// where y grows downwards.
float Canvas::polygonArea(const Contour& contour)
{
    const std::size_t n = contour.size();
    if (n == 0) return 0.0f;
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = contour[i];
        const Point& q = contour[(i + 1) % n];
        sum += p.x * q.y - p.y * q.x;
    }
    return 0.5f * sum;
}

void Canvas::setOrientation(Contour& contour, bool positive)
{
    // Reversing the points flips the sign and keeps the shape. Outlines are made positive and
    // holes negative, so that they cancel when filled together.
    if ((polygonArea(contour) > 0.0f) == positive) return;
    std::reverse(contour.begin(), contour.end());
}

int Canvas::cornerSegments(float radiusPixels)
{
    // A radius of 8 pixels gives ceil(6.4) + 1 = 8 segments. The negated tests limit the result to
    // 2..24 before the cast and send NaN to 2.
    const float segments = std::ceil(radiusPixels * 0.8f) + 1.0f;
    if (!(segments > 2.0f)) return 2;
    if (!(segments < 24.0f)) return 24;
    return static_cast<int>(segments);
}

void Canvas::roundRectPath(Contour& out, float x, float y, float w, float h, float radius, bool hole) const
{
    out.clear();
    // Half the shorter side is the largest radius at which corners do not overlap: a 20 by 6 box
    // asked for 8 gets 3.
    radius = std::max(std::min(radius, std::min(w, h) * 0.5f), 0.0f);
    if (radius < 0.01f) {
        out.push_back({x, y});
        out.push_back({x + w, y});
        out.push_back({x + w, y + h});
        out.push_back({x, y + h});
    } else {
        const int k = cornerSegments(radius * scale_);
        // Centres and start angles share one order: top right, bottom right, bottom left, top
        // left. Changing only one of them would make the outline cross itself.
        const float centres[4][2] = {{x + w - radius, y + radius},
                                     {x + w - radius, y + h - radius},
                                     {x + radius, y + h - radius},
                                     {x + radius, y + radius}};
        const float starts[4] = {-kHalfPi, 0.0f, kHalfPi, kPi};
        out.reserve(static_cast<std::size_t>(4 * (k + 1)));
        for (int corner = 0; corner < 4; ++corner) {
            // Both ends of the arc are included, k + 1 points per corner; the straight sides come
            // from joining one corner's last point to the next one's first.
            for (int j = 0; j <= k; ++j) {
                const float a = starts[corner] + static_cast<float>(j) * kHalfPi / static_cast<float>(k);
                out.push_back(
                    {centres[corner][0] + radius * cosine(a), centres[corner][1] + radius * sine(a)});
            }
        }
    }
    setOrientation(out, !hole);
}

void Canvas::ellipsePath(Contour& out, float cx, float cy, float rx, float ry, bool hole) const
{
    out.clear();
    const float wanted = std::ceil(std::max(rx, ry) * scale_ * 2.2f);
    // A larger radius of 10.5 at scale 1 gives ceil(23.1) = 24 points. The count stays within
    // 12..96, and NaN takes 12.
    const int n = !(wanted >= 13.0f) ? 12 : static_cast<int>(std::min(wanted, 96.0f));
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * kTwoPi / static_cast<float>(n);
        out.push_back({cx + rx * cosine(a), cy + ry * sine(a)});
    }
    setOrientation(out, !hole);
}

} // namespace ktr
