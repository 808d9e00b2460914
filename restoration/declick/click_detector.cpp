// DeClicker::detect: the band analyses of one block's scan range turned into
// merged click regions, with the per-block values the decision reads.

#include "restoration/declick/declicker.h"
#include "restoration/declick/first_above.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

// A setting clamped to its range; NaN reads as the lower bound.
double clampSetting(float value, double low, double high)
{
    const auto v = static_cast<double>(value);
    // std::clamp would hand a NaN straight back, as its comparisons are all false, so it is caught
    // first.
    if (std::isnan(v))
        return low;
    return std::clamp(v, low, high);
}

bool byStartEnd(const ClickRegion& x, const ClickRegion& y)
{
    if (x.start != y.start) return x.start < y.start;
    if (x.end != y.end) return x.end < y.end;
    // Regions with equal bounds differ at most in their kind; ordering by it
    // keeps the result independent of the sort.
    return x.kind < y.kind;
}

bool byStartEndLowFrequency(const ClickRegion& x, const ClickRegion& y)
{
    if (x.start != y.start) return x.start < y.start;
    if (x.end != y.end) return x.end < y.end;
    if (x.lowFrequency != y.lowFrequency) return x.lowFrequency < y.lowFrequency;
    return x.kind < y.kind;
}

// Stable sort by start without allocating: the merged list is nearly sorted.
void sortByStart(std::vector<ClickRegion>& regions)
{
    for (std::size_t i = 1; i < regions.size(); ++i) {
        const ClickRegion r = regions[i];
        std::size_t j = i;
        for (; j > 0 && regions[j - 1].start > r.start; --j) regions[j] = regions[j - 1];
        regions[j] = r;
    }
}

// The event-model bit is ignored, but any other bit, such as kKindPeriodic, makes this false.
bool isNearThresholdKind(std::int32_t kind)
{
    return (kind & ~kKindEventModel) == kKindNearThreshold;
}

// Merges r into the last region of `list` when it starts within `gap` of its
// end, else appends it.
void mergeInto(std::vector<ClickRegion>& list, const ClickRegion& r, std::int64_t gap)
{
    // The limit is inclusive: with an end of 100 and a gap of 20, a start of 120 merges and 121
    // opens a new region. Only the end is ever extended, so regions must arrive sorted by start.
    if (list.empty() || list.back().end + gap < r.start) {
        list.push_back(r);
        return;
    }
    ClickRegion& last = list.back();
    last.end = std::max(last.end, r.end);
    last.lowFrequency = static_cast<std::uint8_t>(last.lowFrequency | r.lowFrequency);
    last.kind |= r.kind;
}

} // namespace

double DeClicker::protectProbability() const
{
    const double protect = std::isnan(settings.protect) ? 0.0 : static_cast<double>(settings.protect);
    return std::clamp(bandModelProbability + bandModelProtectSlope * (protect - 5.0), 0.05, 0.9);
}

// Sets the limits that the scans and evaluateCandidate compare against, so it has to run before
// them in detect.
void DeClicker::setBlockThresholds(double t, double shift)
{
    const bool singleBand = settings.singleBand == 1;
    // The two slopes meet at t = 6, which keeps the curve continuous: t = 5 gives 8 and t = 6
    // gives 8 * exp(-0.2), about 6.55.
    const double u = 8.0 * std::exp(-0.2 * (std::min(t, 6.0) - 5.0) - thresholdSlopeHigh * std::max(t - 6.0, 0.0));
    const double a = singleBand ? singleBandThresholdFactor : 1.0;
    for (std::int32_t b = 0; b < kDetectionBandCount; ++b) {
        const DetectionBand& band = detectionBands[b];
        const double divisor = band.lowFrequency ? shiftDivisorLowFrequency : shiftDivisorHigh;
        // A weighted shift equal to the divisor doubles the threshold, and a negative one of that
        // size halves it.
        bandThresholds[b] = a * u * std::pow(2.0, shift * band.shiftWeight / divisor) * band.gain;
    }
    bandZeroThreshold = bandThresholds[0];
    // In dB: without shift, t = 0 gives 26, t = 5 gives 16 and t = 6 gives 14, after which
    // levelSlopeHigh takes over.
    levelThreshold = 16.0 - (2.0 * std::min(t, 6.0) - 10.0) - levelSlopeHigh * std::max(t - 6.0, 0.0) -
                     levelShiftWeight * shift;
}

