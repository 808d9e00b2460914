// DeClicker::evaluateCandidate and the level-periodicity test: whether a run
// of the combined level becomes a click candidate, a protected region or
// nothing, and whether it lies in a periodic level pattern.

#include "restoration/declick/declicker.h"

#include "dsp/lagged_products.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

constexpr std::int64_t kBlock = 16;  // samples per level block

} // namespace

// Steps by d, so each step reads the next slot of the decimated ring. The result is never below
// `start`: evaluateCandidate passes 1e-9 where it takes a logarithm, which must not see zero, and
// 0 where it compares directly.
double DeClicker::bandZeroErrorPeak(std::int64_t a, std::int64_t b, double start) const
{
    // Every D0-th position from a - G to b + G; positions before the reset
    // hold audio of an earlier run and are left out.
    const DetectionBand& band = detectionBands[0];
    const std::int64_t d = band.decimation;
    const std::int64_t mask = static_cast<std::int64_t>(band.normalizedRing.size()) - 1;
    double peak = start;
    for (std::int64_t x = a - mergeGap; x <= b + mergeGap; x += d) {
        if (x < 0) continue;
        peak = std::max(peak, static_cast<double>(band.normalizedRing[static_cast<std::size_t>((x / d) & mask)]));
    }
    return peak;
}

// Decides one level run a..b (b exclusive) closed by scanLevelRuns. It compares against
// bandZeroThreshold and levelThreshold, so setBlockThresholds must have run for the block first.
void DeClicker::evaluateCandidate(std::int64_t start, std::int64_t end, std::int32_t bits)
{
    const std::int64_t a = start;
    const std::int64_t b = end;
    const double l0 = bandZeroThreshold;
    const double m = levelThreshold;

    // 1. Excess of the level peak and the band-0 error over their thresholds.
    if (levelCandidateErrorWeight > 0.0) {
        double peak = -1e30;
        for (std::int64_t x = std::max<std::int64_t>(a, 0); x < b; ++x)
            peak = std::max(peak, static_cast<double>(levelRing[static_cast<std::size_t>(x & ringMask)]));
        const double err = bandZeroErrorPeak(a, b, 1e-9);
        // A weak band-0 error counts against a high level: 3 dB over m, with err at half of l0 and
        // a weight of 0.5, gives 3 - 3.01, about -0.01 dB.
        const double excess = (peak - m) + levelCandidateErrorWeight * 20.0 * std::log10(err / l0);
        if (excess < -levelCandidateMarginDb) {
            // A run too weak to become a candidate can still shield its surroundings, because
            // applyProtection tests the band candidates against this list.
            if (levelPeriodicityTest && isLevelPeriodic(a, b)) protectedRegions.push_back({a, b, 0, 0});
            return;
        }
    }

    // 2-3. Periodic level material in a loud context is music, unless the
    // upper bands rise far above the 1-4 kHz band or band 0 sees a clear error.
    const bool periodic = levelPeriodicityTest && isLevelPeriodic(a, b);
    bool notQuiet = false;
    bool protect = false;
    if (periodic) {
        const bool quiet = hasQuietSurroundings(a, b);
        notQuiet = !quiet;
        if (!quiet) {
            protect = true;
            double top[kMaxLevelBands] = {-1e9, -1e9, -1e9};
            for (std::int32_t k = 0; k < levelBandCount; ++k) {
                const LevelBand& band = levelBands[k];
                const std::int64_t blockMask = static_cast<std::int64_t>(band.floor.size()) - 1;
                // The window is widened by half the merge gap on each side. The floor holds one
                // value per level block, so x = 100 is compared with floor block 6.
                for (std::int64_t x = std::max<std::int64_t>(a - mergeGap / 2, 0); x < b + mergeGap / 2; ++x) {
                    const double v = static_cast<double>(band.levelDb[static_cast<std::size_t>(x & ringMask)]) -
                                     band.floor[static_cast<std::size_t>((x / kBlock) & blockMask)] - band.offsetDb;
                    top[k] = std::max(top[k], v);
                }
            }
            // Rises of 4, 15 and 12 dB give 15 - 4 = 11, so a limit of 10 lifts the protection.
            // With a single band top[1] keeps its start value, and the levelBandCount test below
            // stops it from counting.
            const double upper = levelBandCount == 3 ? std::max(top[1], top[2]) : top[1];
            const double rise = upper - top[0];
            if (upperBandExcessDb > 0.0 && levelBandCount >= 2 && rise >= upperBandExcessDb) protect = false;
            const double errPeak = bandZeroErrorPeak(a, b, 0.0);
            if (bandZeroExcessRatio > 0.0 && errPeak >= bandZeroExcessRatio * l0) protect = false;
        }
    }

    // 4. Filing.
    if (protect) {
        protectedRegions.push_back({a, b, 0, 0});
        return;
    }
    // Periodic and loud but not protected: the run stays a candidate, and markAndWiden uses this
    // list to put the periodic mark on band candidates nearby.
    if (notQuiet) periodicLevelRegions.push_back({a, b, 0, 0});
    candidates.push_back({a, b, 0, kKindLevelRun | (bits << kKindLevelBandShift) | (notQuiet ? kKindPeriodic : 0)});
}

