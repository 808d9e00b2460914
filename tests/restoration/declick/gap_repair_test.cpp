/*
 * Checks the repair of a short damaged stretch inside the processed ring, both through
 * repairRegion and through the steps beneath it: the model fits, the interpolation system, its
 * solution and the added excitation. A test builds a signal with fixed seeds, often damages a
 * known stretch, loads it as positions 0 onwards and then repairs or calls one step, so loadSignal
 * has to come after the damage and before the call. Results are read back from the ring or from
 * the stage's work vectors. Where the exact arithmetic matters, comparisons are made on bits
 * instead of within a tolerance.
 */
#include "tests/support/replaced_allocator.h"
#include "tests/restoration/declick/gap_repair_fixture.h"

#include "restoration/declick/click_region.h"
#include "dsp/fft_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <complex>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace ktr {
namespace {

using test::harmonicTone;
using test::loadSignal;
using test::makeRepairer;
using test::ringSpan;
using test::tones;
using test::gaussianNoise;
using test::withNoise;

std::int64_t samplesOf(double ms, double rate)
{
    // Rounds to the nearest sample: 0.25 ms is 12 samples at 48 kHz, and 11.025 becomes 11 at 44.1
    // kHz.
    return std::lround(ms * 0.001 * rate);
}

// Puts a decaying click into [start, start + n) of x.
void damage(std::vector<double>& x, std::int64_t start, std::int64_t n)
{
    // The click is added to the signal, not put in its place, and alternates in sign while it
    // decays: 0.9, -0.74, 0.60. The caller must keep start + n within x.
    for (std::int64_t i = 0; i < n; ++i)
        x[static_cast<std::size_t>(start + i)] += 0.9 * std::exp(-0.2 * static_cast<double>(i)) * (i % 2 ? -1 : 1);
}

// Sums of squared errors over the same samples, so the ratio of the two is the repair's advantage
// whatever the number or length of the gaps.
struct GapErrors {
    double repair = 0.0;
    double linear = 0.0;
};

// Repairs `count` gaps of n samples, 50 ms apart from 0.1 s on, in a damaged
// copy of `clean`, and sums the squared errors against it, with those of a
// straight line between the gap's neighbours.
GapErrors repairSpacedGaps(DeClicker& d, const std::vector<double>& clean, std::int64_t n, int count)
{
    const double rate = d.sampleRate;
    std::vector<double> damaged = clean;
    std::vector<std::int64_t> starts;
    for (int g = 0; g < count; ++g) {
        starts.push_back(samplesOf(100.0 + 50.0 * g, rate));
        damage(damaged, starts.back(), n);
    }
    // The ring receives all the damage before the first repair. The gaps are then taken in order,
    // so behind the current one the ring is already repaired and ahead of it still damaged.
    loadSignal(d, damaged);
    GapErrors e;
    for (const std::int64_t s : starts) {
        d.repairRegion(s, s + n);
        const double before = clean[static_cast<std::size_t>(s - 1)];
        const double after = clean[static_cast<std::size_t>(s + n)];
        const std::vector<double> repaired = ringSpan(d, s, s + n);
        for (std::int64_t i = 0; i < n; ++i) {
            const double truth = clean[static_cast<std::size_t>(s + i)];
            // The weights step by 1 / (n + 1) and leave out both neighbours: for n = 3 they are
            // 1/4, 2/4 and 3/4.
            const double line = before + (after - before) * static_cast<double>(i + 1) / static_cast<double>(n + 1);
            e.repair += (repaired[static_cast<std::size_t>(i)] - truth) * (repaired[static_cast<std::size_t>(i)] - truth);
            e.linear += (line - truth) * (line - truth);
        }
    }
    return e;
}

TEST(GapRepair, BeatsLinearInterpolation)
{
    struct Material {
        const char* name;
        bool harmonic;
        double noiseDb;
        double requiredDb;
    };
    // The required gains compare squared errors: 20 dB asks for a hundredth of the line's error,
    // 30 dB for a thousandth.
    const Material materials[] = {{"harmonic tone", true, -50.0, 20.0}, {"two tones", false, -60.0, 30.0}};
    for (const Material& m : materials) {
        for (const double rate : {44100.0, 48000.0, 96000.0}) {
            const std::int64_t length = samplesOf(1200.0, rate);
            const std::vector<double> signal = m.harmonic
                                                   ? harmonicTone(length, rate, 220.0, 8)
                                                   : tones(length, rate, {440.0, 1230.0}, {0.5, 0.3});
            const std::vector<double> clean = withNoise(signal, m.noiseDb, 7);
            for (const double gapMs : {0.25, 1.0, 2.0}) {
                auto d = makeRepairer(rate);
                const GapErrors e = repairSpacedGaps(*d, clean, samplesOf(gapMs, rate), 20);
                const double gainDb = 10.0 * std::log10(e.linear / e.repair);
                std::printf("%-13s %5.1f kHz %4.2f ms: %5.1f dB better than linear\n", m.name, rate / 1000.0, gapMs,
                            gainDb);
                EXPECT_GE(gainDb, m.requiredDb) << m.name << " at " << rate << " Hz, gap " << gapMs << " ms";
            }
        }
    }
}

TEST(GapRepair, PitchPredictorOnAHarmonicTone)
{
    const double rate = 48000.0;
    const std::vector<double> clean = withNoise(harmonicTone(samplesOf(1000.0, rate), rate, 200.0, 8), -60.0, 3);
    const std::int64_t start = samplesOf(500.0, rate);
    const std::int64_t n = samplesOf(2.0, rate);
    std::vector<double> damaged = clean;
    damage(damaged, start, n);

    // The model: R + I + 1 taps with I a whole number of periods.
    auto d = makeRepairer(rate);
    loadSignal(*d, damaged);
    const std::int32_t p = d->maxArOrder;
    ASSERT_TRUE(d->fitArModel(start, start + n, p, 16 * p, d->arPolynomial, true));
    std::vector<double> pitch;
    double variance = -1.0;
    ASSERT_TRUE(d->fitTwoSidedArModels(start, start + n, p, pitch, variance));
    const std::int32_t shortOrder = 256;
    // The model has R + I + 1 taps with R = 256, so the size gives the lag back: 497 taps mean
    // 240, one period of 200 Hz at 48 kHz. The cast to a signed type comes before the subtraction,
    // so a model that is too short gives a negative lag instead of a huge one.
    const std::int64_t lag = static_cast<std::int64_t>(pitch.size()) - shortOrder - 1;
    EXPECT_EQ(lag % 240, 0) << "lag " << lag;
    // Zero is a multiple of 240 too, so the remainder alone would accept a model with no long-term
    // part.
    EXPECT_GT(lag, 0);
    EXPECT_GT(variance, 0.0);

    // Its least-squares repair is no worse than the plain model's.
    double error[2] = {};
    for (const int longTerm : {0, 1}) {
        auto r = makeRepairer(rate);
        // Without excitation what is measured is the least-squares error alone; the added noise
        // could otherwise hide the difference between the models.
        r->excitationGain = 0.0;
        // A minimum of 0 switches the pitch predictor off; it does not open it to shorter gaps.
        // The check on pitchPolynomial below confirms which path ran.
        if (!longTerm)
            r->pitchMinGapMs = 0.0;
        loadSignal(*r, damaged);
        r->pitchPolynomial.clear();
        r->repairRegion(start, start + n);
        EXPECT_EQ(r->pitchPolynomial.empty(), !longTerm);
        const std::vector<double> repaired = ringSpan(*r, start, start + n);
        for (std::int64_t i = 0; i < n; ++i) {
            const double e = repaired[static_cast<std::size_t>(i)] - clean[static_cast<std::size_t>(start + i)];
            error[longTerm] += e * e;
        }
    }
    EXPECT_LE(error[1], error[0]);
}

TEST(GapRepair, OnlyGapsOfAQuarterMillisecondTryThePitchPredictor)
{
    const double rate = 48000.0;
    const std::vector<double> clean = withNoise(harmonicTone(samplesOf(1000.0, rate), rate, 200.0, 8), -60.0, 3);
    const std::int64_t start = samplesOf(500.0, rate);
    struct Case {
        std::int64_t n;
        bool tried;
    };
    for (const Case c : {Case{11, false}, Case{12, true}}) { // 0.25 ms is 12 samples
        auto d = makeRepairer(rate);
        loadSignal(*d, clean);
        // A single tap of 42 serves as a marker: a repair that tries the pitch predictor rewrites
        // the vector, and its size is no longer 1. One that does not try it leaves the marker
        // alone.
        d->pitchPolynomial.assign(1, 42.0);
        d->repairRegion(start, start + c.n);
        EXPECT_EQ(d->pitchPolynomial.size() != 1, c.tried) << c.n << " samples";
    }
}

// On white noise the excitation carries the residual level, 0.8 of it (0.4
// for a loud event). The least-squares part adds the spurious prediction of
// a model fitted on noise (about 0.3 of the level at order 256), so the
// excitation is measured on its own.
TEST(GapRepair, ExcitationLevelOnWhiteNoise)
{
    const double rate = 48000.0;
    const double sigma = 0.1;
    const std::vector<double> noise = gaussianNoise(samplesOf(1300.0, rate), sigma, 11);
    const std::int64_t n = samplesOf(2.0, rate);
    struct Case {
        bool loud;
        double expected;
    };
    for (const Case c : {Case{false, 0.8}, Case{true, 0.4}}) {
        auto d = makeRepairer(rate);
        d->eventLoud = c.loud;
        loadSignal(*d, noise);
        double sum = 0.0;
        std::int64_t count = 0;
        // 25 gaps of 96 samples, 40 ms apart, pool 2400 excitation values into one level that is
        // steadier than a single gap would give.
        for (int g = 0; g < 25; ++g) {
            const std::int64_t s = samplesOf(100.0 + 40.0 * g, rate);
            d->repairRegion(s, s + n);
            ASSERT_EQ(d->excitation.size(), static_cast<std::size_t>(n));
            for (const double v : d->excitation) {
                sum += v * v;
                ++count;
            }
        }
        // The RMS of the excitation over the noise's sigma; the accepted range is 0.72 to 0.88 for
        // a normal event and 0.36 to 0.44 for a loud one.
        const double ratio = std::sqrt(sum / static_cast<double>(count)) / sigma;
        EXPECT_NEAR(ratio, c.expected, 0.1 * c.expected) << (c.loud ? "loud" : "normal");
    }
}

TEST(GapRepair, WithoutExcitationThePlainLeastSquaresResultRemains)
{
    const double rate = 48000.0;
    const std::vector<double> clean = withNoise(tones(samplesOf(600.0, rate), rate, {440.0, 1230.0}, {0.5, 0.3}),
                                                -40.0, 5);
    const std::int64_t start = samplesOf(300.0, rate);
    const std::int64_t end = start + samplesOf(1.0, rate);

    auto reference = makeRepairer(rate);
    // The long-term predictor is switched off here and in the cases below, so all of them solve
    // with the same order-192 polynomial.
    reference->pitchMinGapMs = 0.0;
    loadSignal(*reference, clean);
    std::vector<double> lsOnly;
    std::vector<double> unused;
    ASSERT_TRUE(reference->fitArModel(start, end, 192, 16 * 192, reference->arPolynomial, true));
    ASSERT_TRUE(reference->solveInterpolation(reference->arPolynomial, 0.0, start, end, lsOnly, unused));

    struct Case {
        const char* name;
        double gain;
        bool zeroVariance;
    };
    for (const Case c : {Case{"gain 0", 0.0, false}, Case{"zero variance", 0.8, true}}) {
        auto d = makeRepairer(rate);
        d->pitchMinGapMs = 0.0;
        d->roughnessScale = 0.0;
        d->excitationGain = c.gain;
        loadSignal(*d, clean);
        ASSERT_TRUE(d->fitArModel(start, end, 192, 16 * 192, d->arPolynomial, true));
        // Set after the fit, and with the gain still at 0.8, so here it is the level being scaled
        // that is zero and not the factor.
        if (c.zeroVariance)
            d->residualVariance = 0.0;
        ASSERT_TRUE(d->interpolate(start, end, d->arPolynomial, d->interpolated, d->excitation));
        EXPECT_EQ(d->excitation, std::vector<double>(d->excitation.size(), 0.0)) << c.name;
        EXPECT_EQ(d->interpolated, lsOnly) << c.name;
    }
}

TEST(GapRepair, SameRegionTwiceGivesTheSameBits)
{
    const double rate = 44100.0;
    std::vector<double> x = withNoise(harmonicTone(samplesOf(800.0, rate), rate, 220.0, 8), -30.0, 9);
    const std::int64_t start = samplesOf(400.0, rate);
    const std::int64_t end = start + samplesOf(2.0, rate);
    damage(x, start, end - start);
    auto d = makeRepairer(rate);
    std::vector<double> first;
    // The same stage repairs the same data twice, so state carried over from the first run, such
    // as the position in a noise sequence, would show as a difference.
    for (int run = 0; run < 2; ++run) {
        loadSignal(*d, x);
        d->repairRegion(start, end);
        const std::vector<double> repaired = ringSpan(*d, start, end);
        if (run == 0)
            first = repaired;
        else
            EXPECT_EQ(repaired, first);
    }
    // Rules out that both runs agree just because the repair was refused and the damage stayed.
    EXPECT_NE(first, std::vector<double>(x.begin() + start, x.begin() + end));
}

TEST(GapRepair, FailuresLeaveTheRingUnchanged)
{
    const double rate = 48000.0;
    const std::int64_t n = 20; // order 80 at 48 kHz
    const std::int64_t p = 80;
    struct Case {
        const char* name;
        std::int64_t start;
        std::int64_t end;
        std::int64_t written;
    };
    // The last two cases miss by one sample: with order 80, a start at 79 has only 79 samples
    // before it, and an end at 10020 needs 10100 samples written where there are 10099.
    const Case cases[] = {
        {"empty region", 10000, 10000, 20000},
        {"negative region", 10000, 9990, 20000},
        {"fewer than order samples before the start", p - 1, p - 1 + n, 20000},
        {"end + order not yet written", 10000, 10000 + n, 10000 + n + p - 1},
    };
    for (const Case& c : cases) {
        auto d = makeRepairer(rate);
        std::vector<double> x = gaussianNoise(c.written, 0.1, 2);
        if (c.end > c.start)
            damage(x, c.start, c.end - c.start);
        loadSignal(*d, x);
        const std::vector<double> before = d->processedRing;
        const std::int64_t mark = d->lastRepairMark;
        d->repairRegion(c.start, c.end);
        EXPECT_EQ(d->processedRing, before) << c.name;
        EXPECT_EQ(d->lastRepairMark, mark) << c.name;
    }
}

// Digital silence around a click (a file's leading silence, a gap between
// tracks): every predictor fits it, and the only interpolation between zeros
// is zero, so the click becomes silence instead of being kept.
TEST(GapRepair, ClickInDigitalSilenceBecomesSilence)
{
    auto d = makeRepairer(48000.0);
    std::vector<double> x(20000, 0.0);
    damage(x, 10000, 20);
    loadSignal(*d, x);
    const std::vector<double> before = d->processedRing;
    d->repairRegion(10000, 10020);
    EXPECT_EQ(ringSpan(*d, 10000, 10020), std::vector<double>(20, 0.0));
    EXPECT_EQ(d->lastRepairMark, 10001);
    // With a residual variance of 0 the excitation has no level either, so the result is exact
    // zeros and not faint noise.
    EXPECT_EQ(d->residualVariance, 0.0);
    // Nothing outside the region moves.
    for (std::int64_t q = 0; q < 20000; ++q) {
        if (q < 10000 || q >= 10020) {
            ASSERT_EQ(d->processedRing[static_cast<std::size_t>(q & d->ringMask)],
                      before[static_cast<std::size_t>(q & d->ringMask)]) << q;
        }
    }
}

TEST(GapRepair, SuccessRaisesTheRepairMark)
{
    auto d = makeRepairer(48000.0);
    loadSignal(*d, gaussianNoise(20000, 0.1, 4));
    d->repairRegion(10000, 10020);
    EXPECT_EQ(d->lastRepairMark, 10001);
    // The mark is the region's start plus one. This repair further back would give 5001, but the
    // mark keeps the higher value.
    d->repairRegion(5000, 5020);
    EXPECT_EQ(d->lastRepairMark, 10001);
}

// The normal equations' Toeplitz column, the polynomial's autocorrelation
// over its nonzero taps, against the plain sums in tap order, bit for bit:
// gaps shorter and longer than the order, lag counts off the register width.
TEST(GapRepair, TheSystemColumnIsThePlainTapByTapSum)
{
    auto d = makeRepairer(48000.0);
    loadSignal(*d, gaussianNoise(20000, 0.1, 4));
    const std::vector<double> noise = gaussianNoise(40, 0.5, 9);
    for (const std::int32_t p : {5, 17, 30})
        for (const std::int32_t n : {1, 3, 9, 16, 23, 40}) {
            std::vector<double> polynomial(static_cast<std::size_t>(p) + 1);
            // Taps 2, 6, 10 and so on are zeroed to exercise the skipping of zero taps.
            for (std::int32_t k = 0; k <= p; ++k)
                polynomial[static_cast<std::size_t>(k)] = k % 4 == 2 ? 0.0 : noise[static_cast<std::size_t>(k)];
            polynomial[0] = 1.0;
            ASSERT_TRUE(d->buildInterpolationSystem(10000, 10000 + n, polynomial)) << p << " " << n;
            // Lags beyond the order have no overlapping taps: for p = 5 and n = 9 the entries 6, 7
            // and 8 stay 0.
            for (std::int32_t i = 0; i < n; ++i) {
                double expected = 0.0;
                for (std::int32_t k = 0; k + i <= p && i <= p; ++k)
                    if (polynomial[static_cast<std::size_t>(k)] != 0.0)
                        expected += polynomial[static_cast<std::size_t>(k)] * polynomial[static_cast<std::size_t>(k + i)];
                // Comparing the bit patterns also tells 0 from -0 and catches a sum taken in
                // another order, whose rounding may differ.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(d->toeplitzColumn[static_cast<std::size_t>(i)]),
                          std::bit_cast<std::uint64_t>(expected))
                    << p << " " << n << " " << i;
            }
        }
}