// Derives the protection limits from their values at p = 5, where e and z are zero and nothing
// changes. Over p = 0..10, z runs from -1 to 1, so a factor such as 3^-z goes from 3 to 1/3. More
// protection accepts weaker correlations as periodic.
void DeClicker::setProtectValues(double p)
{
    const double e = p - 5.0;
    const double z = 0.2 * e;
    onsetRiseDb = onsetRiseDbAt5 > 0.0 ? std::pow(3.0, -z) * onsetRiseDbAt5 : 0.0;
    onsetHeadroomDb = onsetHeadroomDbAt5 + 0.8 * e;
    protectBandCount = p >= 7.5 ? 4 : 3;
    protectBandScore = p * protectBandScoreScale * 0.2;
    protectBandRatio = std::max(std::pow(2.0, z) * protectBandRatioAt5, 1.0);
    periodicCorrelationMin = periodicCorrelationAt5 - 0.03 * e;
    periodicRatioMax = std::pow(1.5, z) * periodicRatioAt5;
    periodicPeakMarginDb = periodicPeakMarginDbAt5 + 0.6 * e;
    levelPeriodicityMin = levelPeriodicityAt5 - 0.03 * e;
    // Zero means the test is off. Without this check p = 10 would turn an offset of 0 into 8 dB
    // and switch the test on in evaluateCandidate.
    upperBandExcessDb = upperBandExcessDbAt5 > 0.0 ? upperBandExcessDbAt5 + 1.6 * e : 0.0;
    bandZeroExcessRatio = bandZeroExcessRatioAt5 > 0.0 ? std::pow(2.0, z) * bandZeroExcessRatioAt5 : 0.0;
    // Below p = 5 the limit moves in a straight line to exactly 1 at p = 0; above, it falls by
    // 0.06 per step. A value of 0.6 at p = 5 thus becomes 1 at p = 0 and 0.3 at p = 10.
    eventModelProtect = z > 0.0 ? eventModelProtectAt5 - 0.06 * e
                                : eventModelProtectAt5 + 0.2 * e * (eventModelProtectAt5 - 1.0);
}

// Collects the ring positions above the band's threshold into runs, bridging gaps of up to
// joinGap, and files each run as a region in full-rate samples.
void DeClicker::scanBandRuns(std::int32_t b, std::int64_t from, std::int64_t to)
{
    const DetectionBand& band = detectionBands[b];
    const std::int64_t d = band.decimation;
    const std::int64_t mask = static_cast<std::int64_t>(band.normalizedRing.size()) - 1;
    const double threshold = bandThresholds[b];
    // Low-frequency regions go straight to the expanded list, so applyProtection and markAndWiden,
    // which walk the candidates, do not touch them.
    std::vector<ClickRegion>& target = band.lowFrequency ? expandedRegions : candidates;
    const auto close = [&](std::int64_t m, std::int64_t o) {
        // Pads the run by two decimated steps and 3 samples on each side. With d = 4 and the
        // single position 100 the region is 389..415, 26 samples long. The length is checked
        // before the start is cut at 0.
        const std::int64_t start = d * m - 2 * d - 3;
        const std::int64_t end = d * (o + 1) + 2 * d + 3;
        if (static_cast<double>(end - start) > band.maxRunLength)
            return;  // too long for a click: dropped, not cut
        target.push_back({std::max<std::int64_t>(start, 0), end, static_cast<std::uint8_t>(band.lowFrequency),
                          1 << b});
    };
    std::int64_t first = -1;
    std::int64_t last = -1;
    const float* ring = band.normalizedRing.data();
    const std::int64_t end = to / d;
    for (std::int64_t i = firstAbove(ring, mask, from / d, end, threshold); i < end;
         i = firstAbove(ring, mask, i + 1, end, threshold)) {
        // The finished run must be closed before `first` is overwritten; the last one has no
        // successor and is closed after the loop.
        if (first >= 0 && i - last > band.joinGap) close(first, last);
        if (first < 0 || i - last > band.joinGap) first = i;
        last = i;
    }
    if (first >= 0) close(first, last);
}

