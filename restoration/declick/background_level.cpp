// The background level history: the median 1-ms energy of every 50-ms block
// of the raw input from the first non-zero sample on.

#include "restoration/declick/declicker.h"

#include "restoration/declick/ring_span.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

namespace {

// The mean square of every whole or final partial block of [start, end),
// pushed to out; square(y) is the squared sample at running position y.
template <typename Square>
void blockEnergies(std::int64_t start, std::int64_t end, std::int64_t block, const Square& square,
                   std::vector<double>& out)
{
    // Four whole blocks side by side: each block's sum still runs in sample
    // order, but the four do not wait for each other.
    const double length = static_cast<double>(block);
    std::int64_t x = start;
    for (; x + 4 * block <= end; x += 4 * block) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (std::int64_t y = x; y < x + block; ++y) {
            s0 += square(y);
            s1 += square(y + block);
            s2 += square(y + 2 * block);
            s3 += square(y + 3 * block);
        }
        for (const double sum : {s0, s1, s2, s3}) out.push_back(sum / length);
    }
    for (; x < end; x += block) {
        const std::int64_t stop = std::min(x + block, end);
        double sum = 0.0;
        for (std::int64_t y = x; y < stop; ++y) sum += square(y);
        out.push_back(sum / static_cast<double>(stop - x));
    }
}

} // namespace

double DeClicker::msEnergyMedian(std::int64_t start, std::int64_t end)
{
    const std::int64_t block = std::max<std::int64_t>(std::lround(sampleRate * 0.001), 1);
    medianScratch.clear();
    const double* ring = rawRing.data();
    if (const double* span = ringStretch(rawRing, ringMask, start, end - start)) {
        // The span does not wrap: plain reads, without the mask per sample.
        const auto square = [span, start](std::int64_t y) {
            const double v = span[y - start];
            return v * v;
        };
        blockEnergies(start, end, block, square, medianScratch);
    } else {
        const auto square = [ring, this](std::int64_t y) {
            const double v = ring[static_cast<std::size_t>(y & ringMask)];
            return v * v;
        };
        blockEnergies(start, end, block, square, medianScratch);
    }
    if (medianScratch.empty())
        return 0.0;
    const auto rank = medianScratch.begin() + static_cast<std::ptrdiff_t>(medianScratch.size() / 2);
    std::nth_element(medianScratch.begin(), rank, medianScratch.end());
    return *rank;
}

} // namespace ktr