TEST(GapRepair, TheContextAutocorrelationIsThatOfTheTransforms)
{
    // Both sides' windowed samples as one complex input, its power spectrum
    // and the inverse's first lags, through the plain transforms, bit for
    // bit: short contexts (plans that permute by swaps), long ones (tiled
    // plans of 8192 and 16384 points) and a side too short to count.
    auto d = makeRepairer(48000.0);
    loadSignal(*d, gaussianNoise(40000, 0.1, 6));
    const struct {
        std::int32_t left, right, p;
    } cases[] = {{1500, 1200, 128}, {4500, 4500, 128}, {7000, 300, 512}, {20, 7800, 32}, {9000, 8100, 512}};
    for (const auto& c : cases) {
        const std::int64_t leftStart = 1000;
        const std::int64_t rightStart = 21000;
        std::vector<double> r(static_cast<std::size_t>(c.p) + 1);
        ASSERT_TRUE(d->contextAutocorrelation(leftStart, c.left, rightStart, c.right, c.p, r.data()));
        // A side shorter than p + 2 counts as empty: with p = 512 the 300 samples on the right are
        // dropped, with p = 32 the 20 on the left.
        const std::int32_t ll = c.left < c.p + 2 ? 0 : c.left;
        const std::int32_t lr = c.right < c.p + 2 ? 0 : c.right;
        // At least p + 1 zeros follow the longer side, so lags up to p do not wrap round in the
        // circular transform: 9000 + 512 + 1 = 9513 goes up to 16384.
        const std::int32_t size = static_cast<std::int32_t>(std::bit_ceil(static_cast<std::uint32_t>(std::max(ll, lr) + c.p + 1)));
        std::vector<std::complex<double>> z(static_cast<std::size_t>(size));
        std::vector<std::complex<double>> power(z.size());
        const double* leftWindow = ll > 0 ? d->repairWindows.window(ll) : nullptr;
        const double* rightWindow = lr > 0 ? d->repairWindows.window(lr) : nullptr;
        for (std::int32_t j = 0; j < size; ++j) {
            const auto sample = [&](std::int64_t at) { return d->processedRing[static_cast<std::size_t>(at & d->ringMask)]; };
            z[static_cast<std::size_t>(j)] = {j < ll ? sample(leftStart + j) * leftWindow[j] : 0.0,
                                              j < lr ? sample(rightStart + j) * rightWindow[j] : 0.0};
        }
        FftPlan plan;
        plan.init(size);
        plan.execute(z, false);
        for (std::int32_t k = 0; k <= size / 2; ++k) {
            const std::int32_t mirror = (size - k) & (size - 1);
            const std::complex<double> a = z[static_cast<std::size_t>(k)];
            const std::complex<double> b = z[static_cast<std::size_t>(mirror)];
            // For z = l + i r the mean of the power at a bin and at its mirror is the sum of both
            // sides' power spectra; the cross terms cancel. That is why one transform serves two
            // real signals, and the even result has a real inverse.
            const double value =
                (a.real() * a.real() + a.imag() * a.imag() + (b.real() * b.real() + b.imag() * b.imag())) / 2.0;
            power[static_cast<std::size_t>(k)] = power[static_cast<std::size_t>(mirror)] = {value, 0.0};
        }
        plan.execute(power, true);
        for (std::int32_t k = 0; k <= c.p; ++k)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(r[static_cast<std::size_t>(k)]),
                      std::bit_cast<std::uint64_t>(power[static_cast<std::size_t>(k)].real() / size))
                << c.left << " " << c.right << " " << c.p << " lag " << k;
    }
}

