// The click features: the 18-value event record with its four signal tests,
// the 5-value stereo record against the partner channel, and the two model
// vectors built from them.

#include "restoration/declick/declicker.h"

#include "restoration/declick/floor_division.h"

#include "restoration/declick/tree_ensemble.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

// Kind bits in the order the model vectors list them.
constexpr std::int32_t kKindBits[10] = {0x1, 0x2, 0x10, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x4000, 0x8000};

// Fills ten slots, so the bits land at 19 to 28 in eventVector and at 23 to 32 in bandVector. Kind
// 0x4011 sets slots 0, 2 and 8; bits outside the table, such as 0x20 from a level band, leave no
// trace.
void writeKindBits(std::int32_t kind, float* out)
{
    for (std::int32_t i = 0; i < 10; ++i) out[i] = (kind & kKindBits[i]) != 0 ? 1.0f : 0.0f;
}

} // namespace

double maxNormalizedCrossCorrelation(std::int32_t maxLag, const double* a, const double* b, std::int64_t from1,
                                     std::int64_t to1, std::int64_t from2, std::int64_t to2)
{
    double best = 0.0;
    for (std::int64_t lag = -maxLag; lag <= maxLag; ++lag) {
        double saa = 0.0;
        double sbb = 0.0;
        double sab = 0.0;
        for (const auto& [from, to] : {std::pair{from1, to1}, std::pair{from2, to2}}) {
            for (std::int64_t i = from; i < to; ++i) {
                const double x = a[i];
                // A negative lag reads before the range, so the caller must keep b readable from
                // maxLag samples before each non-empty range to maxLag samples after it.
                const double y = b[i + lag];
                saa += x * x;
                sbb += y * y;
                sab += x * y;
            }
        }
        // Silence on either side would divide by zero, and a NaN energy fails both tests, so such
        // a lag cannot win.
        if (saa > 0.0 && sbb > 0.0)
            best = std::max(best, std::abs(sab) / std::sqrt(saa * sbb));
    }
    return best;
}

// The calls to the signal tests stand directly before the members read with them. Those members
// persist between events, so moving a read above its call would pick up an earlier event's value.
void DeClicker::eventFeatures(std::int64_t start, std::int64_t end, float* out)
{
    out[0] = settings.threshold;
    out[1] = settings.protect;
    // Samples per millisecond, 96 at 96 kHz.
    out[2] = static_cast<float>(sampleRate / 1000.0);
    out[3] = static_cast<float>(static_cast<double>(end - start) / sampleRate * 1000.0);

    double peaks[2] = {0.0, 0.0};
    // The peak starts at -60 dB, which is also the result when the span is empty or all its levels
    // lie lower.
    double levelPeak = -60.0;
    for (std::int64_t p = start; p < end; ++p) {
        for (std::int32_t b = 0; b < 2; ++b) {
            const DetectionBand& band = detectionBands[b];
            const auto mask = static_cast<std::int64_t>(band.normalizedRing.size()) - 1;
            // p counts full-rate samples while the ring counts decimated ones: with a decimation
            // of 4, positions 8 to 11 all read entry 2. The mask needs a power-of-two ring length.
            const std::int64_t i = floorDiv(p, band.decimation) & mask;
            peaks[b] = std::max(peaks[b], static_cast<double>(band.normalizedRing[static_cast<std::size_t>(i)]));
        }
        levelPeak = std::max(levelPeak, static_cast<double>(levelRing[static_cast<std::size_t>(p & ringMask)]));
    }
    // A ratio of 1 means the peak just reaches the threshold; the level in slot 6 is a dB
    // difference instead, where 0 means the same.
    out[4] = static_cast<float>(peaks[0] / bandThresholds[0]);
    out[5] = static_cast<float>(peaks[1] / bandThresholds[1]);
    out[6] = static_cast<float>(levelPeak - levelThreshold);

    out[7] = hasQuietSurroundings(start, end) ? 1.0f : 0.0f;
    out[8] = static_cast<float>(quietMeasure);
    out[9] = isTransientOnset(start, end) ? 1.0f : 0.0f;
    out[10] = static_cast<float>(onsetRise);
    out[11] = static_cast<float>(onsetRatio);
    out[12] = static_cast<float>(periodicityScore(start, end));
    out[13] = isPeriodic(start, end) ? 1.0f : 0.0f;
    out[14] = static_cast<float>(periodicMeasures[0]);
    // Slots 15 and 16 take measures 2 and 1, so this is not the array order; the models see the
    // slots in the order set here.
    out[15] = static_cast<float>(periodicMeasures[2]);
    out[16] = static_cast<float>(periodicMeasures[1]);
    out[17] = static_cast<float>(periodicMeasures[3]);
}

