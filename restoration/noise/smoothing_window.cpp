/*
 * Turns a Smoothing value into triangular frame weights: it fixes the back extent, derives both
 * frame counts from it, then fills the weights and their sum.
 */
#include "restoration/noise/smoothing_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ktr {

SmoothingWindow smoothingWindow(double smoothing, const NoiseReducerTuning& tuning, std::int32_t frameUnit,
                                std::int32_t lookAhead)
{
    // Both extents stay within the window's room.
    const double f = std::min(lookAhead, SmoothingWindow::kMaxFrames / 2 - 1);
    double back = std::min(smoothing * tuning.smoothingBackRate * frameUnit, f - 0.5);
    if (tuning.changeAdaptive != 0)
        back = std::min(back * tuning.backRateFactor, f - 0.5);
    // With the default tuning, smoothing 4, frameUnit 1 and lookAhead 8, back is 1 and then 1.6,
    // so a is 2.6, backFrames is 2, and the weights 0.6, 1.6 and 2.6 sum to 4.8.
    const double a = back + 1.0;
    const double b = std::max(back * tuning.smoothingForwardRate, 0.0) + 1.0;

    SmoothingWindow w;
    w.backFrames = static_cast<std::int32_t>(std::min(std::ceil(a) - 1.0, f));
    w.aheadFrames = static_cast<std::int32_t>(std::min(std::ceil(b) - 1.0, f));
    for (std::int32_t k = 0; k < w.count(); ++k) {
        const std::int32_t j = k - w.backFrames;
        const double weight = j <= 0 ? a - std::abs(j) : b - j;
        if (weight > 0.0) {
            w.weights[k] = weight;
            w.weightSum += weight;
        }
    }
    return w;
}

} // namespace ktr