TEST(GapRepair, FailedSolveReportsFailure)
{
    auto d = makeRepairer(48000.0);
    loadSignal(*d, gaussianNoise(20000, 0.1, 4));
    std::vector<double> polynomial(65, 0.0);
    polynomial[0] = 1.0;
    polynomial[1] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> y;
    std::vector<double> w;
    EXPECT_FALSE(d->solveInterpolation(polynomial, 1e-4, 10000, 10020, y, w));
}

TEST(GapRepair, OnsetSkipsRobustVarianceAndRefinement)
{
    const double rate = 48000.0;
    std::vector<double> x = withNoise(harmonicTone(samplesOf(800.0, rate), rate, 220.0, 8), -40.0, 13);
    // A louder burst of noise after the gap makes the robust variance and
    // the refinement matter.
    const std::int64_t start = samplesOf(400.0, rate);
    const std::int64_t end = start + samplesOf(1.0, rate);
    const std::vector<double> burst = gaussianNoise(samplesOf(5.0, rate), 0.05, 17);
    for (std::size_t i = 0; i < burst.size(); ++i)
        x[static_cast<std::size_t>(end) + i] += burst[i];
    damage(x, start, end - start);

    const auto repaired = [&](std::int32_t kind, std::int32_t robust, double roughness) {
        auto d = makeRepairer(rate);
        d->eventKind = kind;
        d->useRobustVariance = robust;
        d->roughnessScale = roughness;
        loadSignal(*d, x);
        d->repairRegion(start, end);
        return ringSpan(*d, start, end);
    };
    // For an onset the robust variance and the refinement are requested but must have no effect,
    // so the result equals that of a normal event with both off. The last check shows that the two
    // settings do change this signal; without it the equality would prove nothing.
    const std::vector<double> onset = repaired(kOnsetMark, 1, 1.0);
    EXPECT_EQ(onset, repaired(0, 0, 0.0));
    EXPECT_NE(onset, repaired(0, 1, 1.0));
}

