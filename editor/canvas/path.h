// Geometry handed to the canvas's scan converter.
//
//   Point    two single-precision coordinates
//   Contour  points of one closed polygon (the last point joins the first)
//   Path     contours filled together: coverage is the absolute accumulated
//            signed area, capped at 1, so opposite orientations cancel (holes)
//            and equal orientations saturate (unions)
#pragma once

#include <vector>

namespace ktr {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

using Contour = std::vector<Point>;
using Path = std::vector<Contour>;

} // namespace ktr