// Second pass over band 0 with a lowered threshold, for runs that stay between the two limits.
// With a threshold of 8 and a factor of 0.6, a run peaking at 6 is kept, while one reaching 9 is
// left to scanBandRuns.
void DeClicker::scanNearThreshold(std::int64_t from, std::int64_t to, bool modelOn)
{
    // With a factor of 1 or more, every position found would also exceed the full threshold, so no
    // run could qualify.
    if (nearThresholdFactor >= 1.0 && !modelOn)
        return;
    // The event model widens the search in both respects, to weaker and to longer runs.
    const double factor = modelOn ? std::min(nearThresholdFactor, nearThresholdFactorModel) : nearThresholdFactor;
    const double maxMs = modelOn ? std::max(nearThresholdMaxMs, nearThresholdMaxMsModel) : nearThresholdMaxMs;
    const DetectionBand& band = detectionBands[0];
    const std::int64_t d = band.decimation;
    const std::int64_t mask = static_cast<std::int64_t>(band.normalizedRing.size()) - 1;
    const double low = factor * bandZeroThreshold;
    const double longest = 0.001 * maxMs * sampleRate;

    nearThresholdRegions.clear();
    std::int64_t first = -1;
    std::int64_t last = -1;
    bool exceeded = false;
    const auto close = [&] {
        if (exceeded) return;
        const std::int64_t start = d * first - 2 * d - 3;
        const std::int64_t end = d * (last + 1) + 2 * d + 3;
        if (static_cast<double>(end - start) <= longest)
            nearThresholdRegions.push_back({std::max<std::int64_t>(start, 0), end, 0, kKindNearThreshold});
    };
    const float* ring = band.normalizedRing.data();
    const std::int64_t end = to / d;
    for (std::int64_t i = firstAbove(ring, mask, from / d, end, low); i < end;
         i = firstAbove(ring, mask, i + 1, end, low)) {
        const double v = ring[static_cast<std::size_t>(i & mask)];
        if (first >= 0 && i - last > band.joinGap) close();
        if (first < 0 || i - last > band.joinGap) {
            first = i;
            exceeded = false;
        }
        last = i;
        // Updated after the reset above, so the value counts towards the run it belongs to and not
        // the one just closed.
        exceeded = exceeded || v > bandZeroThreshold;
    }
    if (first >= 0) close();

    // A regular train of near-threshold regions is a periodic signal, not
    // clicks: its inner members go to the event model, or are dropped.
    const auto spacing = static_cast<std::int64_t>(std::trunc(0.001 * trainSpacingMs * sampleRate));
    const std::size_t count = nearThresholdRegions.size();
    for (std::size_t k = 0; k < count; ++k) {
        ClickRegion r = nearThresholdRegions[k];
        // Only inner regions have both neighbours, so the first and last of a train stay ordinary
        // candidates. Starts at 1000, 1500 and 2010 give distances of 500 and 510; the difference
        // of 10 passes a tolerance of 0.05, which allows 25.5.
        if (k > 0 && k + 1 < count) {
            const std::int64_t d1 = r.start - nearThresholdRegions[k - 1].start;
            const std::int64_t d2 = nearThresholdRegions[k + 1].start - r.start;
            if (d1 <= spacing && d2 <= spacing &&
                static_cast<double>(std::abs(d1 - d2)) <= trainTolerance * static_cast<double>(std::max(d1, d2))) {
                if (modelOn) {
                    r.kind = kKindNearThreshold | kKindEventModel;
                    candidates.push_back(r);
                }
                continue;
            }
        }
        candidates.push_back(r);
    }
}

// Joins positions above the level threshold when they lie at most mergeGap apart and hands each
// run to evaluateCandidate with an exclusive end. `bits` gathers the level bands seen in the run
// and starts afresh with each one.
void DeClicker::scanLevelRuns(std::int64_t from, std::int64_t to)
{
    const double threshold = levelThreshold;
    std::int64_t first = -1;
    std::int64_t last = -1;
    std::int32_t bits = 0;
    const float* level = levelRing.data();
    for (std::int64_t i = firstAbove(level, ringMask, from, to, threshold); i < to;
         i = firstAbove(level, ringMask, i + 1, to, threshold)) {
        const auto p = static_cast<std::size_t>(i & ringMask);
        if (first >= 0 && i - last > mergeGap) {
            evaluateCandidate(first, last + 1, bits);
            first = -1;
        }
        if (first < 0) {
            first = i;
            bits = 0;
        }
        last = i;
        bits |= 1 << levelBandRing[p];
    }
    if (first >= 0) evaluateCandidate(first, last + 1, bits);
}

