// The background level history: the median 1-ms energy of every 50-ms block
// of the raw input from the first non-zero sample on.

#include "restoration/declick/declicker.h"

#include <algorithm>
#include <cmath>

namespace ktr {

void DeClicker::trackBackgroundLevel()
{
    if (quietGateDb <= 0.0)
        return;
    const std::int64_t length = std::max<std::int64_t>(std::lround(sampleRate * 0.05), 1);
    if (backgroundPosition < firstSignalPosition)
        backgroundPosition = firstSignalPosition;
    if (firstSignalPosition < 0)
        return;
    while (backgroundPosition + length <= written) {
        const double v = msEnergyMedian(backgroundPosition, backgroundPosition + length);
        if (v > 0.0)
            backgroundHistory.pushBack(v);
        backgroundPosition += length;
    }
}

double DeClicker::msEnergyMedian(std::int64_t start, std::int64_t end)
{
    const std::int64_t block = std::max<std::int64_t>(std::lround(sampleRate * 0.001), 1);
    medianScratch.clear();
    for (std::int64_t x = start; x < end; x += block) {
        const std::int64_t stop = std::min(x + block, end);
        double sum = 0.0;
        for (std::int64_t y = x; y < stop; ++y) {
            const double v = rawRing[static_cast<std::size_t>(y & ringMask)];
            sum += v * v;
        }
        medianScratch.push_back(sum / static_cast<double>(stop - x));
    }
    if (medianScratch.empty())
        return 0.0;
    const auto rank = medianScratch.begin() + static_cast<std::ptrdiff_t>(medianScratch.size() / 2);
    std::nth_element(medianScratch.begin(), rank, medianScratch.end());
    return *rank;
}

} // namespace ktr
