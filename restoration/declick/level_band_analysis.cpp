// DeClicker::analyzeLevelBand and combineBandLevels: band-pass level, its two
// moving floors and the per-sample level above floor of the loudest band.

#include "restoration/declick/declicker.h"
#include "restoration/declick/level_decibels.h"
#include "restoration/declick/mirrored_index.h"
#include "restoration/declick/ring_span.h"
#include "restoration/declick/scratch_size.h"
#include "restoration/declick/window_rms.h"

#include "dsp/symmetric_fir.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

constexpr std::int64_t kBlock = 16;  // samples per level block
constexpr std::int32_t kSumChunk = 256;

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

    // 1. Band-pass over the detection input, its symmetric taps folded; read
    // and written in place where the span does not wrap, else through a
    // linear copy.
    if (band.filteredEnd + f < n) {
        const std::int64_t first = band.filteredEnd;
        const auto outputs = static_cast<std::int32_t>(n - f - first);
        const std::int64_t from = first - f;
        const auto span = static_cast<std::size_t>(outputs + 2 * f);
        const double* input = ringStretch(detectionRing, ringMask, from, static_cast<std::int64_t>(span));
        if (input == nullptr) {
            growTo(analysisScratch, span);
            for (std::size_t j = 0; j < span; ++j) {
                const std::int64_t x = from + static_cast<std::int64_t>(j);
                analysisScratch[j] = x < 0 ? 0.0 : detectionRing[static_cast<std::size_t>(x & ringMask)];
            }
            input = analysisScratch.data();
        }
        double* output = ringStretch(band.bandRing, ringMask, first, outputs);
        if (output != nullptr) {
            symmetricFir(band.bandPassFir.data(), f, input, output, outputs, 1);
        } else {
            growTo(envelopeScratch, static_cast<std::size_t>(outputs));
            symmetricFir(band.bandPassFir.data(), f, input, envelopeScratch.data(), outputs, 1);
            for (std::int32_t j = 0; j < outputs; ++j)
                band.bandRing[static_cast<std::size_t>((first + j) & ringMask)] = envelopeScratch[j];
        }
        band.filteredEnd = n - f;
    }

    // 2. Short-window level in dB; the window sum is rebuilt on every call.
    // The sums run serially in chunks, the roots of a chunk two at a time.
    const std::int64_t before = h / 2;
    const std::int64_t after = h - before - 1;
    std::int64_t g = band.levelEnd;
    if (g < band.filteredEnd - after) {
        const std::int64_t stop = band.filteredEnd - after;
        const auto square = [&](std::int64_t x) {
            const double v = band.bandRing[static_cast<std::size_t>((x < 0 ? -x - 1 : x) & ringMask)];
            return v * v;
        };
        double sums[kSumChunk];
        double roots[kSumChunk];
        double sum = 0.0;
        for (std::int64_t x = g - before; x <= g + after; ++x) sum += square(x);
        while (g < stop) {
            const std::int64_t first = g;
            const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(stop - g, kSumChunk));
            for (std::int32_t i = 0; i < count; ++i, ++g) {
                sums[i] = sum;
                sum += square(g + 1 + after);
                sum -= square(g - before);
            }
            rmsOfMeans(sums, count, h, 1e-9, roots);
            for (std::int32_t i = 0; i < count; ++i)
                band.levelDb[static_cast<std::size_t>((first + i) & ringMask)] = levelDecibels(roots[i]);
        }
        band.levelEnd = g;
    }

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
