// The background level history: the median 1-ms energy of every 50-ms block
// of the raw input from the first non-zero sample on.

#include "restoration/declick/declicker.h"
#include "restoration/declick/block_energies.h"

#include "dsp/cpu_features.h"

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
    const double* ring = rawRing.data();
    const auto square = [ring, this](std::int64_t y) {
        const double v = ring[static_cast<std::size_t>(y & ringMask)];
        return v * v;
    };
    // Four whole blocks side by side: each block's sum still runs in sample
    // order, but the four do not wait for each other.
    const double length = static_cast<double>(block);
    std::int64_t x = start;
    // Eight blocks at a time in 256-bit lanes where the span does not wrap.
    static const bool useAvx = cpuHasAvx();
    const std::int64_t whole = (end - start) / block;
    if (useAvx && whole >= 8 && (start & ringMask) + whole * block <= ringMask + 1) {
        double sums[8];
        for (; x + 8 * block <= end; x += 8 * block) {
            blockEnergiesAvx(ring + (x & ringMask), block, 8, sums);
            for (const double sum : sums) medianScratch.push_back(sum / length);
        }
    }
    for (; x + 4 * block <= end; x += 4 * block) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (std::int64_t y = x; y < x + block; ++y) {
            s0 += square(y);
            s1 += square(y + block);
            s2 += square(y + 2 * block);
            s3 += square(y + 3 * block);
        }
        for (const double sum : {s0, s1, s2, s3}) medianScratch.push_back(sum / length);
    }
    for (; x < end; x += block) {
        const std::int64_t stop = std::min(x + block, end);
        double sum = 0.0;
        for (std::int64_t y = x; y < stop; ++y) sum += square(y);
        medianScratch.push_back(sum / static_cast<double>(stop - x));
    }
    if (medianScratch.empty())
        return 0.0;
    const auto rank = medianScratch.begin() + static_cast<std::ptrdiff_t>(medianScratch.size() / 2);
    std::nth_element(medianScratch.begin(), rank, medianScratch.end());
    return *rank;
}

} // namespace ktr
