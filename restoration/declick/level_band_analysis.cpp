// DeClicker::analyzeLevelBand and combineBandLevels: band-pass level, its two
// moving floors and the per-sample level above floor of the loudest band.

#include "restoration/declick/declicker.h"
#include "restoration/declick/level_decibels.h"
#include "restoration/declick/mirrored_index.h"
#include "restoration/declick/ring_fir.h"
#include "restoration/declick/window_rms.h"
#include "restoration/declick/window_sums.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

constexpr std::int64_t kBlock = 16;  // samples per level block

} // namespace

void mirroredMovingAverage(const std::vector<double>& source, std::int64_t available,
                           std::vector<double>& dest, std::int64_t& position, double offset,
                           std::int32_t window, std::int64_t mirrorStart)
{
    const std::int64_t before = window / 2;
    const std::int64_t after = window - before - 1;
    std::int64_t d = position;
    if (d >= available - after)
        return;
    const std::int64_t sourceMask = static_cast<std::int64_t>(source.size()) - 1;
    const std::int64_t destMask = static_cast<std::int64_t>(dest.size()) - 1;
    const auto value = [&](std::int64_t x) {
        return source[static_cast<std::size_t>(mirroredIndex(x, mirrorStart, available) & sourceMask)];
    };
    double sum = 0.0;
    for (std::int64_t x = d - before; x <= d + after; ++x) sum += value(x);
    for (; d < available - after; ++d) {
        dest[static_cast<std::size_t>(d & destMask)] = sum / window - offset;
        sum += value(d + 1 + after);
        sum -= value(d - before);
    }
    position = d;
}

void DeClicker::analyzeLevelBand(LevelBand& band)
{
    const std::int32_t f = band.firHalfLength;
    const std::int32_t h = band.levelWindow;
    const std::int64_t n = written;
    const std::int64_t blockMask = static_cast<std::int64_t>(band.blockMeans.size()) - 1;

    // 1. Band-pass over the detection input, its symmetric taps folded.
    if (band.filteredEnd + f < n) {
        const std::int64_t first = band.filteredEnd;
        ringSymmetricFir(band.bandPassFir, f, 1, detectionRing, ringMask, first - f, band.bandRing, ringMask, first,
                         static_cast<std::int32_t>(n - f - first), analysisScratch, envelopeScratch);
        band.filteredEnd = n - f;
    }

    // 2. Short-window level in dB; the window sum is rebuilt on every call.
    // The roots and levels of each chunk of sums run two at a time.
    const std::int64_t before = h / 2;
    const std::int64_t after = h - before - 1;
    const auto square = [&](std::int64_t x) {
        const double v = band.bandRing[static_cast<std::size_t>((x < 0 ? -x - 1 : x) & ringMask)];
        return v * v;
    };
    band.levelEnd = runWindowSums(band.levelEnd, band.filteredEnd - after, before, after, square,
                                  [&](std::int64_t first, std::int32_t count, const double* sums) {
        double roots[kWindowSumChunk];
        float levels[kWindowSumChunk];
        rmsOfMeans(sums, count, h, 1e-9, roots);
        levelDecibelsOfRun(roots, count, levels);
        for (std::int32_t i = 0; i < count; ++i)
            band.levelDb[static_cast<std::size_t>((first + i) & ringMask)] = levels[i];
    });

    const auto levelAt = [&](std::int64_t x) {
        return static_cast<double>(band.levelDb[static_cast<std::size_t>(x & ringMask)]);
    };
    // 3. Means of 16-sample blocks.
    while (band.levelEnd >= kBlock * (band.blockMeanCount + 1)) {
        const std::int64_t c = band.blockMeanCount;
        double sum = 0.0;
        for (std::int64_t i = 0; i < kBlock; ++i) sum += levelAt(kBlock * c + i);
        band.blockMeans[static_cast<std::size_t>(c & blockMask)] = sum / kBlock;
        band.blockMeanCount += 1;
    }

    // 4-6. A first floor, the level cut to 6 dB above it, and the final floor.
    const std::int64_t m = mirrorStart(firstSignalPosition, kBlock);
    mirroredMovingAverage(band.blockMeans, band.blockMeanCount, band.floorTrack, band.floorTrackEnd, 0.0,
                          floorWindowBlocks, m);
    for (std::int64_t c = band.clippedMeanCount; c < band.floorTrackEnd && band.levelEnd >= kBlock * c + kBlock;
         ++c) {
        const double ceiling = band.floorTrack[static_cast<std::size_t>(c & blockMask)] + 6.0;
        double sum = 0.0;
        for (std::int64_t i = 0; i < kBlock; ++i) sum += std::min(levelAt(kBlock * c + i), ceiling);
        band.clippedMeans[static_cast<std::size_t>(c & blockMask)] = sum / kBlock;
        band.clippedMeanCount += 1;
    }
    mirroredMovingAverage(band.clippedMeans, band.clippedMeanCount, band.floor, band.floorEnd, 0.2,
                          floorWindowBlocks, m);
}

void DeClicker::combineBandLevels()
{
    if (levelBandCount == 0)
        return;
    std::int64_t end = INT64_MAX;
    for (std::int32_t k = 0; k < levelBandCount; ++k)
        end = std::min(end, std::min(kBlock * levelBands[k].floorEnd, levelBands[k].levelEnd));
    const std::int64_t blockMask = static_cast<std::int64_t>(levelBands[0].floor.size()) - 1;
    for (std::int64_t i = combinedEnd; i < end; ++i) {
        const auto p = static_cast<std::size_t>(i & ringMask);
        const auto c = static_cast<std::size_t>((i / kBlock) & blockMask);
        double best = 0.0;
        std::uint8_t bestBand = 0;
        for (std::int32_t k = 0; k < levelBandCount; ++k) {
            const LevelBand& band = levelBands[k];
            const double v = static_cast<double>(band.levelDb[p]) - band.floor[c] - band.offsetDb;
            // The lowest band wins a tie.
            if (k == 0 || v > best) {
                best = v;
                bestBand = static_cast<std::uint8_t>(k);
            }
        }
        levelRing[p] = static_cast<float>(best);
        levelBandRing[p] = bestBand;
    }
    combinedEnd = std::max(combinedEnd, end);
}

} // namespace ktr