TEST(GapRepair, NothingAllocatesAfterSetUp)
{
    for (const double rate : {16000.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        auto d = makeRepairer(rate);
        loadSignal(*d, withNoise(harmonicTone(samplesOf(1300.0, rate), rate, 220.0, 8), -50.0, 1));
        const long before = test::allocationCount();
        // Twelve repairs, 90 ms apart from 150 ms on, put the last gap at 1140 to 1158 ms, inside
        // the 1300 ms signal. The second pass, with a minimum of 0, takes the path without the
        // pitch predictor.
        std::int64_t start = samplesOf(150.0, rate);
        for (const double pitchGap : {0.25, 0.0}) {
            d->pitchMinGapMs = pitchGap;
            for (const double gapMs : {0.1, 0.5, 1.0, 2.0, 6.0, 18.0}) {
                d->repairRegion(start, start + samplesOf(gapMs, rate));
                start += samplesOf(90.0, rate);
            }
        }
        EXPECT_EQ(test::allocationCount() - before, 0) << rate << " Hz";
    }

    // Right at the start of the stream both contexts are short, and so are
    // their transforms (128 points here).
    auto d = makeRepairer(16000.0);
    loadSignal(*d, gaussianNoise(124, 0.1, 3));
    const std::vector<double> gap = ringSpan(*d, 80, 84);
    const long before = test::allocationCount();
    d->repairRegion(80, 84);
    EXPECT_EQ(test::allocationCount() - before, 0);
    // The gap must have changed: a refused repair could also allocate nothing and pass unnoticed.
    EXPECT_NE(ringSpan(*d, 80, 84), gap);
}

} // namespace
} // namespace ktr
