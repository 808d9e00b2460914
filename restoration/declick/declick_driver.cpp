// DeClicker::process and reset: the rings, the hop and block schedule and
// the two delayed output streams.

#include "restoration/declick/declicker.h"

#include <algorithm>
#include <cmath>

namespace ktr {

// Each sample enters the rings before the delayed pair is read, and repairs work on processedRing
// in between, so the dry stream stays untouched and both outputs stay aligned.
void DeClicker::process(const double* input, double* processedOut, double* dryOut, std::int32_t count,
                        const double* detectionInput)
{
    if (!active) {
        for (std::int32_t i = 0; i < count; ++i) {
            processedOut[i] = input[i];
            dryOut[i] = input[i];
        }
        return;
    }
    const double* detection = detectionInput != nullptr ? detectionInput : input;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto p = static_cast<std::size_t>(written & ringMask);
        rawRing[p] = input[i];
        processedRing[p] = input[i];
        detectionRing[p] = detection[i];
        // NaN compares unequal to zero, so it needs its own test to keep it from marking the
        // signal start.
        if (firstSignalPosition < 0 && input[i] != 0.0 && !std::isnan(input[i]))
            firstSignalPosition = written;
        ++written;

        // The hop is counted over calls, not chunks, so the chunk size does not shift the analysis
        // schedule.
        if (written - lastHopPosition >= hopSize) {
            // The analyses must come before blockMayRun, which judges readiness by the positions
            // they have reached.
            for (DetectionBand& band : detectionBands) analyzeDetectionBand(band);
            analyzeLevelBands();
            combineBandLevels();
            trackBackgroundLevel();
            while (blockMayRun()) {
                if (settings.on) {
                    // At 96 kHz a block at 8192 is searched from 4096 to 14336; near the start the
                    // lower end is held at 0.
                    detect(std::max<std::int64_t>(blockStart - lookBack, 0), blockStart + blockSize + lookAhead);
                    decide(blockStart);
                }
                // The block advances even with the stage off, so switching it on starts at the
                // current block instead of working through a backlog.
                blockStart += blockSize;
            }
            lastHopPosition = written;
        }

        // The newest sample is written - 1, so the first latencySamples outputs are zero.
        const std::int64_t q = written - 1 - latencySamples;
        if (q < 0) {
            processedOut[i] = 0.0;
            dryOut[i] = 0.0;
        } else {
            processedOut[i] = processedRing[static_cast<std::size_t>(q & ringMask)];
            dryOut[i] = rawRing[static_cast<std::size_t>(q & ringMask)];
        }
    }
}

bool DeClicker::blockMayRun() const
{
    const std::int64_t s = blockStart;
    if (combinedEnd < s + lookAhead + blockSize + detectMargin + 2)
        return false;
    // normalizedEnd counts decimated samples and is scaled back here. For the first block at 96
    // kHz, a band decimated by 4 needs 6148 samples, thus 1537 entries.
    for (const DetectionBand& band : detectionBands)
        if (band.decimation * band.normalizedEnd < s + lookAhead + blockSize + band.decimation)
            return false;
    return true;
}

void DeClicker::reset()
{
    // An inactive stage has empty rings and passes its input through, so the count is all there is
    // to clear.
    if (!active) {
        written = 0;
        return;
    }
    std::fill(rawRing.begin(), rawRing.end(), 0.0);
    std::fill(detectionRing.begin(), detectionRing.end(), 0.0);
    std::fill(processedRing.begin(), processedRing.end(), 0.0);
    std::fill(levelRing.begin(), levelRing.end(), 0.0f);
    std::fill(levelBandRing.begin(), levelBandRing.end(), std::uint8_t{0});
    firstSignalPosition = -1;
    written = 0;
    lastRepairMark = kNoRepairMark;
    combinedEnd = 0;
    blockStart = 0;
    decideEnd = 0;
    lastHopPosition = 0;
    backgroundHistory.clear();
    backgroundPosition = 0;
    // Cached searches are keyed by position, and positions restart at 0, so an old entry could
    // match a new signal.
    for (LagCacheEntry& entry : lagCache) entry.band = -1;
    lagCacheNext = 0;
    for (LevelScanEntry& entry : levelScanCache) entry.band = -1;
    // The measures the classification keeps between events start afresh,
    // so a render after a transport jump equals a fresh one.
    quietMeasure = 0.0;
    onsetRise = 0.0;
    onsetRatio = 0.0;
    eventKind = 0;
    std::fill(std::begin(periodicMeasures), std::end(periodicMeasures), -1.0);
    // Only the counters return to 0; the contents of the band rings stay until they are
    // overwritten.
    for (DetectionBand& band : detectionBands) {
        band.decimatedPosition = 0;
        band.windowIndex = 0;
        band.errorEnd = 0;
        band.rmsEnd = 0;
        band.normalizedEnd = 0;
    }
    for (LevelBand& band : levelBands) {
        band.filteredEnd = 0;
        band.levelEnd = 0;
        band.blockMeanCount = 0;
        band.floorTrackEnd = 0;
        band.clippedMeanCount = 0;
        band.floorEnd = 0;
    }
}

} // namespace ktr