// Removes band candidates near protected regions. Level runs stay, since evaluateCandidate has
// already judged them, and with the model on, near-threshold regions are marked for it instead of
// being dropped. It needs the complete list from scanLevelRuns.
void DeClicker::applyProtection(bool modelOn)
{
    const std::int64_t gap = mergeGap;
    const auto overlapsProtected = [&](const ClickRegion& r) {
        for (const ClickRegion& p : protectedRegions)
            if (r.start < p.end + gap && p.start - gap < r.end) return true;
        return false;
    };
    if (modelOn) {
        for (ClickRegion& r : candidates)
            if (isNearThresholdKind(r.kind) && overlapsProtected(r)) r.kind |= kKindEventModel;
    }
    const auto removed = std::remove_if(candidates.begin(), candidates.end(), [&](const ClickRegion& r) {
        if ((r.kind & kKindLevelRun) != 0) return false;
        if (modelOn && (r.kind == kKindNearThreshold || r.kind == (kKindNearThreshold | kKindEventModel)))
            return false;
        return overlapsProtected(r);
    });
    candidates.erase(removed, candidates.end());
}

// Passes the periodic mark from loud level regions to nearby band candidates, then writes a
// widened copy of each candidate to expandedRegions. The candidates keep their own bounds.
void DeClicker::markAndWiden()
{
    const std::int64_t gap = mergeGap;
    for (ClickRegion& r : candidates) {
        // Level runs got their periodic mark, if any, in evaluateCandidate.
        if ((r.kind & kKindLevelRun) != 0) continue;
        for (const ClickRegion& p : periodicLevelRegions) {
            if (r.start < p.end + gap && p.start - gap < r.end) {
                r.kind |= kKindPeriodic;
                break;
            }
        }
    }
    const auto level = [this](std::int64_t x) { return levelRing[static_cast<std::size_t>(x & ringMask)]; };
    for (const ClickRegion& r : candidates) {
        std::int64_t start = r.start;
        std::int64_t end = r.end;
        // Each side is limited from the opposite end of the region, so a long stretch of raised
        // level cannot widen it without bound. The floor of 0 keeps the walk off positions before
        // the reset.
        const std::int64_t lowest = std::max<std::int64_t>(r.end - detectMargin, 0);
        while (start > lowest && level(start - 1) > 6.0f) --start;
        while (end < r.start + detectMargin && level(end) > 6.0f) ++end;
        // The minimum length counts from the original start: 1000..1010 without widening and a
        // minimum of 20 ends at 1023. The lead pad can take the start below zero, so readers of
        // the level ring have to clip it.
        expandedRegions.push_back({start - eventLeadPad, std::max<std::int64_t>(end, r.start + minEventLength) + 3, 0,
                                   r.kind});
    }
}

// Builds two lists from the expanded regions: one of all bands and one without the low-frequency
// regions. Sorting comes first because mergeInto looks only at the last region.
void DeClicker::mergeRegions()
{
    std::sort(candidates.begin(), candidates.end(), byStartEnd);
    std::sort(expandedRegions.begin(), expandedRegions.end(), byStartEndLowFrequency);
    mergedRegions.clear();
    mergedHighRegions.clear();
    const std::int64_t gap = mergeGap;
    for (const ClickRegion& r : expandedRegions) {
        if (isNearThresholdKind(r.kind)) continue;
        mergeInto(mergedRegions, r, gap);
        if (r.lowFrequency == 0) mergeInto(mergedHighRegions, r, gap);
    }
    // Near-threshold regions come last: only where nothing else was found,
    // and one per merge gap.
    const std::size_t merged = mergedRegions.size();
    bool appended = false;
    std::int64_t lastEnd = 0;
    for (const ClickRegion& r : expandedRegions) {
        if (!isNearThresholdKind(r.kind)) continue;
        bool overlaps = false;
        for (std::size_t m = 0; m < merged && !overlaps; ++m)
            overlaps = r.start <= mergedRegions[m].end + gap && r.end >= mergedRegions[m].start - gap;
        if (overlaps) continue;
        if (appended && r.start <= lastEnd + gap) continue;
        mergedRegions.push_back(r);
        appended = true;
        lastEnd = r.end;
    }
    // Appended regions sit at the tail, and foldLoudRegions needs the list in order of start.
    if (appended) sortByStart(mergedRegions);
}

