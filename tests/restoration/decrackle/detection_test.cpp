// Crackle detection pieces: geometry, detector width and threshold by
// setting, the normalised detector against a direct evaluation, peak ties and
// the extent's dip bridging.

#include "restoration/decrackle/band_floor_tracker.h"
#include "restoration/decrackle/biquad_pair.h"
#include "restoration/decrackle/crackle_geometry.h"
#include "restoration/decrackle/crackle_peaks.h"
#include "restoration/decrackle/decrackler.h"
#include "restoration/decrackle/gaussian_d3_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ktr {
namespace {

// Pins exact integers, so a change in how any length is rounded shows up here. The rows also keep
// relations between the fields: maxHalfWidth is 6 units, hop is 2 FFT lengths, and delay is hop +
// span + maxHalfWidth, for example 1024 + 1470 + 126 = 2620 at 48 kHz.
TEST(CrackleDetection, GeometryFollowsTheRate)
{
    // normHalfWidth stays close to 21.3 ms, which gives 941 samples at 44.1 kHz and 1024 at 48
    // kHz, while the FFT length and hop are equal at those two rates and double only at 96 kHz.
    const struct {
        double rate;
        std::int32_t unit, maxHalf, fft, hop, norm, span, delay;
    } cases[] = {{44100, 19, 114, 512, 1024, 941, 1458, 2596},
                 {48000, 21, 126, 512, 1024, 1024, 1470, 2620},
                 {96000, 42, 252, 1024, 2048, 2048, 2876, 5176}};
    for (const auto& c : cases) {
        const CrackleGeometry g = crackleGeometryFor(c.rate);
        EXPECT_EQ(g.unit, c.unit);
        EXPECT_EQ(g.maxHalfWidth, c.maxHalf);
        EXPECT_EQ(g.fftLength, c.fft);
        EXPECT_EQ(g.hop, c.hop);
        EXPECT_EQ(g.normHalfWidth, c.norm);
        EXPECT_EQ(g.span, c.span);
        EXPECT_EQ(g.delay, c.delay) << c.rate;
    }
}

// Calls both mappings on a DeCrackler that has had no init, so they may depend only on sampleRate,
// tuning and the settings passed in.
TEST(CrackleDetection, ThresholdAndWidthBySetting)
{
    DeCrackler d;
    d.sampleRate = 48000;
    // The plain column runs geometrically from 17.27 to 3.5: the middle setting 10.5 gives
    // sqrt(17.27 * 3.5) = 7.77. The remapped column shares the settings but follows a steeper
    // curve. The rows for 0 and 25 lie outside 1 to 20 and must give the values of the nearest
    // end.
    const struct {
        float setting;
        double remapped, plain;
    } thresholds[] = {{1.0f, 46.45, 17.27}, {5.75f, 12.07, 11.59}, {10.5f, 5.54, 7.77}, {15.25f, 3.93, 5.22},
                      {20.0f, 3.41, 3.5},   {0.0f, 46.45, 17.27},  {25.0f, 3.41, 3.5}};
    for (const auto& t : thresholds) {
        EngineSettings s;
        s.deCrackleThreshold = t.setting;
        d.tuning.useThresholdRemap = true;
        EXPECT_NEAR(d.crackleThreshold(s), t.remapped, 0.005) << t.setting;
        d.tuning.useThresholdRemap = false;
        EXPECT_NEAR(d.crackleThreshold(s), t.plain, 0.005) << t.setting;
    }
    // The width scales with the rate: type 5 gives 0.8 at 48 kHz, hence 0.8 * 44100 / 48000 =
    // 0.735 at 44.1 kHz. Types 0 and 12 give the widths of types 1 and 8. The last row checks the
    // lower limit: scaling alone would give 0.8 * 8000 / 96000 = 0.067, but the result is held at
    // 0.5.
    const struct {
        double rate;
        float type;
        double width;
    } widths[] = {{44100, 5, 0.735}, {48000, 5, 0.8}, {96000, 5, 1.6},  {96000, 1, 2.0},
                  {96000, 0, 2.0},   {96000, 8, 0.8}, {96000, 12, 0.8}, {8000, 8, 0.5}};
    for (const auto& w : widths) {
        d.sampleRate = w.rate;
        EngineSettings s;
        s.clickType = w.type;
        EXPECT_NEAR(d.crackleDetectorWidth(s), w.width, 1e-12) << w.rate << " " << w.type;
    }
}

// Direct evaluation of the normalised detector, kernel tap by tap.
// Uniform values in [-1, 1) from a linear congruential generator.
std::vector<double> uniformNoise(std::size_t n, std::uint32_t state)
{
    std::vector<double> x(n);
    for (double& v : x) {
        // The unsigned arithmetic wraps modulo 2^32 by definition, so a seed gives the same
        // sequence on every platform. The next line drops the low 8 bits, the least random ones of
        // such a generator, and maps the remaining 24 bits to the range.
        state = state * 1664525u + 1013904223u;
        v = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
    return x;
}

// Reference for gaussianD3Detector: convolve with a Gaussian third-derivative kernel, take the
// magnitude, then divide by the RMS of those magnitudes within l samples on either side. It
// recomputes each window from scratch, slowly but without the rounding that running sums
// accumulate.
std::vector<double> directDetector(const std::vector<double>& x, double s, std::int32_t l)
{
    const auto n = static_cast<std::int64_t>(x.size());
    // The kernel reaches k + 1 samples to each side: s = 0.8 gives k = ceil(3.2) = 4, hence taps
    // from -5 to 5, 11 in all.
    const auto k = static_cast<std::int64_t>(std::ceil(4 * s));
    std::vector<double> a(x.size(), 0.0);
    // Only positions where the whole kernel fits are evaluated. The first and last k + 1 entries
    // stay zero, yet they still count in the windows below.
    for (std::int64_t i = k + 1; i + k + 1 < n; ++i) {
        double sum = 0.0;
        for (std::int64_t j = -(k + 1); j <= k + 1; ++j) {
            const double t = static_cast<double>(j) / s;
            sum += std::exp(-t * t / 2) * (t * t * t - 3 * t) * x[i - j];
        }
        a[i] = std::abs(sum);
    }
    std::vector<double> out(x.size());
    for (std::int64_t i = 0; i < n; ++i) {
        double sum = 0.0;
        // The window is clipped at the ends of the block, and the mean divides by the clipped
        // count hi - lo, not by 2l + 1. At i = 0 with l = 50 that is 51 samples.
        const std::int64_t lo = std::max<std::int64_t>(i - l, 0), hi = std::min<std::int64_t>(i + l + 1, n);
        for (std::int64_t j = lo; j < hi; ++j) sum += a[j] * a[j];
        // The small constant keeps a silent window at 0 instead of 0 / 0.
        out[i] = a[i] / (std::sqrt(sum / (hi - lo)) + 1e-12);
    }
    return out;
}

TEST(CrackleDetection, NormalisedDetectorMatchesTheDirectEvaluation)
{
    std::vector<double> x = uniformNoise(700, 5);
    x[350] += 20.0;
    DetectorWork work;
    // These widths give kernels reaching 3, 5, 8 and 14 samples to each side.
    for (double s : {0.5, 0.8, 1.6, 3.2}) {
        std::vector<double> got(x.size());
        gaussianD3Detector(x.data(), static_cast<std::int32_t>(x.size()), s, 50, work, got.data());
        const std::vector<double> want = directDetector(x, s, 50);
        // The tolerance is relative for large scores and absolute near zero, because the two sides
        // add up their sums in different orders and cannot agree to the bit.
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(got[i], want[i], 1e-9 * (1 + want[i])) << "s " << s << " at " << i;
    }
}

// Exact equality is meant: floating-point addition is not associative, so the filter must add the
// tap pairs in ascending j for each output, however many outputs it computes at once.
TEST(CrackleDetection, AntisymmetricFirGivesTheBitsOfTheTapOrderedSum)
{
    // Counts around the blocks of outputs the filter works in, and kernels
    // from one tap to the widest band detector's.
    const std::vector<double> x = uniformNoise(400, 11);
    for (std::int32_t half : {1, 5, 7, 8, 9, 14, 16, 30}) {
        // Only one side of the kernel is stored. Entry 0 stays zero because an antisymmetric
        // kernel has no centre tap, and entry j weights the difference between the samples j
        // before and j after.
        std::vector<double> kernel(static_cast<std::size_t>(half) + 1, 0.0);
        for (std::int32_t j = 1; j <= half; ++j) kernel[static_cast<std::size_t>(j)] = std::sin(0.7 * j) / j;
        for (std::int32_t count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 48, 64, 65, 100, 127, 128, 250}) {
            // One element more than requested holds a marker value, so a filter that rounds the
            // count up to a full block of outputs is caught.
            std::vector<double> got(static_cast<std::size_t>(count) + 1, -7.0);
            // The input pointer is advanced by half because the filter reads half samples before
            // and after each output position. The largest case reads up to index 30 + 249 + 30 =
            // 309, within the 400 samples.
            antisymmetricFir(kernel.data(), half, x.data() + half, got.data(), count);
            for (std::int32_t i = 0; i < count; ++i) {
                double want = 0.0;
                for (std::int32_t j = 1; j <= half; ++j)
                    want += kernel[static_cast<std::size_t>(j)] *
                            (x[static_cast<std::size_t>(half + i - j)] - x[static_cast<std::size_t>(half + i + j)]);
                ASSERT_EQ(got[static_cast<std::size_t>(i)], want) << "half " << half << " count " << count << " at " << i;
            }
            EXPECT_EQ(got[static_cast<std::size_t>(count)], -7.0) << "wrote past the count";
        }
    }
}

TEST(CrackleDetection, DetectorGivesTheBitsOfTheScalarNormalisation)
{
    // The score written out plainly: running sums of squares from the
    // block's first sample, the clipped window's mean, the bound.
    const std::int32_t n = 1000;
    std::vector<double> x = uniformNoise(n, 9);
    x[500] += 50.0;
    x[20] -= 1e6; // a far louder value early in the running sums
    // With l = 600 and 1000 samples, every window is clipped at one end or both; the smaller
    // values also leave full windows in the middle.
    for (const std::int32_t l : {10, 100, 600}) {
        const double s = 1.6;
        const auto half = static_cast<std::int32_t>(std::ceil(4.0 * s)) + 1;
        std::vector<double> kernel(static_cast<std::size_t>(half) + 1, 0.0);
        for (std::int32_t i = 1; i <= half; ++i) {
            const double t = i / s;
            kernel[static_cast<std::size_t>(i)] = std::exp(-t * t / 2.0) * (t * t * t - 3.0 * t);
        }
        std::vector<double> conv(n, 0.0);
        // The convolution comes from the filter tested above, so a mismatch here points to the
        // normalisation. The first and last half entries, 8 at s = 1.6, stay zero.
        antisymmetricFir(kernel.data(), half, x.data() + half, conv.data() + half, n - 2 * half);
        std::vector<double> prefix(n + 1, 0.0);
        // The order of these additions is part of the expected result: after the huge value near
        // the start, small squares lose low bits in the running sum, and the detector must lose
        // the same ones.
        for (std::int32_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + std::abs(conv[i]) * std::abs(conv[i]);

        DetectorWork work;
        std::vector<double> got(n);
        gaussianD3Detector(x.data(), n, s, l, work, got.data());
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t lo = std::max(i - l, 0);
            const std::int32_t hi = std::min(i + l + 1, n);
            const double count = hi - lo;
            const double v = std::abs(conv[i]) / (std::sqrt((prefix[hi] - prefix[lo]) / count) + 1e-12);
            // A sample's square cannot exceed the sum over its own window, so in exact arithmetic
            // the score is at most sqrt(count). Rounding in the difference of two running sums can
            // break that, which is why the expected value is capped.
            ASSERT_EQ(got[i], v * v > count ? std::sqrt(count) : v) << "l " << l << " at " << i;
        }
    }
}

// Scoring several inputs in one call must not let them influence one another, although their
// widths, and so their kernel lengths, differ. Each detector gets its own DetectorWork and output.
TEST(CrackleDetection, DetectorsSideBySideGiveTheBitsOfEachAlone)
{
    const std::int32_t n = 900;
    const std::vector<double> a = uniformNoise(n, 3);
    std::vector<double> b = uniformNoise(n, 4);
    std::vector<double> c = uniformNoise(n, 6);
    b[400] += 30.0;
    const double* inputs[] = {a.data(), b.data(), c.data()};
    const double widths[] = {0.8, 1.6, 3.2};
    // Whole blocks, an inner range, and a range whose windows reach the end.
    const std::int32_t ranges[][2] = {{0, -1}, {300, 420}, {700, 900}};
    for (const auto& range : ranges) {
        for (std::int32_t count : {2, 3}) {
            DetectorWork works[3];
            DetectorWork* workPointers[] = {&works[0], &works[1], &works[2]};
            std::vector<double> together[3];
            double* outputs[3];
            for (std::int32_t d = 0; d < 3; ++d) {
                // The same marker is used for the separate runs, and the comparison covers all n
                // samples, so a write outside the requested range by just one of the two calls is
                // also found.
                together[d].assign(n, -1.0);
                outputs[d] = together[d].data();
            }
            gaussianD3Detectors(inputs, widths, count, n, 100, workPointers, outputs, range[0], range[1]);
            for (std::int32_t d = 0; d < count; ++d) {
                DetectorWork work;
                std::vector<double> alone(n, -1.0);
                gaussianD3Detector(inputs[d], n, widths[d], 100, work, alone.data(), range[0], range[1]);
                for (std::int32_t i = 0; i < n; ++i)
                    ASSERT_EQ(together[d][i], alone[i]) << "detector " << d << " of " << count << " at " << i;
            }
        }
    }
}

TEST(CrackleDetection, DetectorBoundsAndShortBlocks)
{
    DetectorWork work;
    // A lone impulse scores the largest possible value, sqrt(2 l + 1), at its
    // strongest tap, and no more after a far louder one has passed.
    std::vector<double> x(4000, 0.0);
    x[1000] = 1.0;
    // This impulse lies over 941 samples from the first, so its windows exclude it. Its squared
    // response, below 1e-18, vanishes in a running sum already above 1, so the window sum comes
    // out as zero. Dividing about 8e-10 by 1e-12 would then score in the hundreds without the cap.
    x[2000] = 1e-9;
    std::vector<double> out(x.size());
    gaussianD3Detector(x.data(), 4000, 0.8, 941, work, out.data());
    const double bound = std::sqrt(1883.0);
    for (double v : out) EXPECT_LE(v, bound * (1 + 1e-12));
    // 46.45 is the remapped threshold of the lowest setting. With l = 941 the cap is sqrt(1883) =
    // 43.39, so no score can reach it.
    EXPECT_LT(*std::max_element(out.begin(), out.end()), 46.45);

    // Shorter than the kernel (2K + 3 = 11 taps at s = 0.8): all zero.
    std::vector<double> shortBlock = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    // Filled with nonzero values so that the zeros must be written by the detector, not just left
    // in place.
    std::vector<double> shortOut(shortBlock.size(), 7.0);
    gaussianD3Detector(shortBlock.data(), 10, 0.8, 941, work, shortOut.data());
    for (double v : shortOut) EXPECT_EQ(v, 0.0);
}

TEST(CrackleDetection, PeakTiesAndBridgedExtents)
{
    // An earlier equal value within +-h blocks a peak, a later one does not.
    const std::vector<double> det = {0, 1, 5, 5, 1, 0, 0, 5, 0, 0};
    // Index 7 with h = 3 sees back to index 4 and is a peak; with h = 4 it meets the equal 5 at
    // index 3 and is not. Index 2 with h = 6 has a range starting before the array, which must be
    // clipped, and the later 5 at index 7 does not block it.
    const struct {
        std::int64_t l, h;
        bool peak;
    } peaks[] = {{2, 2, true}, {3, 2, false}, {7, 3, true}, {7, 4, false}, {2, 6, true}, {1, 1, false}};
    for (const auto& p : peaks)
        EXPECT_EQ(isCracklePeak(det.data(), 10, p.l, p.h), p.peak) << p.l << " " << p.h;

    // Level 1.75; a bridge of 3 crosses dips of up to 2 samples.
    const std::vector<double> e = {0, 0, 2, 0, 0, 2, 9, 2, 0, 0, 0, 2, 0, 0};
    // From the peak at 6, samples 5 and 7 are above the level. Going left, the next one is 2, a
    // step of 3, so a bridge of 3 reaches it and a bridge of 2 does not. Going right, 11 is a step
    // of 4. In the last row widest = 2 ends the search before sample 2, which is 4 from the peak,
    // although the bridge would span the dip.
    const struct {
        std::int64_t widest, bridge, first, last;
    } extents[] = {{20, 3, 2, 7}, {20, 2, 5, 7}, {20, 4, 2, 11}, {2, 3, 5, 7}};
    for (const auto& c : extents) {
        const CrackleExtent x = measureCrackleExtent(e.data(), 14, 6, c.widest, 1.75, c.bridge);
        EXPECT_EQ(x.first, c.first) << c.widest << " " << c.bridge;
        EXPECT_EQ(x.last, c.last) << c.widest << " " << c.bridge;
    }
}

// The two sections have different designs and rates, so swapped or shared coefficients or state
// would show in the outputs.
TEST(CrackleDetection, PairedSectionsGiveTheBitsOfTwoBiquads)
{
    Biquad a, b;
    a.designHighpass(1000.0, 48000.0, 0.7071067811865476);
    b.designLowpass(2000.0, 44100.0, 0.7071067811865476);
    BiquadPair pair(a, b);
    std::uint32_t state = 3;
    for (int k = 0; k < 5000; ++k) {
        state = state * 1664525u + 1013904223u;
        const double x0 = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        // The second input is a scaled copy of the first, broken by values near zero, so the
        // sections do not simply run in step.
        const double x1 = k % 97 == 0 ? 1e-300 : -x0 * 3.0;
        // process replaces its arguments with the outputs, so the inputs are copied first for the
        // single biquads.
        double y0 = x0;
        double y1 = x1;
        pair.process(y0, y1);
        ASSERT_EQ(y0, a.process(x0)) << k;
        ASSERT_EQ(y1, b.process(x1)) << k;
    }
}

TEST(CrackleDetection, CarriedForwardPassesGiveTheBitsOfAFreshStart)
{
    // One DeCrackler continues each block's forward passes from the previous
    // hop's, the other starts every block afresh; in the second run the first
    // skips hops (as when DeCrackle is switched off for a while), so it must
    // notice that its carried passes belong to another block.
    const double rate = 48000.0;
    // Longer than the ring's 65536 samples, so the last blocks also cover the wrap of the index.
    const std::int64_t length = 72000;
    std::vector<double> x = uniformNoise(static_cast<std::size_t>(length), 21);
    for (std::int64_t k = 0; k < length; ++k) {
        x[static_cast<std::size_t>(k)] = 0.05 * x[static_cast<std::size_t>(k)] + 0.3 * std::sin(0.01 * k);
        if (k % 1777 == 0) x[static_cast<std::size_t>(k)] += 0.8;
    }
    for (const bool skipping : {false, true}) {
        DeCrackler carried;
        DeCrackler fresh;
        carried.init(rate);
        fresh.init(rate);
        BandFloorTracker floor;
        floor.init(rate);
        const std::int64_t ringLength = 1 << 16;
        std::vector<double> analysis(static_cast<std::size_t>(ringLength));
        // Each instance repairs its own output ring, while both read the same analysis ring, which
        // is never changed by a repair in this loop's bookkeeping.
        std::vector<double> carriedOut(static_cast<std::size_t>(ringLength));
        std::vector<double> freshOut(static_cast<std::size_t>(ringLength));
        EngineSettings settings;
        settings.deCrackleThreshold = 15.0f;
        const CrackleGeometry& g = carried.geometry;
        std::int64_t hopStart = 0;
        std::int64_t readIndex = -g.delay;
        std::int32_t hops = 0;
        for (std::int64_t n = 0; n < length; ++n) {
            const auto i = static_cast<std::size_t>(n & (ringLength - 1));
            analysis[i] = carriedOut[i] = freshOut[i] = x[static_cast<std::size_t>(n)];
            // The floor is advanced for every sample, also during skipped hops, so both instances
            // are handed the same floor history.
            floor.track(analysis.data(), ringLength - 1, n + 1);
            // A block needs hop + span samples from its start: at 48 kHz the first runs once 1024
            // + 1470 = 2494 samples have arrived.
            if (n + 1 >= hopStart + g.hop + g.span) {
                // Three hops are processed, then two are left out, so after each gap the carried
                // passes are two hops out of date.
                if (!skipping || hops % 5 < 3) {
                    const CrackleRings carriedRings{analysis.data(), carriedOut.data(), ringLength - 1, n + 1,
                                                    readIndex};
                    const CrackleRings freshRings{analysis.data(), freshOut.data(), ringLength - 1, n + 1,
                                                  readIndex};
                    // Clearing the flag before each call makes this instance drop what it carried
                    // and filter the whole block from its start. Without it, both instances would
                    // take the same path and the test would prove nothing.
                    fresh.head.ready = false;
                    carried.decrackleBlock(hopStart, carriedRings, settings, floor);
                    fresh.decrackleBlock(hopStart, freshRings, settings, floor);
                    // The intermediate signals are compared at each processed hop, so a difference
                    // is reported where it arises, even if it would not change a repair. Comparing
                    // bytes also tells 0.0 from -0.0.
                    for (const auto member : {&DeCrackler::highpassed, &DeCrackler::midFiltered,
                                              &DeCrackler::lowFiltered, &DeCrackler::detector})
                        ASSERT_EQ(std::memcmp((carried.*member).data(), (fresh.*member).data(),
                                              (fresh.*member).size() * sizeof(double)),
                                  0)
                            << "hop " << hops << (skipping ? " skipping" : "");
                }
                hopStart += g.hop;
                ++hops;
            }
            ++readIndex;
        }
        EXPECT_EQ(std::memcmp(carriedOut.data(), freshOut.data(), freshOut.size() * sizeof(double)), 0);
        // Guards against an empty success: if nothing were repaired, the output rings would agree
        // whatever the filters did.
        EXPECT_NE(freshOut, analysis) << "the material was repaired";
    }
}

TEST(CrackleDetection, ZeroPhaseFiltersGiveTheBitsOfPlainSections)
{
    // Each block's filtered copies against plain Biquads run over the same
    // block from zero state, forward and then backward: the first block
    // (nothing carried) and the later ones (the carried head continued),
    // in four lanes where the processor has AVX and in paired sections.
    for (const bool lanes : {true, false}) {
        for (const double rate : {44100.0, 48000.0, 96000.0}) {
            DeCrackler d;
            d.init(rate);
            // After init the flag tells whether the lanes can be used here; where they cannot,
            // this half is skipped and the paired sections are still tested.
            if (lanes && !d.useFilterLanes) continue;
            d.useFilterLanes = lanes;
            BandFloorTracker floor;
            floor.init(rate);
            const CrackleGeometry& g = d.geometry;
            const std::int64_t ringLength = 1 << 16;
            // Enough for five blocks at each of these rates: at 48 kHz the length is 7036, and
            // blocks complete at 2494, 3518, 4542, 5566 and 6590 samples.
            const std::int64_t length = 4 * g.hop + 2 * g.span;
            std::vector<double> x = uniformNoise(static_cast<std::size_t>(length), 8);
            for (std::int64_t k = 0; k < length; ++k) {
                auto& v = x[static_cast<std::size_t>(k)];
                // Silence at the start, then a slow sine with noise and regular spikes, so the
                // filters pass from zero state into strong signal within the first block.
                v = k < 300 ? 0.0 : 0.02 * v + 0.5 * std::sin(0.003 * k) + (k % 997 == 0 ? -0.9 : 0.0);
            }
            std::vector<double> analysis(static_cast<std::size_t>(ringLength));
            std::vector<double> output(static_cast<std::size_t>(ringLength));
            EngineSettings settings;
            std::int64_t hopStart = 0;
            std::int32_t blocks = 0;
            for (std::int64_t n = 0; n < length; ++n) {
                const auto i = static_cast<std::size_t>(n & (ringLength - 1));
                analysis[i] = output[i] = x[static_cast<std::size_t>(n)];
                if (n + 1 < hopStart + g.hop + g.span) continue;
                const CrackleRings rings{analysis.data(), output.data(), ringLength - 1, n + 1, n + 1 - g.delay};
                d.decrackleBlock(hopStart, rings, settings, floor);
                hopStart += g.hop;
                ++blocks;

                const std::size_t size = d.block.size();
                // The sections are taken by value, so resetting and running them leaves the
                // DeCrackler's own filters untouched. The second pass walks the result from its
                // last sample to its first, again from zero state, which cancels the phase shift
                // of the first.
                const auto zeroPhase = [&](std::vector<Biquad> sections) {
                    std::vector<double> y = d.block;
                    for (int pass = 0; pass < 2; ++pass) {
                        for (Biquad& section : sections) section.reset();
                        for (std::size_t j = 0; j < size; ++j) {
                            double& v = y[pass == 0 ? j : size - 1 - j];
                            for (Biquad& section : sections) v = section.process(v);
                        }
                    }
                    return y;
                };
                const std::vector<double> high = zeroPhase({d.crackleHighpass});
                // The mid and low bands are each a highpass followed by a lowpass; the order
                // matters for the exact bits.
                const std::vector<double> mid = zeroPhase({d.midBandHighpass, d.midBandLowpass});
                const std::vector<double> low = zeroPhase({d.lowBandHighpass, d.lowBandLowpass});
                const std::vector<double>* expected[] = {&high, &mid, &low};
                const std::vector<double>* actual[] = {&d.highpassed, &d.midFiltered, &d.lowFiltered};
                for (int f = 0; f < 3; ++f)
                    ASSERT_EQ(std::memcmp(expected[f]->data(), actual[f]->data(), size * sizeof(double)), 0)
                        << rate << " Hz, block " << blocks << ", filter " << f << (lanes ? " lanes" : "");
            }
            // Makes sure that blocks continuing a carried head were compared, not only the first
            // one.
            EXPECT_GE(blocks, 3);
        }
    }
}

} // namespace
} // namespace ktr
