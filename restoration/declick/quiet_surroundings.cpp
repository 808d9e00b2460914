// DeClicker::hasQuietSurroundings: whether the signal just before and after
// an event stays within the quiet gate of the quietest background level.

#include "restoration/declick/declicker.h"

#include <algorithm>
#include <cmath>

namespace ktr {

// Compares the louder of the two sides with the smallest entry of backgroundHistory, so one loud
// side is enough to refuse. Too little history or context also returns false, and quietMeasure
// then keeps its previous value.
bool DeClicker::hasQuietSurroundings(std::int64_t start, std::int64_t end)
{
    if (quietGateDb <= 0.0 || backgroundHistory.size() < 4)
        return false;
    const auto samples = [this](double ms) { return static_cast<std::int64_t>(std::lround(ms * 0.001 * sampleRate)); };
    const std::int64_t gap = samples(contextGapMs);
    const std::int64_t minBefore = samples(contextBeforeMs);
    const std::int64_t after = samples(contextAfterMs);
    const std::int64_t before = samples(quietSpanMs);

    // Keeps samples ahead of the first signal out of the median, which they would pull down.
    const std::int64_t signalStart = firstSignalPosition >= 1 ? firstSignalPosition : 0;
    const std::int64_t beforeStart = std::max(start - before - gap, signalStart);
    const std::int64_t beforeEnd = start - gap;
    if (beforeEnd - beforeStart < minBefore)
        return false;
    const std::int64_t afterStart = end + gap;
    const std::int64_t afterEnd = std::min(written, end + gap + after);
    // The span after the event may be cut short by written, but a quarter of it must remain.
    if (afterEnd - afterStart < after / 4)
        return false;

    double background = 1e300;
    for (std::int32_t i = 0; i < backgroundHistory.size(); ++i) background = std::min(background, backgroundHistory[i]);
    const double surroundings =
        std::max(msEnergyMedian(afterStart, afterEnd), msEnergyMedian(beforeStart, beforeEnd));
    quietMeasure = 10.0 * std::log10((surroundings + 1e-30) / (background + 1e-30));
    // A 6 dB gate allows about 3.98 times the background energy; a zero background never passes.
    return surroundings < std::pow(10.0, quietGateDb / 10.0) * background;
}

} // namespace ktr