// Joins neighbouring regions across a wider gap when either one is loud, as long as the result
// stays within maxRegionMultiBand. The list must be sorted by start.
void DeClicker::foldLoudRegions()
{
    const auto gap = static_cast<std::int64_t>(std::lround(0.001 * loudFoldGapMs * sampleRate));
    const auto isLoud = [this](const ClickRegion& r) {
        double peak = -60.0;
        for (std::int64_t x = std::max<std::int64_t>(r.start, 0); x < r.end; ++x)
            peak = std::max(peak, static_cast<double>(levelRing[static_cast<std::size_t>(x & ringMask)]));
        return peak - levelThreshold >= loudThresholdDb;
    };
    // In place: a region folds only into the last one kept.
    std::size_t kept = 0;
    bool lastLoud = false;
    for (std::size_t i = 0; i < mergedRegions.size(); ++i) {
        // A copy, because the slots are rewritten as the list shrinks; `kept` never passes i, so
        // no unread region is lost.
        const ClickRegion r = mergedRegions[i];
        const bool loud = isLoud(r);
        if (kept > 0) {
            ClickRegion& last = mergedRegions[kept - 1];
            const std::int64_t span = std::max(r.end, last.end) - std::min(r.start, last.start);
            if ((loud || lastLoud) && r.start - last.end <= gap && span <= maxRegionMultiBand) {
                last.start = std::min(last.start, r.start);
                last.end = std::max(last.end, r.end);
                last.kind |= r.kind;
                last.lowFrequency = static_cast<std::uint8_t>(last.lowFrequency | r.lowFrequency);
                last.foldedRegions += r.foldedRegions;
                // A folded region counts as loud, so a quiet one following it can join as well.
                lastLoud = true;
                continue;
            }
        }
        mergedRegions[kept++] = r;
        lastLoud = loud;
    }
    mergedRegions.resize(kept);
}

// Runs the whole detection for from..to: limits first, then band, near-threshold and level scans,
// then protection, widening and merging. Each step reads lists filled by the one before, so the
// order matters. Single-band mode uses band 0 alone and skips the level and near-threshold steps.
void DeClicker::detect(std::int64_t from, std::int64_t to)
{
    const bool singleBand = settings.singleBand == 1;
    const double t = clampSetting(settings.threshold, 0.0, 10.0);
    const double shift = singleBand ? 0.0 : clampSetting(settings.freqShift, -10.0, 10.0);
    const double p = clampSetting(settings.protect, 0.0, 10.0);
    setBlockThresholds(t, shift);
    setProtectValues(p);

    // The scans only append, so regions of the previous block would otherwise be found again.
    candidates.clear();
    expandedRegions.clear();
    protectedRegions.clear();
    periodicLevelRegions.clear();

    const bool modelOn = (nearThresholdAlways != 0 || settings.extraPrecision) && eventModelMode != 0;
    for (std::int32_t b = 0; b < (singleBand ? 1 : kDetectionBandCount); ++b) {
        scanBandRuns(b, from, to);
        if (b == 0 && !singleBand) scanNearThreshold(from, to, modelOn);
    }

    if (singleBand) {
        for (const ClickRegion& r : candidates)
            expandedRegions.push_back({r.start - eventLeadPad, r.end + 3, 0, r.kind});
    } else {
        scanLevelRuns(from, to);
        // Must precede markAndWiden, which copies whatever candidates remain into the expanded
        // list.
        if (!protectedRegions.empty()) applyProtection(modelOn);
        markAndWiden();
    }

    mergeRegions();
    // Folding takes at least two regions, and a loudness limit of zero or less turns it off.
    if (!singleBand && loudThresholdDb > 0.0 && mergedRegions.size() >= 2) foldLoudRegions();

    singleBandActive = singleBand;
    // Milliseconds to samples: a click size of 4 at 48000 Hz gives 192.
    repairMargin = static_cast<std::int32_t>(std::lround(0.001 * clampSetting(settings.clickSizeMs, 0.0, 4.0) * sampleRate));
    maxRegionLength = singleBand ? maxRegionSingleBand : maxRegionMultiBand;
    thresholdFeature = 3.0 * std::exp(-0.1 * (t - 5.0));
    for (std::int32_t i = 0; i < kDetectionBandCount; ++i) shiftFactors[i] = std::pow(2.0, shift / shiftDivisors[i]);
}

} // namespace ktr
