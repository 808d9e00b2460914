// DeClicker::isTransientOnset and medianBlockPower: whether an event is the
// start of a note (louder after it, the event itself not far above what
// follows) rather than a click.

#include "restoration/declick/declicker.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

// Rounds to the nearest sample, halves away from zero: 0.5 ms at 44100 Hz is 22.05 samples, so 22.
std::int64_t msToSamples(double ms, double rate)
{
    return static_cast<std::int64_t>(std::lround(ms * 0.001 * rate));
}

// The sum over the level bands in use of their squared band signal at p.
double levelBandPower(const DeClicker& d, std::int64_t p)
{
    // p is an absolute stream position; the mask folds it onto the ring, and every band ring
    // shares this one index.
    const auto i = static_cast<std::size_t>(p & d.ringMask);
    double sum = 0.0;
    for (std::int32_t k = 0; k < d.levelBandCount; ++k) sum += d.levelBands[k].bandRing[i] * d.levelBands[k].bandRing[i];
    return sum;
}

} // namespace

// Median of the mean powers of consecutive 1 ms blocks, so a short burst inside [from, to) touches
// few blocks and hardly moves the result. mode 0 measures the raw ring, any other value the level
// bands. Each call overwrites medianScratch.
double DeClicker::medianBlockPower(std::int64_t from, std::int64_t to, std::int32_t mode)
{
    const std::int64_t block = std::max<std::int64_t>(std::lround(0.001 * sampleRate), 1);
    const auto power = [this, mode](std::int64_t p) {
        if (mode != 0)
            return levelBandPower(*this, p);
        const double x = rawRing[static_cast<std::size_t>(p & ringMask)];
        return x * x;
    };
    const auto mean = [&power](std::int64_t a, std::int64_t b) {
        double sum = 0.0;
        for (std::int64_t p = a; p < b; ++p) sum += power(p);
        return sum / static_cast<double>(std::max<std::int64_t>(b - a, 1));
    };
    medianScratch.clear();
    // A range shorter than one block yields its plain mean, and an empty one 0, so the list has an
    // entry for middle to point at.
    if (to - from < block) {
        medianScratch.push_back(mean(from, to));
    } else {
        // Whole blocks only: at 44100 Hz a block is 44 samples, so a range of 100 gives two blocks
        // and its last 12 samples are ignored.
        for (std::int64_t x = from; x + block <= to; x += block) medianScratch.push_back(mean(x, x + block));
    }
    // For an even number of blocks this is the upper of the two middle values, such as index 2 of
    // 4.
    const auto middle = medianScratch.begin() + static_cast<std::ptrdiff_t>(medianScratch.size() / 2);
    std::nth_element(medianScratch.begin(), middle, medianScratch.end());
    return *middle;
}

bool DeClicker::isTransientOnset(std::int64_t start, std::int64_t end)
{
    const std::int64_t gap = msToSamples(contextGapMs, sampleRate);
    const std::int64_t before = msToSamples(contextBeforeMs, sampleRate);
    const std::int64_t after = msToSamples(contextAfterMs, sampleRate);
    // The level bands can be filtered less far than the raw input is written, so the context after
    // the event stops at the earliest of these ends.
    std::int64_t available = written;
    for (std::int32_t k = 0; k < levelBandCount; ++k) available = std::min(available, levelBands[k].filteredEnd);

    const std::int64_t beforeStart = std::max(start - before - gap, firstSignalPosition >= 1 ? firstSignalPosition : 0);
    const std::int64_t beforeEnd = start - gap;
    const std::int64_t afterStart = end + gap;
    const std::int64_t afterEnd = std::min(end + gap + after, available);
    // Each side needs at least a quarter of its nominal length, otherwise no onset is reported.
    // This return leaves onsetRise and onsetRatio at their previous values.
    if (beforeEnd - beforeStart < before / 4 || afterEnd - afterStart < after / 4)
        return false;

    double powerBefore = 0.0;
    double powerAfter = 0.0;
    double bandPowerAfter = 0.0;
    if (onsetUsesMedians != 0) {
        powerBefore = medianBlockPower(beforeStart, beforeEnd, 0);
        powerAfter = medianBlockPower(afterStart, afterEnd, 0);
        bandPowerAfter = medianBlockPower(afterStart, afterEnd, 1);
    } else {
        for (std::int64_t p = beforeStart; p < beforeEnd; ++p) {
            const double x = rawRing[static_cast<std::size_t>(p & ringMask)];
            powerBefore += x * x;
        }
        for (std::int64_t p = afterStart; p < afterEnd; ++p) {
            const double x = rawRing[static_cast<std::size_t>(p & ringMask)];
            powerAfter += x * x;
            bandPowerAfter += levelBandPower(*this, p);
        }
        powerBefore /= static_cast<double>(beforeEnd - beforeStart);
        powerAfter /= static_cast<double>(afterEnd - afterStart);
        bandPowerAfter /= static_cast<double>(afterEnd - afterStart);
    }
    double eventPower = 0.0;
    for (std::int64_t p = start; p < end; ++p) eventPower += levelBandPower(*this, p);
    eventPower /= static_cast<double>(std::max<std::int64_t>(end - start, 1));

    // The tiny terms keep the logarithms finite in digital silence. The rise compares raw powers,
    // so 0.0001 before and 0.01 after give 20 dB; the ratio compares level band powers, with the
    // event itself always averaged by mean.
    onsetRise = 10.0 * std::log10((powerAfter + 1e-30) / (powerBefore + 1e-30));
    onsetRatio = 10.0 * std::log10((eventPower + 1e-30) / (bandPowerAfter + 1e-30));
    return onsetRise > onsetRiseDb && onsetRatio < onsetHeadroomDb;
}

} // namespace ktr