// Takes the highest position of the run (the first one on a tie) and the band stored for it, then
// searches that band's block means before and after the peak. A pattern on one side is enough, so
// the forward scan runs only when the backward one fails.
bool DeClicker::isLevelPeriodic(std::int64_t start, std::int64_t end)
{
    std::int64_t p = start;
    float highest = 0.0f;
    for (std::int64_t x = start; x < end; ++x) {
        const float v = levelRing[static_cast<std::size_t>(x & ringMask)];
        if (x == start || v > highest) {
            highest = v;
            p = x;
        }
    }
    const std::int32_t k = levelBandRing[static_cast<std::size_t>(p & ringMask)];
    const std::int64_t c = p / kBlock;
    const LevelBand& band = levelBands[k];
    const std::int64_t blockMask = static_cast<std::int64_t>(band.blockMeans.size()) - 1;
    double pk = -1e30;
    // The neighbouring blocks count too, as a peak near a block edge spreads over both: p = 100
    // lies in block 6, so blocks 5 to 7 are read.
    for (std::int64_t i = c - 1; i <= c + 1; ++i)
        if (i >= 0) pk = std::max(pk, band.blockMeans[static_cast<std::size_t>(i & blockMask)]);
    return levelPeriodicityScan(k, c, -1, pk) || levelPeriodicityScan(k, c, +1, pk);
}

bool DeClicker::levelPeriodicityScan(std::int32_t bandIndex, std::int64_t c, std::int32_t direction, double pk)
{
    const LevelBand& band = levelBands[bandIndex];
    // The factor 6.25e-05 is 0.001 / 16 and turns milliseconds into level blocks: 10 ms at 48000
    // Hz is 30 blocks.
    const std::int64_t lmin = std::max<std::int64_t>(std::lround(periodMinMs * 6.25e-05 * sampleRate), 2);
    const std::int64_t lmax = std::lround(periodMaxMs * 6.25e-05 * sampleRate);
    const std::int64_t n = 4 * lmax;
    // Starting two blocks away keeps the peak and its neighbour out of the pattern. With c = 100,
    // direction -1 and lmax = 20 the window runs from block 98 down to 19.
    const std::int64_t first = c + 2 * direction;
    const std::int64_t last = first + (n - 1) * direction;
    if (n <= 0 || std::min(first, last) < 0 || std::max(first, last) >= band.blockMeanCount)
        return false;

    // The means read are final (counted, and not yet overwritten in their
    // ring), so a scan already made for this block and direction stands.
    const std::int64_t ringSize = static_cast<std::int64_t>(band.blockMeans.size());
    const bool held = std::min(first, last) >= band.blockMeanCount - ringSize;
    const auto slot = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(c) * 8 + static_cast<std::uint64_t>(bandIndex) * 2 + (direction > 0 ? 1 : 0)) &
        (levelScanCache.size() - 1));
    LevelScanEntry& entry = levelScanCache[slot];
    // Different keys can share a slot, so the whole key is compared. A window that is no longer
    // fully in the ring is stored with band -1 and therefore never reused.
    if (!(held && entry.band == bandIndex && entry.direction == direction && entry.c == c && entry.minLag == lmin &&
          entry.maxLag == lmax)) {
        scanLevelPeriodicity(band, first, direction, lmin, lmax, entry);
        entry.band = held ? bandIndex : -1;
        entry.direction = direction;
        entry.c = c;
        entry.minLag = lmin;
        entry.maxLag = lmax;
    }
    if (entry.bestLag < 0)
        return false;
    // Tested outside the cached result because setProtectValues can change both limits between
    // blocks. A peak standing too far above the pattern's own highest mean is not explained by it.
    return entry.bestCorrelation >= levelPeriodicityMin && pk - entry.highest < periodicPeakMarginDb;
}

