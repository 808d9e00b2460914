// Band-wise repair: which bands a trial repair replaces, and that only those
// bands of the correction reach the processed ring.

#include "restoration/declick/declicker.h"
#include "restoration/declick/tree_ensemble.h"
#include "restoration/declick/tree_models.h"
#include "tests/support/replaced_allocator.h"
#include "dsp/fft_plan.h"
#include "dsp/power_of_two.h"
#include "tests/restoration/declick/gap_repair_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <utility>
#include <vector>

namespace ktr {
namespace {

using test::gaussianNoise;
using test::loadSignal;
using test::makeRepairer;
using test::ringSpan;

// Runs the band-wise repair of the de-clicker on known signals and checks both its result and the
// decisions that lead to it. The signal tests fill the ring, set the event's fields, call
// repairByBand on a half-open span, then read acceptedBands, where bit m stands for band m, and
// compare the ring with a copy taken beforehand. The decision tests skip the audio: they write the
// per-band measures by hand and ask bandRuleReplaces or modelBandDecision for the answer. The
// spectral measures and crossover weights, on which band-wise work rests, are checked on their
// own. Event fields have to be set before the call, because repairByBand reads them from the
// object.
constexpr double kRate = 48000.0;
constexpr double kUnitShifts[4] = {1.0, 1.0, 1.0, 1.0};
constexpr std::int64_t kLength = 40000;
// The span is 48 samples, 1 ms at 48 kHz, with about 20000 samples on both sides, so the default
// span has ample context.
constexpr std::int64_t kStart = 20000;
constexpr std::int64_t kEnd = 20048;

// Noise with a click at [kStart, kEnd).
std::unique_ptr<DeClicker> clickedNoise(double clickLevel = 0.4)
{
    auto d = makeRepairer(kRate);
    std::vector<double> x = gaussianNoise(kLength, 0.01, 21);
    // One sample in three gets the full level and the other two get minus half of it, so three
    // neighbours sum to zero (0.4 - 0.2 - 0.2). Over 48 samples the click therefore adds no
    // offset.
    for (std::int64_t i = kStart; i < kEnd; ++i) x[static_cast<std::size_t>(i)] += (i % 3 == 0 ? clickLevel : -0.5 * clickLevel);
    loadSignal(*d, x);
    d->eventKind = 0;
    // Cleared so that a call which returns early reads as no band accepted rather than showing an
    // older mask.
    d->acceptedBands = 0;
    return d;
}

TEST(BandRepair, EveryBandReplacedGivesTheWholeRepair)
{
    auto d = clickedNoise();
    // Band 0 has a level-ratio condition on top of the error test; a limit of 0 lets it through,
    // and the threshold feature of 0 below does the same for the error tests.
    d->bandZeroRatioLimit = 0.0;
    const std::vector<double> before = ringSpan(*d, 0, kLength);
    d->repairByBand(kStart, kEnd, 0.0, kUnitShifts);
    // 0x3f is six set bits, bands 0 to 5. The exact comparison below holds just for this case,
    // since a partial set goes through a filter that spreads beyond the span.
    ASSERT_EQ(d->acceptedBands, 0x3f);
    const std::vector<double> after = ringSpan(*d, 0, kLength);
    for (std::int64_t p = 0; p < kLength; ++p) {
        const auto i = static_cast<std::size_t>(p);
        // The interpolated and excitation arrays count from the start of the span, hence the index
        // i - kStart. Equality is exact: inside, the sum is stored as it is, and outside no sample
        // may change even by rounding.
        if (p >= kStart && p < kEnd)
            EXPECT_EQ(after[i], d->interpolated[i - kStart] + d->excitation[i - kStart]) << p;
        else
            EXPECT_EQ(after[i], before[i]) << p;
    }
}

TEST(BandRepair, AClickInMusicIsRemovedAtTheDefaultThreshold)
{
    // Default threshold feature (Threshold 5), no kind bits: the click stands
    // out in every band it fills and the repair takes most of it away.
    auto d = makeRepairer(kRate);
    const std::vector<double> clean = test::music(kLength, kRate);
    std::vector<double> x = clean;
    // The click is 24 samples long, while the repair gets 12 more on both sides, 48 in all, so
    // that its edges lie in undamaged signal.
    for (std::int64_t i = kStart; i < kStart + 24; ++i) x[static_cast<std::size_t>(i)] += (i % 2 == 0 ? 0.3 : -0.2);
    loadSignal(*d, x);
    d->eventKind = 0;
    d->repairByBand(kStart - 12, kStart + 36, d->thresholdFeature, kUnitShifts);
    EXPECT_NE(d->acceptedBands, 0);
    double clickEnergy = 0.0;
    double leftEnergy = 0.0;
    // The window reaches 2048 samples to both sides because a filtered correction also alters
    // samples outside the repaired span, and that error has to count too.
    for (std::int64_t p = kStart - 2048; p < kStart + 2048; ++p) {
        const auto i = static_cast<std::size_t>(p);
        const double left = d->processedRing[i & static_cast<std::size_t>(d->ringMask)] - clean[i];
        clickEnergy += (x[i] - clean[i]) * (x[i] - clean[i]);
        leftEnergy += left * left;
    }
    // The click's energy is 12 * 0.09 + 12 * 0.04 = 1.56, so the squared error left over the whole
    // window must stay below about 0.0156, a reduction of 20 dB.
    EXPECT_LT(leftEnergy, 0.01 * clickEnergy);
}

TEST(BandRepair, SpansLeftUnchanged)
{
    // A pure near-threshold kind keeps every band below nearThresholdMinBand;
    // at 6 no band is left to replace.
    const struct {
        const char* name;
        // The value of written limits how far ahead the repair may look. The third case leaves
        // 1000 samples after its 48-sample span, the last one 17 * 64 + 10 = 1098 after a span of
        // 8.
        std::int64_t start, end, written;
        std::int32_t nearThresholdMinBand;
    } cases[] = {
        {"no band replaced", kStart, kEnd, kLength, 6},
        {"too close to the start", 500, 548, kLength, 3},
        {"too close to the newest sample", kStart, kEnd, kEnd + 1000, 3},
        // Enough room for the trial, not for the filtered correction.
        {"correction would reach unwritten samples", kStart, kStart + 8, kStart + 8 + 17 * 64 + 10, 3},
    };
    for (const auto& c : cases) {
        auto d = clickedNoise();
        // Lowered after loading: the samples are in the ring, but the repair has to treat those
        // from this position on as not yet there.
        d->written = c.written;
        d->eventKind = 0x800;
        d->nearThresholdMinBand = c.nearThresholdMinBand;
        const std::vector<double> before = ringSpan(*d, 0, kLength);
        // With a threshold feature of 0 the error test would let bands through, so an unchanged
        // ring comes from the minimum band or from the lack of room.
        d->repairByBand(c.start, c.end, 0.0, kUnitShifts);
        EXPECT_EQ(d->acceptedBands, 0) << c.name;
        EXPECT_EQ(ringSpan(*d, 0, kLength), before) << c.name;
    }
}

TEST(BandRepair, UpperBandsOnlyLeaveTheLowSpectrumUntouched)
{
    auto d = clickedNoise();
    d->eventKind = 0x800;
    d->nearThresholdMinBand = 3;
    const std::int32_t V = d->bandRepairContext;
    const std::int32_t n = static_cast<std::int32_t>(kEnd - kStart);
    // The transform covers V samples of context on both sides plus the span, rounded up to a power
    // of two. The snapshots start at kStart - V and have this same length, so their bins line up
    // with the crossover weights for E.
    const std::int32_t E = nextPowerOfTwo(2 * V + n);
    const std::vector<double> before = ringSpan(*d, kStart - V, kStart - V + E);
    d->repairByBand(kStart, kEnd, 0.0, kUnitShifts);
    // 0x38 is bits 3, 4 and 5: a minimum band of 3 rules out bands 0 to 2, and the threshold of 0
    // accepts the rest.
    ASSERT_EQ(d->acceptedBands, 0x38);
    const std::vector<double> after = ringSpan(*d, kStart - V, kStart - V + E);
    std::vector<std::complex<double>> added(static_cast<std::size_t>(E));
    // The difference of the two snapshots is exactly what the repair added, so its spectrum shows
    // which bands reached the ring.
    for (std::int32_t i = 0; i < E; ++i) added[static_cast<std::size_t>(i)] = after[i] - before[i];
    FftPlan plan;
    plan.init(E);
    plan.execute(added, false);

    std::vector<double> weights;
    // Weights lie in one row per band, bins values long, so band m at bin k is weights[m * bins +
    // k].
    d->crossoverWeights(E, weights);
    const std::int32_t bins = E / 2 + 1;
    double largest = 0.0;
    for (std::int32_t k = 0; k < bins; ++k) largest = std::max(largest, std::abs(added[static_cast<std::size_t>(k)]));
    // A correction of zero would meet the bound below at any bin, so there must be something to
    // measure first.
    ASSERT_GT(largest, 0.0);
    std::int32_t checked = 0;
    for (std::int32_t k = 0; k < bins; ++k) {
        const double upper = weights[3 * bins + k] + weights[4 * bins + k] + weights[5 * bins + k];
        // Bins in a crossover carry part of an upper band and may change; the check takes those
        // where the three upper weights are exactly 0. The bound is relative to the largest bin
        // and leaves room for the rounding of the ring sums and the transform.
        if (upper == 0.0) {
            EXPECT_LE(std::abs(added[static_cast<std::size_t>(k)]), 1e-12 * largest) << k;
            ++checked;
        }
    }
    // Guards against a loop that checks next to nothing: more than an eighth of the bins must have
    // been free of the upper bands.
    EXPECT_GT(checked, bins / 8);
}

// The six measures' spectra: two real signals through one transform,
// against the separation written out bin by bin in complex values, for odd
// and even bin counts of the half spectrum and signals shorter or longer
// than the transform.
TEST(BandRepair, SpectralMeasuresHaveTheBinByBinBits)
{
    auto d = makeRepairer(kRate);
    for (const std::int32_t n : {4, 16, 64, 2048}) {
        // The second pair makes x shorter than the transform, so it is padded with zeros, and y
        // three times as long, so that its first n samples count. For n = 16 the lengths are 9 and
        // 48.
        for (const auto& [xLength, yLength] : {std::pair{n, n}, std::pair{n / 2 + 1, 3 * n}}) {
            const std::vector<double> x = gaussianNoise(std::max(xLength, 1), 0.3, 21);
            const std::vector<double> y = gaussianNoise(std::max(yLength, 1), 0.2, 22);
            // The two divisors differ, so a mix-up of the signals or their scaling would show.
            const double nx = 0.75 * n;
            const double ny = 3.0;
            std::vector<double> px(static_cast<std::size_t>(n / 2 + 1)), py(px.size());
            d->bandSpectralMeasures(n, x.data(), xLength, nx, y.data(), yLength, ny, px.data(), py.data());

            FftPlan plan;
            plan.init(n);
            std::vector<std::complex<double>> z(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i)
                z[static_cast<std::size_t>(i)] = {i < xLength ? x[static_cast<std::size_t>(i)] : 0.0,
                                                  i < yLength ? y[static_cast<std::size_t>(i)] : 0.0};
            plan.execute(z, false);
            for (std::int32_t k = 0; k <= n / 2; ++k) {
                const std::complex<double> a = z[static_cast<std::size_t>(k)];
                // The mirror bin of k is n - k, and the mask turns n into 0 for k = 0. With n =
                // 16, bin 3 pairs with 13 and bin 0 with itself. This needs n to be a power of
                // two.
                const std::complex<double> b = z[static_cast<std::size_t>((n - k) & (n - 1))];
                // With x in the real part and y in the imaginary part, a + conj(b) is twice the
                // spectrum of x and a - conj(b) is 2i times that of y. The squared magnitudes are
                // thus four times too large, hence the division by 4.
                const double re1 = a.real() + b.real(), im1 = a.imag() - b.imag();
                const double im2 = a.imag() + b.imag(), re2 = a.real() - b.real();
                // Compared for equal bits, so the order of the sums and of the two divisions is
                // part of what is tested; dividing once by 4 * nx could round differently.
                EXPECT_EQ(px[static_cast<std::size_t>(k)], (re1 * re1 + im1 * im1) / 4.0 / nx) << n << " " << k;
                EXPECT_EQ(py[static_cast<std::size_t>(k)], (im2 * im2 + re2 * re2) / 4.0 / ny) << n << " " << k;
            }
        }
    }
}

TEST(BandRepair, CrossoverRowsSumToOne)
{
    auto d = makeRepairer(kRate);
    for (std::int32_t e : {1024, d->bandRepairFftSize, 2 * d->bandRepairFftSize}) {
        std::vector<double> w;
        d->crossoverWeights(e, w);
        const std::int32_t bins = e / 2 + 1;
        for (std::int32_t k = 0; k < bins; ++k) {
            double sum = 0.0;
            for (std::int32_t m = 0; m < 6; ++m) sum += w[m * bins + k];
            // A sum of one means that accepting all bands passes the correction on unscaled; a row
            // set that missed it would colour the repair.
            EXPECT_NEAR(sum, 1.0, 1e-15) << e << " " << k;
        }
        // The constant component belongs wholly to band 0, so replacing upper bands cannot shift
        // the offset.
        EXPECT_EQ(w[0], 1.0);
    }
}

TEST(BandRepair, ALoudEventGetsItsLoudMiddleBands)
{
    // A 500 Hz burst in quiet noise, at an onset (the rules keep bands 0 to 2).
    for (bool loud : {false, true}) {
        auto d = makeRepairer(kRate);
        // A 500 Hz cycle lasts 96 samples at 48 kHz, so the 48-sample span holds half a cycle,
        // with a peak far above noise of level 0.001.
        std::vector<double> x = gaussianNoise(kLength, 0.001, 23);
        for (std::int64_t i = kStart; i < kEnd; ++i)
            x[static_cast<std::size_t>(i)] += 0.5 * std::sin(2.0 * 3.141592653589793 * 500.0 * static_cast<double>(i) / kRate);
        loadSignal(*d, x);
        d->eventKind = 0x200;
        d->eventLoud = loud;
        // A threshold feature of 1e9 puts the error test out of reach, so the loud flag is what
        // makes the difference for band 1.
        d->repairByBand(kStart, kEnd, 1e9, kUnitShifts);
        // Without a high level ratio in band 1 the loud case would have no reason to take it, and
        // the quiet case would pass for the wrong reason.
        ASSERT_GE(d->bandLevelRatio[1], 40.0);
        EXPECT_EQ((d->acceptedBands >> 1) & 1, loud ? 1 : 0) << loud;
        EXPECT_EQ(d->acceptedBands & 1, 0) << loud;
    }
}

TEST(BandRepair, RuleLines)
{
    // Band thresholds of 1; the error test passes when `error` is set. The
    // default tuning: protectBandScore 10, quiet ratio 1.5, short-event ratio 15.
    const struct {
        const char* name;
        std::int32_t kind, band;
        bool error;
        double ratio, correction;
        std::int32_t protectBandCount;
        // withMarks set to false is how the rule bits for the model are formed: the onset and
        // quiet lines are then skipped, which turns the onset row from kept to replaced.
        bool withMarks, replaced;
        bool chained = false;
    } cases[] = {
        {"near-threshold keeps band 3", 0x800, 3, true, 2, 0, 3, true, false},
        {"near-threshold model event keeps band 3", 0x8000 | 0x200 | 0x800, 3, true, 2, 0, 3, true, false},
        {"near-threshold takes band 4", 0x800, 4, false, 2, 0, 3, true, true},
        {"periodic mark keeps band 2", 0x100, 2, true, 2, 0, 3, true, false},
        {"periodic mark takes band 3", 0x100, 3, true, 2, 0, 3, true, true},
        {"onset keeps band 2", 0x200, 2, true, 2, 0, 3, true, false},
        {"onset takes band 3", 0x200, 3, true, 2, 0, 3, true, true},
        {"onset keeps band 3 at high Protect", 0x200, 3, true, 2, 0, 4, true, false},
        {"onset line left out of the model bits", 0x200, 2, true, 2, 0, 3, false, true},
        {"band 0 below its level ratio", 0, 0, true, 1.0, 0, 3, true, false},
        {"error test", 0, 2, true, 2, 0, 3, true, true},
        {"energy rule in band 1", 0, 1, false, 10, 1.0, 3, true, true},
        {"energy rule not in band 2", 0, 2, false, 10, 1.0, 3, true, false},
        {"energy rule needs the correction", 0, 1, false, 10, 0.5, 3, true, false},
        {"quiet surroundings", 0x1000, 2, false, 1.6, 0, 3, true, true},
        {"quiet line left out of the model bits", 0x1000, 2, false, 1.6, 0, 3, false, false},
        {"quiet line not over a chain of impulses", 0x1000, 2, false, 1.6, 0, 3, true, false, true},
        {"error test over a chain of impulses", 0x1000, 2, true, 1.6, 0, 3, true, true, true},
        {"short event", 0x4000, 1, false, 15, 0, 3, true, true},
        {"short event not in band 0", 0x4000, 0, false, 15, 0, 3, true, false},
        {"nothing", 0, 2, false, 2, 0, 3, true, false},
    };
    // Bands 4 and 5 have a threshold of 0, so even the failing error value of 0.5 passes there, as
    // the row for band 4 expects.
    const double thresholds[6] = {1, 1, 1, 1, 0, 0};
    for (const auto& c : cases) {
        auto d = makeRepairer(kRate);
        d->protectBandCount = c.protectBandCount;
        d->protectBandScore = 10.0;
        const auto m = static_cast<std::size_t>(c.band);
        d->bandLevelRatio[m] = c.ratio;
        // Against a context error of 1 and a threshold of 1, the value 2.0 passes the error test
        // and 0.5 fails it.
        d->bandErrorEvent[m] = c.error ? 2.0 : 0.5;
        d->bandErrorContext[m] = 1.0;
        d->bandContext[m] = 1.0;
        d->bandCorrection[m] = c.correction;
        d->eventChained = c.chained;
        EXPECT_EQ(d->bandRuleReplaces(c.band, c.kind, thresholds, c.withMarks), c.replaced) << c.name;
    }
}

TEST(BandRepair, ModelDecisionByMode)
{
    // Bands 1 and 3 pass the error test; bands 4 and 5 always carry the rule
    // bit. Each mode combines the rule mask with the two models' answers,
    // which are read from the models on the same band vectors.
    const struct {
        const char* name;
        bool extraPrecision;
        std::int32_t bandMode, extraMode, ruleMask;
    } cases[] = {
        {"mode 2 keeps the low rules", false, 2, 4, 0b000101},
        {"mode 2, every low band by rule", false, 2, 4, 0b000111},
        {"mode 4 adds only what the low model accepts in band 2", true, 2, 4, 0b000101},
        {"mode 3 follows the low model alone", true, 2, 3, 0b000101},
        {"mode 1 needs rule and model", false, 1, 4, 0b000101},
        {"mode 0 follows the model alone", false, 0, 4, 0b000101},
    };
    // The models' scores are compared as logits: 0.22 becomes ln(0.22 / 0.78), about -1.27, while
    // the limit of 0 for the low model corresponds to one half.
    const double bandLogit = probabilityLogit(0.22);
    for (const auto& c : cases) {
        auto d = makeRepairer(kRate);
        d->settings.extraPrecision = c.extraPrecision;
        d->bandDecisionMode = c.bandMode;
        d->extraPrecisionMode = c.extraMode;
        d->rawEventKind = 0;
        const double thresholds[6] = {1, 1, 1, 1, 0, 0};
        for (std::int32_t m = 0; m < 6; ++m) {
            d->bandLevelRatio[m] = 2.0;
            d->bandErrorEvent[m] = (m == 1 || m == 3) ? 2.0 : 0.0;
            d->bandErrorContext[m] = 1.0;
        }
        std::int32_t expected = 0;
        for (std::int32_t m = 0; m < 6; ++m) {
            float v[44];
            // The rule bit inside the vector is computed without the marks and is separate from
            // c.ruleMask, which enters in the combination below. Both have to match what
            // modelBandDecision does, or the models would see other inputs.
            d->bandVector(m, d->bandRuleReplaces(m, 0, thresholds, false), v);
            const bool band = TreeEnsemble::predict(kBandRepairModel, v) > bandLogit;
            const bool low = TreeEnsemble::predict(kLowBandRepairModel, v) > 0.0;
            const bool rule = (c.ruleMask >> m & 1) != 0;
            // Extra precision picks its own mode field, so bandMode has no effect in those rows.
            // The mode matters for bands 0 to 2; bands 3 to 5 follow the band model throughout.
            const std::int32_t mode = c.extraPrecision ? c.extraMode : c.bandMode;
            bool replaced = band;
            if (m < 3 && mode == 2)
                replaced = rule;
            else if (m < 3 && mode == 4)
                replaced = rule || (low && m == 2);
            else if (m < 3 && mode == 3)
                replaced = low;
            else if (m < 3 && mode == 1)
                replaced = rule && band;
            if (replaced)
                expected |= 1 << m;
        }
        EXPECT_EQ(d->modelBandDecision(c.ruleMask, thresholds), expected) << c.name;
    }
}

TEST(BandRepair, NothingAllocatesOnceSetUp)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        auto d = makeRepairer(rate);
        std::vector<double> x = gaussianNoise(kLength, 0.01, 25);
        for (std::int64_t i = kStart; i < kStart + 40; ++i) x[static_cast<std::size_t>(i)] += 0.3;
        loadSignal(*d, x);
        d->modelDecision = true;
        // Counted from here because creating the stage and loading the signal may allocate; the
        // model path is switched on first so that it is included.
        const long before = test::allocationCount();
        // Some bands (the filtered correction) and the longest span.
        d->eventKind = 0x800;
        d->nearThresholdMinBand = 3;
        d->repairByBand(kStart, kStart + 40, 0.0, kUnitShifts);
        d->eventKind = 0;
        // The longest span needs the largest work buffers, so one sized too small during setup
        // would have to grow here.
        d->repairByBand(kStart, kStart + d->maxRegionMultiBand, 0.0, kUnitShifts);
        EXPECT_EQ(test::allocationCount() - before, 0) << rate;
    }
}

} // namespace
} // namespace ktr
