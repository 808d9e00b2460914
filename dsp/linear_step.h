#pragma once
// linearStep (x, lo, hi): (x - lo) / (hi - lo) clamped to 0 .. 1, a ramp that
// is 0 up to lo and 1 from hi on.

#include <algorithm>

namespace ktr {

inline double linearStep(double x, double lo, double hi)
{
    return std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
}

} // namespace ktr
