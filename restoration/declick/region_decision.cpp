// DeClicker::decide: every merged region that starts inside the detection
// block is decided once: long low-frequency regions get their tail repaired
// at a low rate, regions too long for one repair are cut along the
// detector's candidates, and each part is classified and repaired. The
// residual detector then looks for what the repairs left.

#include "restoration/declick/declicker.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

double peakLevel(const DeClicker& d, std::int64_t start, std::int64_t end)
{
    double peak = -60.0;
    for (std::int64_t p = start; p < end; ++p)
        peak = std::max(peak, static_cast<double>(d.levelRing[static_cast<std::size_t>(p & d.ringMask)]));
    return peak;
}

} // namespace

void DeClicker::decide(std::int64_t a)
{
    const std::int64_t lfWindow = static_cast<std::int64_t>(0.006 * sampleRate);
    const bool multiBand = !singleBandActive;
    const auto classify = [this](std::int64_t start, std::int64_t end, std::int32_t kind) {
        classifyAndRepairEvent(start, end, kind, false);
    };

    // Classification may not touch the lists it walks (it never detects),
    // so indices stay valid.
    for (std::size_t r = 0; r < mergedRegions.size(); ++r) {
        const ClickRegion region = mergedRegions[r];
        if (region.start < a || region.start >= a + blockSize || firstSignalPosition < 0 ||
            region.start < firstSignalPosition + residualHoldOff)
            continue;
        const std::int64_t length = region.end - region.start;

        if (length > maxRegionLength) {
            std::int64_t s2 = region.start;
            if (region.lowFrequency != 0 && length <= lowFrequencyMaxLength && multiBand) {
                s2 = region.start + lfWindow;
                // Only the rise counts here; a test that cannot measure leaves
                // the rise it measured last.
                bool onset = false;
                if (onsetRiseDb > 0.0) {
                    isTransientOnset(region.start, std::min(region.start + lfWindow, region.end));
                    onset = onsetRise > onsetRiseDb;
                }
                if (onset) {
                    s2 = region.start;
                } else {
                    // The tail repair runs outside the classification: its gap
                    // repair must read this region's kind, not the last event's.
                    eventKind = region.kind;
                    repairLowFrequencyTail(std::max(region.start, decideEnd), region.end);
                    decideEnd = std::max(decideEnd, std::min(region.start + lfWindow, region.end));
                }
            }
            for (const ClickRegion& q : mergedHighRegions) {
                if (q.end <= s2 || q.start >= region.end)
                    continue;
                const std::int64_t qs = std::max(q.start, s2);
                if (q.end - qs <= maxRegionLength) {
                    classify(qs, q.end, q.kind);
                    continue;
                }
                bool open = false;
                std::int64_t gs = 0;
                std::int64_t ge = 0;
                std::int32_t bits = 0;
                for (const ClickRegion& c : candidates) {
                    const std::int64_t cs = std::max<std::int64_t>(c.start - eventLeadPad, s2);
                    const std::int64_t ce = std::max<std::int64_t>(c.end, c.start + minEventLength) + 3;
                    if (!(qs < ce && cs < q.end))
                        continue;
                    if (open && cs <= ge + mergeGap && std::max(ge, ce) - gs <= maxRegionLength) {
                        ge = std::max(ge, ce);
                        bits |= c.kind;
                        continue;
                    }
                    if (open && (bits & classifyKindMask) != 0)
                        classify(gs, ge, bits);
                    open = true;
                    gs = cs;
                    ge = ce;
                    bits = c.kind;
                }
                if (open && (bits & classifyKindMask) != 0)
                    classify(gs, ge, bits);
            }
            decideEnd = std::max(decideEnd, region.end);
        } else {
            if (lowFrequencyShortPath != 0 && region.lowFrequency != 0 && multiBand && region.start >= decideEnd &&
                peakLevel(*this, region.start, region.end) - levelThreshold >= loudThresholdDb) {
                bool onset = false;
                if (onsetRiseDb > 0.0) {
                    isTransientOnset(region.start, region.end);
                    onset = onsetRise > onsetRiseDb && onsetRatio < onsetHeadroomDb;
                }
                if (!onset) {
                    eventKind = region.kind;
                    repairLowFrequencyTail(region.start, region.end);
                }
            }
            // A loud region with one neighbour is still one event; a fold of
            // more regions is a chain of separate impulses over up to 10 ms,
            // mostly music between them.
            eventChained = region.foldedRegions > 2;
            classify(region.start, region.end, region.kind);
            eventChained = false;
        }
    }

    if (residualDetectorOn != 0 && !singleBandActive)
        detectResiduals(a);
}

} // namespace ktr