void DeClicker::scanLevelPeriodicity(const LevelBand& band, std::int64_t first, std::int32_t direction,
                                     std::int64_t lmin, std::int64_t lmax, LevelScanEntry& out)
{
    const std::int64_t n = 4 * lmax;
    const std::int64_t blockMask = static_cast<std::int64_t>(band.blockMeans.size()) - 1;
    // One buffer holds four arrays in a row: n means, n squares, then two sums per lag. It must
    // reach full size before the pointers into it are taken.
    levelScratch.resize(static_cast<std::size_t>(2 * n + 2 * std::max<std::int64_t>(lmax - lmin + 1, 0)));
    double* y = levelScratch.data();
    double sum = 0.0;
    for (std::int64_t j = 0; j < n; ++j) {
        // Index 0 is the block nearest the peak in both directions, so a backward scan reads time
        // reversed.
        y[j] = band.blockMeans[static_cast<std::size_t>((first + j * direction) & blockMask)];
        sum += y[j];
    }
    const double mean = sum / static_cast<double>(n);
    for (std::int64_t j = 0; j < n; ++j) y[j] -= mean;

    // The squares once; each lag's two sums keep their order over i.
    const std::int64_t span = 3 * lmax;
    double* squares = y + n;
    for (std::int64_t j = 0; j < n; ++j) squares[j] = y[j] * y[j];
    double plain = 0.0;  // the same for every lag
    for (std::int64_t i = 0; i < span; ++i) plain += squares[i];
    const std::int64_t lags = lmax >= lmin ? lmax - lmin + 1 : 0;
    double* cross = squares + n;
    double* lagged = cross + lags;
    if (lags > 0)
        laggedProducts(y, squares, span, lmin, lmax, cross, lagged);
    std::int64_t best = -1;
    double bestR = 0.0;
    for (std::int64_t j = 0; j < lags; ++j) {
        // Normalised correlation: cross 6 with energies 9 and 16 gives 6 / 12 = 0.5. A constant
        // level has no energy once the mean is removed and scores 0, so no lag is chosen.
        const double r = lagged[j] > 0.0 && plain > 0.0 ? cross[j] / std::sqrt(lagged[j] * plain) : 0.0;
        if (r > bestR) {  // the smallest lag wins a tie
            bestR = r;
            best = lmin + j;
        }
    }
    out.bestLag = best;
    out.bestCorrelation = bestR;
    if (best < 0)
        return;
    double g = -1e300;
    // Highest mean within about one period of the peak, with the average added back so that it
    // compares with pk.
    for (std::int64_t m = 0; m <= std::min(best + 1, n - 1); ++m) g = std::max(g, mean + y[m]);
    out.highest = g;
}

} // namespace ktr
