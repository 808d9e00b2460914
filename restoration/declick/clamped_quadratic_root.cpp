/*
 * Finds a scale in 0..1 by settling both ends first; target 1 with a = 4, b = 0, c = 0 reaches the
 * root formula and gives 0.5.
 */
#include "restoration/declick/clamped_quadratic_root.h"

#include <algorithm>
#include <cmath>

namespace ktr {

double clampedQuadraticRoot(double target, double a, double b, double c)
{
    if (a + b + c <= target)
        return 1.0;
    if (c > target)
        return 0.0;
    if (a > 0.0) {
        const double t = (std::sqrt(std::max(b * b - 4.0 * a * (c - target), 0.0)) - b) / (2.0 * a);
        return std::clamp(t, 0.0, 1.0);
    }
    return 1.0;
}

} // namespace ktr
