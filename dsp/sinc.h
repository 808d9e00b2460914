#pragma once
// sinc (x): the normalised sinc, sin(pi x) / (pi x), and 1 at x = 0.

#include <cmath>
#include <numbers>

namespace ktr {

inline double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

} // namespace ktr