// Compares the first differences of both channels, once inside the padded event and once beside
// it. The defaults are written first so that an early return leaves a complete record; a computed
// correlation is not negative, so -2 marks a missing one.
void DeClicker::stereoFeatures(std::int64_t start, std::int64_t end, float* out)
{
    out[0] = -2.0f;
    out[1] = -2.0f;
    out[2] = -1.0f;
    out[3] = -1.0f;
    out[4] = 0.0f;
    if (partnerInput.samples == nullptr || partnerInput.written == nullptr)
        return;

    const double sr = sampleRate;
    // At 96 kHz the pad is 10 samples, the side spans run from 48 to 480 samples away, and the lag
    // search covers 5 samples either way.
    const std::int64_t pad = std::max<std::int64_t>(std::lround(sr * 0.0001), 1);
    const std::int64_t wide = std::lround(sr * 0.005);
    const std::int64_t narrow = std::lround(sr * 0.0005);
    const std::int64_t g = std::max<std::int64_t>(std::lround(sr * 0.00005), 1);
    const std::int64_t s = start - pad;
    const std::int64_t e = end + pad;
    // Room for the far side span, the largest lag and one spare sample, so that no lagged index
    // falls below 0 or reaches count.
    const std::int64_t lo = s - g - wide - 1;
    const std::int64_t hi = e + 1 + g + wide;
    const std::int64_t d = partnerDelay;

    const std::vector<float>& history = *partnerInput.samples;
    const auto size = static_cast<std::int64_t>(history.size());
    // Only spans already written and well away from being overwritten.
    const std::int64_t partnerWritten = partnerInput.written->load(std::memory_order_acquire);
    // The difference at lo also reads lo - 1, hence the limit of 1 in both channels. The last
    // partner sample read is hi - d - 1, and the oldest one must stay at least 8 samples clear of
    // the overwriting edge.
    if (lo < 1 || size == 0 || lo - d < 1 || partnerWritten < hi - d || lo - d <= partnerWritten - size + 8)
        return;

    const std::int64_t count = hi - lo;
    stereoOwn.resize(static_cast<std::size_t>(count));
    stereoPartner.resize(static_cast<std::size_t>(count));
    const std::int64_t mask = size - 1;
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t i = lo + k;
        // Differencing removes a constant offset and weakens slow content, so steep changes
        // dominate the correlations and energies.
        stereoOwn[static_cast<std::size_t>(k)] =
            rawRing[static_cast<std::size_t>(i & ringMask)] - rawRing[static_cast<std::size_t>((i - 1) & ringMask)];
        stereoPartner[static_cast<std::size_t>(k)] =
            static_cast<double>(history[static_cast<std::size_t>((i - d) & mask)]) -
            static_cast<double>(history[static_cast<std::size_t>((i - d - 1) & mask)]);
    }

    // Indices relative to lo.
    const double* own = stereoOwn.data();
    const double* other = stereoPartner.data();
    const std::int64_t s0 = s - lo;
    const std::int64_t e0 = e - lo;
    const auto gLag = static_cast<std::int32_t>(g);
    // The empty second range adds nothing, which limits this correlation to the event itself.
    out[0] = static_cast<float>(maxNormalizedCrossCorrelation(gLag, own, other, s0, e0, 0, 0));
    // The same measure over both sides together, leaving the narrow strip next to the event out so
    // that its edges do not count as context.
    out[1] = static_cast<float>(
        maxNormalizedCrossCorrelation(gLag, own, other, s0 - wide, s0 - narrow, e0 + narrow, e0 + wide));

    double ownInside = 0.0;
    double otherInside = 0.0;
    for (std::int64_t i = s0; i < e0; ++i) {
        ownInside += own[i] * own[i];
        otherInside += other[i] * other[i];
    }
    double ownSide = 0.0;
    double otherSide = 0.0;
    for (const auto& [from, to] : {std::pair{s0 - wide, s0 - narrow}, std::pair{e0 + narrow, e0 + wide}}) {
        for (std::int64_t i = from; i < to; ++i) {
            ownSide += own[i] * own[i];
            otherSide += other[i] * other[i];
        }
    }
    // Turns the sum over two sides of wide - narrow samples into a mean: 432 samples a side at 96
    // kHz give a factor of 1/864.
    const double c = 0.5 / static_cast<double>(wide - narrow);
    const auto span = static_cast<double>(e - s);
    // Energy inside over energy beside, as a power of ten: 100 times the energy gives about 2. The
    // small terms make two silent spans give about 0 and hold the result at about -9 or above.
    out[2] = static_cast<float>(std::log10((otherInside / span + 1e-24) / (c * otherSide + 1e-24) + 1e-9));
    out[3] = static_cast<float>(std::log10((ownInside / span + 1e-24) / (c * ownSide + 1e-24) + 1e-9));
    // Positive when the event stands out more here than in the partner: 2 here and 0 there give 2.
    out[4] = out[3] - out[2];
}

void DeClicker::eventVector(std::int32_t kind, float* out) const
{
    // Layout: 0 to 17 event values, 18 threshold, 19 to 28 kind bits, 29 to 33 stereo values.
    std::copy(eventFeatureValues, eventFeatureValues + kEventFeatureCount, out);
    out[18] = thresholdFeatureValue;
    writeKindBits(kind, out + 19);
    for (std::int32_t i = 0; i < kStereoFeatureCount; ++i) out[29 + i] = sanitizeFeature(stereoFeatureValues[i]);
}

void DeClicker::bandVector(std::int32_t band, bool modelRuleBit, float* out) const
{
    const auto m = static_cast<std::size_t>(band);
    std::copy(eventFeatureValues, eventFeatureValues + kEventFeatureCount, out);
    out[18] = thresholdFeatureValue;
    out[19] = sanitizeFeature(bandLevelRatio[m]);
    // The quotients below add 1e-30 to their denominators, so a zero context does not divide by
    // zero.
    out[20] = sanitizeFeature(bandErrorEvent[m] / (bandErrorContext[m] + 1e-30));
    out[21] = sanitizeFeature(bandCorrection[m] / (bandContext[m] + 1e-30));
    out[22] = modelRuleBit ? 1.0f : 0.0f;
    // The bits come from rawEventKind, whereas eventVector takes its kind from the caller.
    writeKindBits(rawEventKind, out + 23);
    // One-hot band number: band 2 sets slot 35 and clears the other five.
    for (std::int32_t i = 0; i < kCrossoverBandCount; ++i) out[33 + i] = i == band ? 1.0f : 0.0f;
    for (std::int32_t i = 0; i < kStereoFeatureCount; ++i) out[39 + i] = sanitizeFeature(stereoFeatureValues[i]);
}

} // namespace ktr
