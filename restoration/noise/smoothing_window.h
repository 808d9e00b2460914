#pragma once
// smoothingWindow: the frames and weights of the gain step's time smoothing
// for a Smoothing S (0..10): back := min(S x backRate x frameUnit, F - 0.5),
// times backRateFactor (again capped) when the smoothing is change-adaptive;
// a triangle of weights a - |j| (a = back + 1) over the frames j = -backFrames
// .. 0 into the past, and b - j over aheadFrames look-ahead frames
// (b = back x forwardRate + 1). Only positive weights count.

#include "restoration/noise/noise_reducer_tuning.h"

#include <cstdint>

namespace ktr {

struct SmoothingWindow {
    static constexpr std::int32_t kMaxFrames = 64;
    std::int32_t backFrames = 0;
    std::int32_t aheadFrames = 0;
    // weights[k] belongs to frame offset k - backFrames; 0 where not positive.
    double weights[kMaxFrames] = {};
    double weightSum = 0.0;

    std::int32_t count() const { return backFrames + aheadFrames + 1; }
};

SmoothingWindow smoothingWindow(double smoothing, const NoiseReducerTuning& tuning, std::int32_t frameUnit,
                                std::int32_t lookAhead);

} // namespace ktr
