// DeClicker::classifyAndRepairEvent: whether one detected event is a click
// and how it is repaired, by the signal tests alone (rule path) or by the
// event features, the event model and the band-wise repair (model path).

#include "restoration/declick/declicker.h"

#include "restoration/declick/click_region.h"
#include "restoration/declick/tree_ensemble.h"
#include "restoration/declick/tree_models.h"

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {

// eventLoud describes the event being classified only: every return path
// clears it.
struct clearFlagOnExit {
    bool& flag;
    ~clearFlagOnExit() { flag = false; }
};

// An event carrying any of these bits is neither marked as short nor sent to the plain short
// repair.
constexpr std::int32_t kNotShortKinds = kKindPeriodic | kOnsetMark | kKindNearThreshold;
constexpr std::int32_t kQuietNearThreshold = kKindQuiet | 0x1;

} // namespace

// The event is the half-open range [start, end), with k its kind as detected. Returning before a
// repair call means the event is left alone, and decideEnd then stays where it was; eventKind may
// already have been overwritten by that time.
void DeClicker::classifyAndRepairEvent(std::int64_t start, std::int64_t end, std::int32_t k, bool fromResidual)
{
    const clearFlagOnExit clearLoud{eventLoud};
    // The peak is searched only when the factor is below 1.0; otherwise eventLoud is not set here.
    // The search starts at -60.0, which is also the peak of an empty range.
    if (loudExcitationFactor < 1.0) {
        double peak = -60.0;
        for (std::int64_t p = start; p < end; ++p)
            peak = std::max(peak, static_cast<double>(levelRing[static_cast<std::size_t>(p & ringMask)]));
        eventLoud = peak - levelThreshold >= loudMarginDb;
    }
    const bool tooLong = end - start > maxRegionLength;
    // The left margin must not reach back over what an earlier event has already settled, so it
    // stops at decideEnd. Residual events stop at blockStart instead.
    const std::int64_t floorPosition = fromResidual ? blockStart : decideEnd;
    // Only the left side is clamped, so the span can come out empty. With decideEnd 1000, a margin
    // of 8 and an event at 985 to 990, s is 1000 and e is 998; the e <= s tests below then skip
    // the repair.
    const std::int64_t s = std::max<std::int64_t>(start - repairMargin, floorPosition);
    const std::int64_t e = end + repairMargin;
    const auto markShortEvent = [&] {
        // The length compared includes both margins. With shortEventMs 2 at 48000 Hz the limit is
        // 96 samples for the event and its margins together.
        if (shortEventLimit > 0.0 && static_cast<double>(e - s) <= 0.001 * shortEventMs * sampleRate &&
            (eventKind & kNotShortKinds) == 0)
            eventKind |= kKindShortEvent;
    };

    if (eventModelMode == 0 || singleBandActive) {
        const bool q = hasQuietSurroundings(start, end);
        if (!q && onsetRiseDb > 0.0 && isTransientOnset(start, end)) {
            // An onset survives only in multi-band operation, within the length limit and with a
            // kind other than plain near-threshold; it then goes on with the onset mark set, which
            // keeps it out of the short repair.
            if (singleBandActive || tooLong || k == kKindNearThreshold)
                return;
            eventKind = k | kOnsetMark;
        } else {
            if (tooLong)
                return;
            const std::int32_t kind = q && k == kKindNearThreshold ? kQuietNearThreshold : k;
            eventKind = (q ? kKindQuiet : 0) | kind;
            if (kind == kKindNearThreshold && eventModelProtect < 1.0 &&
                periodicityScore(start, end) >= eventModelProtect)
                return;
        }
        // Quiet surroundings skip this test altogether, as they skip the onset test above.
        if (!q && periodicityTest && isPeriodic(start, end))
            return;
        if (e <= s)
            return;
        if (singleBandActive) {
            repairRegion(s, e);
        } else if (shortRepairMs > 0.0 && static_cast<double>(e - s) <= 0.001 * shortRepairMs * sampleRate &&
                   (eventKind & kNotShortKinds) == 0) {
            repairRegion(s, e);
        } else {
            markShortEvent();
            repairByBand(s, e, thresholdFeature, shiftFactors);
        }
        // Later events may not extend their left margin into this span. Residual events leave
        // decideEnd alone, since their own floor is blockStart.
        if (!fromResidual)
            decideEnd = e;
        return;
    }

    float f[kEventFeatureCount];
    eventFeatures(start, end, f);
    if (tooLong)
        return;
    // Features 7 and 9 are flags held as floats, hence the comparison with 0.5. They stand in for
    // the separate quiet and onset tests of the rule path.
    const bool q = f[7] > 0.5f;
    const std::int32_t onsetMark = !q && onsetRiseDb > 0.0 && f[9] > 0.5f ? kOnsetMark : 0;
    for (std::int32_t i = 0; i < kEventFeatureCount; ++i) eventFeatureValues[i] = sanitizeFeature(f[i]);
    thresholdFeatureValue = sanitizeFeature(thresholdFeature);
    stereoFeatures(start, end, stereoFeatureValues);

    const std::int32_t withoutModelBit = k & ~kKindEventModel;
    // Under scope 1 the model is asked about events with the model bit, and about near-threshold
    // ones, onset mark or not, whose feature 4 is below the limit. A NaN there fails the
    // comparison and does not call for the model.
    const bool consult = (k & kKindEventModel) != 0 ||
                         ((withoutModelBit & ~kOnsetMark) == kKindNearThreshold && f[4] < nearThresholdModelLimit);
#ifdef KTR_TRAINING_DUMP
    if (dumpHook.onEvent != nullptr) {
        // Every model-path event is written, consulted or not.
        float vector[kClickEventFeatureCount];
        eventVector(k, vector);
        const bool modelUsed = eventModelScope == 2 || (eventModelScope == 1 && consult);
        const double p = eventModelProbability;
        const double score = TreeEnsemble::predict(kClickEventModel, vector);
        DeClickEventRecord record{start, end, k, modelUsed, score,
                                  !modelUsed || score >= std::log(p / (1.0 - p)), vector};
        // The hook has the last word: 0 rejects, a positive value accepts, and a negative one
        // follows record.accepted. The else below makes this branch replace the ordinary model
        // test.
        const std::int32_t decision = dumpHook.onEvent(dumpHook.context, *this, record);
        if (decision == 0 || (decision < 0 && !record.accepted))
            return;
    } else
#endif
    if (eventModelScope == 2 || (eventModelScope == 1 && consult)) {
        float vector[kClickEventFeatureCount];
        eventVector(k, vector);
        const double p = eventModelProbability;
        // The score is compared as log-odds, so the probability is converted instead of the score.
        // For p = 0.8 the limit is log(4), about 1.386; a score equal to the limit is accepted.
        if (TreeEnsemble::predict(kClickEventModel, vector) < std::log(p / (1.0 - p)))
            return;
    }

    rawEventKind = k;
    eventKind = (q ? kKindQuiet : 0) | onsetMark |
                (q && withoutModelBit == kKindNearThreshold ? kQuietNearThreshold : k);
    if (e <= s)
        return;
    markShortEvent();
    modelDecision = true;
    // Cleared before the repair so that the test afterwards sees this event's bands alone. If it
    // is still zero, decideEnd does not move and the next event's margin may enter this span.
    acceptedBands = 0;
    repairByBand(s, e, thresholdFeature, shiftFactors);
    modelDecision = false;
    if (acceptedBands != 0 && !fromResidual)
        decideEnd = e;
}

} // namespace ktr
