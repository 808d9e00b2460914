// The periodicity tests of an event: how well the level bands around it are
// predicted one period back or ahead, and whether the event breaks that.
// Both tests search the same window, so results are cached per band and
// window together with how far the band had been filtered.

#include "restoration/declick/declicker.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

// Context on each side of the window, in window lengths. The search and the cache's validity tests
// must use the same value, or results could be reused after their samples changed.
constexpr std::int32_t kSideWindows = 3;

} // namespace

DeClicker::PeriodicityWindow DeClicker::periodicityWindow(std::int64_t start, std::int64_t end) const
{
    const auto samples = [this](double ms) { return static_cast<std::int64_t>(std::lround(ms * 0.001 * sampleRate)); };
    const std::int64_t pad = samples(periodPadMs);
    std::int64_t s = start - pad;
    std::int64_t e = end + pad;
    const std::int64_t minLength = samples(periodMinWindowMs);
    if (e - s < minLength) {
        // Half the shortfall goes to each side, rounded up so the minimum is always reached: 85
        // samples against a minimum of 100 grow by 8 on each side to 101.
        const std::int64_t grow = (minLength - (e - s) + 1) / 2;
        s -= grow;
        e += grow;
    }
    // The lag range is never empty: the shortest lag is at least 2 samples and the longest is
    // raised to it if necessary.
    const auto minLag = static_cast<std::int32_t>(std::max<std::int64_t>(samples(periodMinMs), 2));
    const auto maxLag = static_cast<std::int32_t>(std::max<std::int64_t>(minLag, samples(periodMaxMs)));
    // At most two bands are tested; isPeriodic relies on this when it stores the ratios from index
    // 2 on.
    return {s, e, minLag, maxLag, std::min(levelBandCount, 2)};
}

LagSearchResult DeClicker::cachedLagSearch(std::int32_t band, std::int64_t start, std::int64_t end,
                                           std::int32_t minLag, std::int32_t maxLag)
{
    const std::int64_t length = end - start;
    const std::int64_t produced = levelBands[band].filteredEnd;
    // The oldest sample the search reads is still in the ring.
    const bool stillHeld = produced - historyLength <= start - kSideWindows * length - maxLag;
    // A result is reused if the band has not been filtered further since, or if the search had its
    // full context and the oldest sample is still held. An incomplete result is dropped once new
    // samples arrive, because they could change it.
    for (const LagCacheEntry& entry : lagCache) {
        if (entry.band == band && entry.start == start && entry.end == end && entry.minLag == minLag &&
            entry.maxLag == maxLag && (entry.producerPosition == produced || (entry.complete && stillHeld)))
            return entry.result;
    }

    LagCacheEntry& entry = lagCache[lagCacheNext];
    // Entries are replaced in turn, so a miss overwrites the one filled longest ago.
    lagCacheNext = (lagCacheNext + 1) % kLagCacheSize;
    entry.band = band;
    entry.start = start;
    entry.end = end;
    entry.producerPosition = produced;
    entry.minLag = minLag;
    entry.maxLag = maxLag;
    // For a window of 100 samples and a longest lag of 50, the band must be filtered 350 samples
    // past the window's end.
    entry.complete = produced >= end + kSideWindows * length + maxLag && stillHeld;
    const std::vector<double>& ring = levelBands[band].bandRing;
    const std::int64_t mask = ringMask;
    entry.result = findPeriodicLag(
        lagSearch, [&ring, mask](std::int64_t p) { return ring[static_cast<std::size_t>(p & mask)]; }, start, end,
        minLag, maxLag, kSideWindows);
    return entry.result;
}

// Returns the strongest correlation over the tested bands, and 0.0 when there is no band or none
// is positive.
double DeClicker::periodicityScore(std::int64_t start, std::int64_t end)
{
    const PeriodicityWindow w = periodicityWindow(start, end);
    double best = 0.0;
    for (std::int32_t b = 0; b < w.bandCount; ++b)
        best = std::max(best, cachedLagSearch(b, w.start, w.end, w.minLag, w.maxLag).correlation);
    return best;
}

bool DeClicker::isPeriodic(std::int64_t start, std::int64_t end)
{
    // The measures outlive the call, so -1.0 marks bands not reached, including those after an
    // early return.
    std::fill(std::begin(periodicMeasures), std::end(periodicMeasures), -1.0);
    const PeriodicityWindow w = periodicityWindow(start, end);
    if (w.bandCount == 0)
        return false;
    double best = 0.0;
    for (std::int32_t b = 0; b < w.bandCount; ++b) {
        const LagSearchResult r = cachedLagSearch(b, w.start, w.end, w.minLag, w.maxLag);
        periodicMeasures[b] = r.correlation;
        periodicMeasures[2 + b] = r.ratio;
        // One band in which the ratio reaches the limit is enough to deny periodicity, whereas the
        // correlation need only be high enough in the best band.
        if (r.ratio >= periodicRatioMax)
            return false;
        best = std::max(best, r.correlation);
    }
    return best >= periodicCorrelationMin;
}

} // namespace ktr
