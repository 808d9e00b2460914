// The DeClick band analyses: prediction-error envelopes and their robust
// normalisation, level bands with their floors, the combined level and the
// background history, and the window sums of several lanes side by side.

#include "restoration/declick/block_energies.h"
#include "restoration/declick/declicker.h"
#include "restoration/declick/window_sums.h"
#include "tests/restoration/declick/declick_fixture.h"

#include "dsp/cpu_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace ktr {
namespace {

using test::makeDeClicker;

// Masking works as a modulo because the ring length is a power of two. The ring holds only the
// latest positions, so i must not have been overwritten yet.
float levelAt(const DeClicker& d, std::int64_t i)
{
    return d.levelRing[static_cast<std::size_t>(i & d.ringMask)];
}

// The noise is fed twice into fresh instances, first as it is and then with one sample raised, so
// the second run differs only by the impulse.
TEST(DeClickBandAnalysis, WhiteNoiseNormalisesToUnitPowerAndAnImpulseStandsOut)
{
    constexpr std::int64_t kImpulse = 60013;
    std::vector<double> x = test::gaussianNoise(96000, 0.01, 5);
    const auto quiet = makeDeClicker(48000);
    test::feed(*quiet, x);
    for (int b = 0; b < 4; ++b) {
        const DetectionBand& band = quiet->detectionBands[b];
        double sum = 0.0;
        std::int64_t count = 0;
        const auto ringLength = static_cast<std::int64_t>(band.normalizedRing.size());
        // Band positions count decimated samples, so the first 0.2 s (9600 input samples) is
        // divided by the decimation. The second bound keeps the loop to entries the ring still
        // holds.
        const std::int64_t from = std::max<std::int64_t>(9600 / band.decimation, band.normalizedEnd - ringLength);
        for (std::int64_t i = from; i < band.normalizedEnd; ++i, ++count)
            sum += std::pow(static_cast<double>(test::normalizedAt(band, i)), 2.0);
        // Guards the division below and keeps the mean from resting on a handful of samples.
        ASSERT_GT(count, 100) << b;
        EXPECT_NEAR(sum / static_cast<double>(count), 1.0, 0.1) << b;
    }

    // A 100-sigma impulse keeps most of its height: the reference RMS clips
    // the error at four times its local RMS, so the click hardly raises it.
    x[kImpulse] += 100 * 0.01;
    const auto loud = makeDeClicker(48000);
    test::feed(*loud, x);
    float peak = 0.0f;
    // Band 0 is read with input positions directly. Two samples on either side allow for a small
    // shift of the peak.
    for (std::int64_t i = kImpulse - 2; i <= kImpulse + 2; ++i)
        peak = std::max(peak, test::normalizedAt(loud->detectionBands[0], i));
    EXPECT_GE(peak, 85.0f);
}

// Each call's RMS and normalisation of every detection band against plain
// running sums rebuilt at the call's first position, bit for bit, once the
// windows lie past the signal start.
TEST(DeClickBandAnalysis, RmsAndNormalisationGiveThePlainRunningSumBits)
{
    const auto d = makeDeClicker(48000);
    const std::vector<double> x = test::music(96000, 48000.0, 2.0);
    std::vector<double> processed(x.size());
    std::vector<double> dry(x.size());
    std::int64_t checked = 0;
    for (std::size_t at = 0; at + 256 <= x.size(); at += 256) {
        std::int64_t rmsFrom[4], normFrom[4];
        for (int b = 0; b < 4; ++b) {
            // process() moves these ends forward, so the values noted before the call mark the
            // first position that the call itself writes.
            rmsFrom[b] = d->detectionBands[b].rmsEnd;
            normFrom[b] = d->detectionBands[b].normalizedEnd;
        }
        d->process(x.data() + at, processed.data() + at, dry.data() + at, 256, x.data() + at);
        for (int b = 0; b < 4; ++b) {
            const DetectionBand& band = d->detectionBands[b];
            const std::int64_t h = band.rmsLength;
            // The window holds the position itself, `before` earlier ones and `after` later ones,
            // h in total. A length of 4 gives 2 and 1, a length of 5 gives 2 and 2.
            const std::int64_t before = h / 2;
            const std::int64_t after = h - before - 1;
            // One mask serves the error and the RMS ring, so both must have the same power-of-two
            // length.
            const auto mask = static_cast<std::int64_t>(band.errorRing.size()) - 1;
            const auto error = [&](std::int64_t i) {
                return band.errorRing[static_cast<std::size_t>(i & mask)];
            };
            const auto rms = [&](std::int64_t i) { return band.rmsRing[static_cast<std::size_t>(i & mask)]; };
            // An error counts at most four times the RMS at its own position: error 10 with RMS 2
            // enters as 8, so 64 is added to the sum. This keeps a click from raising the
            // reference it is divided by.
            const auto clipped = [&](std::int64_t i) {
                const double v = std::min(4.0 * rms(i), error(i));
                return v * v;
            };
            // Half a second of input in band positions. Calls whose first window reaches further
            // back are not compared.
            const std::int64_t past = 24000 / band.decimation;
            if (rmsFrom[b] - before >= past && band.rmsEnd > rmsFrom[b]) {
                // The sum is rebuilt for every call because the rounding of a running sum depends
                // on where it began. Carrying it over from the previous call would break the exact
                // comparison.
                double sum = 0.0;
                for (std::int64_t i = rmsFrom[b] - before; i <= rmsFrom[b] + after; ++i)
                    sum += error(i) * error(i);
                for (std::int64_t t = rmsFrom[b]; t < band.rmsEnd; ++t, ++checked) {
                    // Sliding subtracts rounded values and can leave a tiny negative sum, hence
                    // the limit at zero before the root. The added 1e-12 keeps the later division
                    // defined in silence.
                    ASSERT_EQ(rms(t), std::sqrt(std::max(sum, 0.0) / static_cast<double>(h)) + 1e-12)
                        << b << " " << t;
                    // The entering value is added before the leaving one is subtracted; the other
                    // order can round differently. After the last t the result is not used, so it
                    // does not matter if that entering position is not written yet.
                    sum += error(t + 1 + after) * error(t + 1 + after);
                    sum -= error(t - before) * error(t - before);
                }
            }
            if (normFrom[b] - before >= past && band.normalizedEnd > normFrom[b]) {
                // The second stage slides over clipped squares and so needs the RMS up to `after`
                // positions ahead. That is why the normalisation has an end of its own, separate
                // from the RMS end.
                double sum = 0.0;
                for (std::int64_t i = normFrom[b] - before; i <= normFrom[b] + after; ++i) sum += clipped(i);
                for (std::int64_t t = normFrom[b]; t < band.normalizedEnd; ++t, ++checked) {
                    const double reference = std::sqrt(std::max(sum, 0.0) / static_cast<double>(h)) + 1e-12;
                    // The quotient is formed in double and narrowed once, which the bit comparison
                    // depends on.
                    ASSERT_EQ(test::normalizedAt(band, t), static_cast<float>(error(t) / reference))
                        << b << " " << t;
                    sum += clipped(t + 1 + after);
                    sum -= clipped(t - before);
                }
            }
        }
    }
    // The conditions above can skip whole calls; this makes sure that enough positions were really
    // compared.
    EXPECT_GT(checked, 50000);
}

TEST(DeClickBandAnalysis, BlockMeansGiveThePlainBlockSums)
{
    // Calls of a hop and of odd lengths, so that the blocks of a call start
    // anywhere in the rings; every new mean and cut mean against its
    // block's levels added one by one.
    const auto d = makeDeClicker(48000);
    std::vector<double> x = test::music(96000, 48000.0, 2.0);
    for (std::size_t i = 30000; i < 30040; ++i) x[i] += 0.8;  // a loud stretch the cut mean clips
    std::vector<double> processed(x.size());
    std::vector<double> dry(x.size());
    std::int64_t checked = 0;
    // The lengths add up to 256, 1256, 1333 and 5429. As 1333 is 83 blocks of 16 plus 5, calls
    // also end inside a block, which must then be finished by a later call.
    const std::size_t lengths[] = {256, 1000, 77, 4096};
    for (std::size_t at = 0, call = 0; at < x.size(); ++call) {
        const std::size_t n = std::min(lengths[call % 4], x.size() - at);
        std::int64_t meansFrom[DeClicker::kMaxLevelBands], cutFrom[DeClicker::kMaxLevelBands];
        // Plain and cut means advance by separate counters, so each gets its own starting point
        // for the comparison after the call.
        for (std::int32_t k = 0; k < d->levelBandCount; ++k) {
            meansFrom[k] = d->levelBands[k].blockMeanCount;
            cutFrom[k] = d->levelBands[k].clippedMeanCount;
        }
        d->process(x.data() + at, processed.data() + at, dry.data() + at, static_cast<std::int32_t>(n),
                   x.data() + at);
        at += n;
        for (std::int32_t k = 0; k < d->levelBandCount; ++k) {
            const LevelBand& band = d->levelBands[k];
            const auto blockMask = static_cast<std::int64_t>(band.blockMeans.size()) - 1;
            // Block c covers levels 16c to 16c + 15, so block 3 takes 48 to 63. Levels and block
            // values live in rings of different lengths, each with its own mask.
            const auto plain = [&](std::int64_t c, bool cut) {
                // The ceiling lies 6 dB above the floor track of the same block: with a track of
                // 2, a level of 10 counts as 8. The track must therefore reach block c before its
                // cut mean can be formed.
                const double ceiling = band.floorTrack[static_cast<std::size_t>(c & blockMask)] + 6.0;
                double sum = 0.0;
                for (std::int64_t i = 16 * c; i < 16 * c + 16; ++i) {
                    const auto v = static_cast<double>(band.levelDb[static_cast<std::size_t>(i & d->ringMask)]);
                    sum += cut ? std::min(v, ceiling) : v;
                }
                return sum / 16;
            };
            for (std::int64_t c = meansFrom[k]; c < band.blockMeanCount; ++c, ++checked)
                ASSERT_EQ(band.blockMeans[static_cast<std::size_t>(c & blockMask)], plain(c, false)) << k << " " << c;
            for (std::int64_t c = cutFrom[k]; c < band.clippedMeanCount; ++c, ++checked)
                ASSERT_EQ(band.clippedMeans[static_cast<std::size_t>(c & blockMask)], plain(c, true)) << k << " " << c;
        }
    }
    EXPECT_GT(checked, 30000);
}

TEST(DeClickBandAnalysis, FloorsGiveThePlainMovingAverageBits)
{
    // Each analysis's floors: a window sum built at its first position, then
    // slid. Calls of a hop (256 samples) and less, so that each holds at most
    // one analysis; music from the start.
    const auto d = makeDeClicker(48000);
    const std::vector<double> x = test::music(144000, 48000.0, 2.0);
    std::vector<double> processed(x.size());
    std::vector<double> dry(x.size());
    const std::int64_t window = d->floorWindowBlocks;
    const std::int64_t before = window / 2;
    const std::int64_t after = window - before - 1;
    std::int64_t checked = 0;
    // The call lengths below are chosen for this hop. With a smaller one, a call could hold two
    // analyses, and one sum rebuilt per call would no longer give the same bits.
    ASSERT_EQ(d->hopSize, 256);
    const std::size_t lengths[] = {256, 256, 100, 77, 256, 200, 1};
    for (std::size_t at = 0, call = 0; at < x.size(); ++call) {
        const std::size_t n = std::min(lengths[call % 7], x.size() - at);
        std::int64_t trackFrom[DeClicker::kMaxLevelBands], floorFrom[DeClicker::kMaxLevelBands];
        for (std::int32_t k = 0; k < d->levelBandCount; ++k) {
            // The floor track and the final floor end at different blocks, so both ends are noted
            // before the call.
            trackFrom[k] = d->levelBands[k].floorTrackEnd;
            floorFrom[k] = d->levelBands[k].floorEnd;
        }
        d->process(x.data() + at, processed.data() + at, dry.data() + at, static_cast<std::int32_t>(n),
                   x.data() + at);
        at += n;
        // Past the signal start (block 1 on), where no read is mirrored.
        const std::int64_t m = d->firstSignalPosition / 16 + 1;
        for (std::int32_t k = 0; k < d->levelBandCount; ++k) {
            const LevelBand& band = d->levelBands[k];
            const auto mask = static_cast<std::int64_t>(band.blockMeans.size()) - 1;
            // Rebuilds the window sum at the first new block and slides it as the analysis does.
            // The division and the offset come after the sum, so the offset never enters the
            // running value.
            const auto check = [&](const std::vector<double>& source, const std::vector<double>& dest,
                                   std::int64_t from, std::int64_t to, double offset) {
                // Nothing is compared if the call added no block, or if the first window would
                // reach back before block m.
                if (from >= to || from - before < m) return;
                const auto value = [&](std::int64_t i) { return source[static_cast<std::size_t>(i & mask)]; };
                double sum = 0.0;
                for (std::int64_t i = from - before; i <= from + after; ++i) sum += value(i);
                for (std::int64_t t = from; t < to; ++t, ++checked) {
                    ASSERT_EQ(dest[static_cast<std::size_t>(t & mask)],
                              sum / static_cast<double>(window) - offset)
                        << k << " " << t;
                    sum += value(t + 1 + after);
                    sum -= value(t - before);
                }
            };
            // The floor is made in two passes: the average of the plain block means gives the
            // track, the track limits the levels that enter the cut means, and their average less
            // 0.2 dB is the floor.
            check(band.blockMeans, band.floorTrack, trackFrom[k], band.floorTrackEnd, 0.0);
            check(band.clippedMeans, band.floor, floorFrom[k], band.floorEnd, 0.2);
        }
    }
    EXPECT_GT(checked, 10000);
}

TEST(DeClickBandAnalysis, TheEnvelopeHasNoPredictionTail)
{
    // On a resonant AR(2) background an impulse of 12 innovations gives one
    // index above 8 in band 0: the forward error alone would ring for the
    // model's order after it.
    constexpr std::int64_t kImpulse = 50021;
    const std::vector<double> e = test::gaussianNoise(80000, 0.001, 17);
    std::vector<double> x(e.size());
    // The recursion x[k] = e[k] + 1.2 x[k-1] - 0.6 x[k-2] has complex poles of radius about 0.77,
    // so it is resonant but stable. The conditions treat samples before the start as zero.
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] = e[k] + (k >= 1 ? 1.2 * x[k - 1] : 0.0) - (k >= 2 ? 0.6 * x[k - 2] : 0.0);
    // Added only after the recursion has run, so the background does not ring from it. Placed in e
    // instead, it would spread over the following samples of x.
    x[kImpulse] += 12 * 0.001;
    const auto d = makeDeClicker(48000);
    test::feed(*d, x);
    const DetectionBand& band = d->detectionBands[0];
    ASSERT_GT(band.normalizedEnd, kImpulse + 1000);
    int above = 0;
    // Each comparison adds 0 or 1, so this counts the positions above 8 among the 1000 around the
    // impulse. The last check then shows that the single one is the impulse itself.
    for (std::int64_t i = kImpulse - 500; i < kImpulse + 500; ++i) above += test::normalizedAt(band, i) > 8.0f;
    EXPECT_EQ(above, 1);
    EXPECT_GT(test::normalizedAt(band, kImpulse), 8.0f);
}

TEST(DeClickBandAnalysis, SilenceReadsTheLevelFloorAndNoError)
{
    const auto d = makeDeClicker(48000);
    test::feed(*d, std::vector<double>(40000, 0.0));
    for (std::int32_t k = 0; k < d->levelBandCount; ++k) {
        const LevelBand& band = d->levelBands[k];
        // Without this the loop below could pass without having looked at anything.
        ASSERT_GT(band.levelEnd, 20000);
        // The positions index the ring without a mask, which holds only while the 40000 samples
        // have not wrapped round it.
        for (std::int64_t i = 0; i < band.levelEnd; ++i) ASSERT_EQ(band.levelDb[static_cast<std::size_t>(i)], -180.0f);
    }
    for (const DetectionBand& band : d->detectionBands) {
        ASSERT_GT(band.normalizedEnd, 0);
        for (std::int64_t i = 0; i < band.errorEnd; ++i) ASSERT_EQ(band.errorRing[static_cast<std::size_t>(i)], 0.0);
        // The normalised value is 0 / (0 + 1e-12), exactly zero; without the small constant it
        // would be 0 / 0.
        for (std::int64_t i = 0; i < band.normalizedEnd; ++i) ASSERT_EQ(test::normalizedAt(band, i), 0.0f);
    }
    // The history begins at the first non-zero sample, and there is none here.
    EXPECT_EQ(d->backgroundHistory.size(), 0);
}

TEST(DeClickBandAnalysis, MusicAfterDigitalSilenceReadsAgainstItsOwnFloor)
{
    // 1 s of exact zeros (-180 dB) before music near -40 dB: the floors are
    // built from the music alone, at its start and for good.
    constexpr std::int64_t kStart = 48000;
    std::vector<double> x(static_cast<std::size_t>(kStart), 0.0);
    const std::vector<double> tail = test::music(4 * 48000, 48000, 0.05);
    x.insert(x.end(), tail.begin(), tail.end());
    const auto d = makeDeClicker(48000);
    // Returns the lowest and highest combined level in the range. The start values lie far outside
    // any real level, so an empty range would fail the bounds below.
    const auto levelRange = [&d](std::int64_t from, std::int64_t to) {
        float highest = -1e9f;
        float lowest = 1e9f;
        for (std::int64_t i = from; i < to; ++i) {
            highest = std::max(highest, levelAt(*d, i));
            lowest = std::min(lowest, levelAt(*d, i));
        }
        return std::pair<float, float>(lowest, highest);
    };
    // Feeding stops 16384 samples into the music so that its start can be examined while the level
    // ring still holds it.
    const std::vector<double> head(x.begin(), x.begin() + kStart + 16384);
    test::feed(*d, head);
    ASSERT_GT(d->combinedEnd, kStart + 4800);
    // A floor still drawn from the silence would put music at -40 dB some 140 dB above it, far
    // over the limit of 30. The lower limit catches a floor that lies much too high.
    const auto [startLow, startHigh] = levelRange(kStart, d->combinedEnd);
    EXPECT_LT(startHigh, 30.0f);
    EXPECT_GT(startLow, -60.0f);

    const std::vector<double> rest(x.begin() + kStart + 16384, x.end());
    test::feed(*d, rest);
    // Only the latest historyLength positions are examined, as older ones may have been
    // overwritten.
    const std::int64_t from = d->written - d->historyLength + 1;
    ASSERT_GT(d->combinedEnd, from + 30000);
    const auto [low, high] = levelRange(from, d->combinedEnd);
    EXPECT_LT(high, 30.0f);
    EXPECT_GT(low, -60.0f);
}

TEST(DeClickBandAnalysis, TheCombinedLevelTakesTheLoudestBandAboveItsFloor)
{
    // Noise, then a 2 kHz burst: band 0 (1-4 kHz) takes over during the burst.
    std::vector<double> x = test::gaussianNoise(60000, 0.001, 3);
    for (std::int64_t k = 30000; k < 30480; ++k)
        x[static_cast<std::size_t>(k)] += 0.2 * std::sin(2.0 * 3.141592653589793 * 2000.0 * k / 48000.0);
    const auto d = makeDeClicker(48000);
    test::feed(*d, x);
    ASSERT_GT(d->combinedEnd, 31000);
    // The range stays 100 samples clear of the start of the burst and 80 clear of its end, where
    // the level is still changing.
    for (std::int64_t i = 30100; i < 30400; ++i) {
        ASSERT_EQ(d->levelBandRing[static_cast<std::size_t>(i)], 0) << i;
        ASSERT_GT(levelAt(*d, i), 20.0f) << i;
    }
    // A step of 37 is 5 modulo 16, so the samples fall at changing places within their blocks.
    for (std::int64_t i = 30100; i < 30400; i += 37) {
        // One floor value serves 16 levels: position 30100 lies in block 1881.
        const std::size_t c = static_cast<std::size_t>(i / 16);
        const double expected = static_cast<double>(d->levelBands[0].levelDb[static_cast<std::size_t>(i)]) -
                                d->levelBands[0].floor[c] - d->levelBands[0].offsetDb;
        EXPECT_EQ(levelAt(*d, i), static_cast<float>(expected));
    }
}

TEST(DeClickBandAnalysis, TheCombinedLevelOfEveryPositionAcrossCallsAndBlocks)
{
    // Levels and floors from a few values, so that bands tie, with NaN among
    // them; the calls end at odd positions inside blocks. Every position must
    // hold the plain rule's level and band (the lowest band wins a tie).
    const float levels[] = {-3.0f, 0.0f, 2.5f, std::nanf(""), 2.5f, 7.0f, 0.0f};
    const double floors[] = {0.0, -2.0, 0.5, 3.0, -4.5};
    for (const double rate : {48000.0, 32000.0}) {
        const auto d = makeDeClicker(rate);
        const std::int32_t bands = d->levelBandCount;
        // The number of level bands depends on the sample rate, so the two rates test the choice
        // among three bands and among two.
        ASSERT_EQ(bands, rate == 48000.0 ? 3 : 2);
        for (std::int32_t k = 0; k < bands; ++k) {
            LevelBand& band = d->levelBands[k];
            // The pattern differs per band: at i = 1, band 0 takes entry 2 (2.5), band 1 entry 3
            // (NaN) and band 2 entry 4 (2.5).
            for (std::size_t i = 0; i < 240; ++i) band.levelDb[i] = levels[(i * (k + 2) + i / 5) % 7];
            for (std::size_t c = 0; c < 15; ++c) band.floor[c] = floors[(c + static_cast<std::size_t>(k)) % 5];
        }
        // The ends cover a stop inside the first block (5), a step of a single position (21 to
        // 22), a stop on a block boundary (64) and the full 15 blocks (240).
        for (const std::int64_t end : {5, 21, 22, 37, 64, 101, 240}) {
            for (std::int32_t k = 0; k < bands; ++k) {
                d->levelBands[k].levelEnd = end;
                // Floors for all 15 blocks are declared ready, so the levels alone limit how far
                // each call combines.
                d->levelBands[k].floorEnd = 15;
            }
            d->combineBandLevels();
            ASSERT_EQ(d->combinedEnd, end);
        }
        for (std::size_t i = 0; i < 240; ++i) {
            double best = 0.0;
            std::uint8_t bestBand = 0;
            for (std::int32_t k = 0; k < bands; ++k) {
                const LevelBand& band = d->levelBands[k];
                const double v = static_cast<double>(band.levelDb[i]) - band.floor[i / 16] - band.offsetDb;
                // Band 0 is taken without a comparison, even when it is NaN, and then stays, since
                // nothing compares greater than NaN. A NaN in a later band never wins for the same
                // reason, and the strict comparison leaves ties to the lower band.
                if (k == 0 || v > best) {
                    best = v;
                    bestBand = static_cast<std::uint8_t>(k);
                }
            }
            const float expected = static_cast<float>(best);
            // The bits are compared because NaN is not equal to itself, so a comparison of the
            // values would fail where both are NaN.
            std::uint32_t got, want;
            std::memcpy(&got, &d->levelRing[i], sizeof got);
            std::memcpy(&want, &expected, sizeof want);
            ASSERT_EQ(got, want) << rate << " " << i;
            ASSERT_EQ(d->levelBandRing[i], bestBand) << rate << " " << i;
        }
    }
}

TEST(DeClickBandAnalysis, BackgroundHistoryStartsWithTheSignalAndIsBounded)
{
    // 16 kHz keeps the 31 s short: 800-sample blocks of 50 ms.
    const auto d = makeDeClicker(16000);
    std::vector<double> x(8000, 0.0);
    // The deviation of 0.1 gives a mean power of 0.01, which is what the history entries are
    // checked against.
    const std::vector<double> noise = test::gaussianNoise(16000, 0.1, 9);
    x.insert(x.end(), noise.begin(), noise.end());
    test::feed(*d, x, 512);
    // One entry per whole 50 ms from the first non-zero sample up to the last hop.
    EXPECT_EQ(d->backgroundHistory.size(), (d->lastHopPosition - 8000) / 800);
    // The position is the start of the next block to be measured: 19 entries would put it at 8000
    // + 15200 = 23200.
    EXPECT_EQ(d->backgroundPosition, 8000 + 800 * d->backgroundHistory.size());
    for (std::int32_t i = 0; i < d->backgroundHistory.size(); ++i)
        EXPECT_NEAR(d->backgroundHistory[i], 0.01, 0.004);

    // 31 s make 620 blocks, more than the 600 entries (30 s) that are kept, so the oldest ones
    // drop out. Index 0 is the oldest entry, and the new power is 0.2 squared, 0.04.
    test::feed(*d, test::gaussianNoise(31 * 16000, 0.2, 10), 1024);
    EXPECT_EQ(d->backgroundHistory.size(), 600);
    EXPECT_NEAR(d->backgroundHistory[599], 0.04, 0.015);
    EXPECT_NEAR(d->backgroundHistory[0], 0.04, 0.015);  // the quieter first second has left

    // Without a quiet gate nothing is tracked.
    auto off = makeDeClicker(16000);
    // Must be set before any signal is fed, as the history grows during processing.
    off->quietGateDb = 0.0;
    test::feed(*off, noise);
    EXPECT_EQ(off->backgroundHistory.size(), 0);
}

TEST(DeClickBandAnalysis, EnergyMedianOfMillisecondBlocks)
{
    // Blocks of 48 samples at amplitudes 1, 3, 2, 4: energies 1, 9, 4, 16.
    const auto d = makeDeClicker(48000);
    std::vector<double> x;
    // The fifth amplitude, 0.5, has energy 0.25 and fills samples 192 to 239.
    for (double a : {1.0, 3.0, 2.0, 4.0, 0.5}) x.insert(x.end(), 48, a);
    test::feed(*d, x);
    // Blocks are counted from the start of the range and hold mean squares, a partial one over its
    // own length: 48 to 60 gives 9, not 108 / 48. For 0 to 230 the sorted values are 0.25, 1, 4, 9
    // and 16, so the median is 4.
    const struct {
        std::int64_t start, end;
        double median;
    } cases[] = {
        {0, 192, 9.0},   // even count: the upper median
        {0, 144, 4.0},   // odd count
        {48, 60, 9.0},   // shorter than a block: the partial block alone
        {168, 216, (24 * 16.0 + 24 * 0.25) / 48},  // one block across two amplitudes
        {100, 100, 0.0},  // empty
        {0, 230, 4.0},    // four whole blocks side by side, then a partial one
        {24, 240, 6.5},   // unaligned: 5, 6.5, 10, 8.125 and a partial 0.25
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(d->msEnergyMedian(c.start, c.end), c.median) << c.start << " " << c.end;
}

} // namespace
} // namespace ktr

namespace ktr {
namespace {

TEST(DeClickBandAnalysis, WindowSumsSideBySideGiveTheBitsOfEachLaneAlone)
{
    // Lanes that start and stop apart (one with nothing to do, one past a
    // chunk), windows of different lengths, reads before position 0.
    std::vector<double> x(4096);
    std::uint32_t state = 11;
    for (double& v : x) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits give a value from -1 to just below 1. About one in 61 is made a
        // million times larger, so that any change in the order of additions shows in the
        // rounding.
        v = (static_cast<double>(state >> 8) / 8388608.0 - 1.0) * (1.0 + 1e6 * (state % 61 == 0));
    }
    const auto square = [&](int lane, std::int64_t p) {
        // Positions before 0 are mirrored, -1 to 0 and -3 to 2. The shift of 97 per lane gives
        // each lane different data, so mixed-up lanes would show.
        const double v = x[static_cast<std::size_t>(((p < 0 ? -p - 1 : p) + 97 * lane) & 4095)];
        return v * v;
    };
    // The second case has a lane whose stop lies before its start, the third one that starts at
    // its stop and one with a single position, and the fourth one that starts at -5.
    const struct {
        std::int64_t t[3], stop[3], before[3], after[3];
    } cases[] = {{{0, 0, 0}, {700, 700, 700}, {7, 2, 1}, {6, 2, 1}},
                 {{5, 40, 300}, {1000, 200, 299}, {0, 3, 10}, {0, 2, 9}},
                 {{100, 0, 9}, {100, 1, 900}, {1, 4, 2}, {1, 4, 2}},
                 {{-5, 3, 17}, {250, 600, 17 + 256}, {2, 0, 5}, {1, 0, 4}}};
    for (const auto& c : cases) {
        std::vector<double> alone[3], together[3];
        std::int64_t ends[3];
        for (int k = 0; k < 3; ++k) {
            // The reference: each lane runs by itself, and its end position is kept along with its
            // sums.
            ends[k] = runWindowSums(c.t[k], c.stop[k], c.before[k], c.after[k],
                                    [&](std::int64_t p) { return square(k, p); },
                                    [&](std::int64_t, std::int32_t count, const double* sums) {
                                        alone[k].insert(alone[k].end(), sums, sums + count);
                                    });
        }
        std::int64_t t[3] = {c.t[0], c.t[1], c.t[2]};
        std::int64_t expectedFirst[3] = {c.t[0], c.t[1], c.t[2]};
        // The positions in t are moved forward in place, so they are copies of the case and are
        // later compared with the ends of the single runs.
        runWindowSumsSideBySide<3>(t, c.stop, c.before, c.after, square,
                                   [&](int k, std::int64_t first, std::int32_t count, const double* sums) {
                                       // The chunks of one lane must follow each other without gap
                                       // or overlap, otherwise appending them would not rebuild
                                       // the sequence.
                                       EXPECT_EQ(first, expectedFirst[k]);
                                       EXPECT_LE(count, kWindowSumChunk);
                                       expectedFirst[k] += count;
                                       together[k].insert(together[k].end(), sums, sums + count);
                                   });
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(t[k], ends[k]) << k;
            ASSERT_EQ(together[k].size(), alone[k].size()) << k;
            // An empty vector may have a null data pointer, which must not be passed to memcmp.
            if (!alone[k].empty()) {
                EXPECT_EQ(std::memcmp(together[k].data(), alone[k].data(), alone[k].size() * sizeof(double)), 0)
                    << k;
            }
        }
    }
}

TEST(DeClickBandAnalysis, BlockEnergiesInLanesGiveTheBitsOfPlainSums)
{
    // The function under test executes AVX instructions, which would fault on a processor without
    // them.
    if (!cpuHasAvx())
        GTEST_SKIP() << "no AVX";
    std::vector<double> x(17 * 96);
    std::uint32_t state = 5;
    for (double& v : x) {
        state = state * 1664525u + 1013904223u;
        v = (static_cast<double>(state >> 8) / 8388608.0 - 1.0) * (state % 13 == 0 ? 1e5 : 1.0);
    }
    // Only whole groups of eight blocks are handled, and `done` is the count rounded down to that:
    // 17 gives 16, 12 gives 8 and 7 gives 0.
    const struct {
        std::int64_t block, count, done;
    } cases[] = {{48, 16, 16}, {44, 17, 16}, {96, 9, 8}, {5, 12, 8}, {1, 8, 8}, {3, 7, 0}};
    for (const auto& c : cases) {
        // A sum of squares is never negative, so -1 marks entries that were not written.
        std::vector<double> sums(static_cast<std::size_t>(c.count), -1.0);
        ASSERT_EQ(blockEnergiesAvx(x.data(), c.block, c.count, sums.data()), c.done) << c.block;
        // The reference adds the squares in sample order. Equal bits therefore require each lane
        // to add its own block in that same order.
        for (std::int64_t b = 0; b < c.done; ++b) {
            double expected = 0.0;
            for (std::int64_t y = 0; y < c.block; ++y) {
                const double v = x[static_cast<std::size_t>(b * c.block + y)];
                expected += v * v;
            }
            ASSERT_EQ(std::memcmp(&sums[static_cast<std::size_t>(b)], &expected, sizeof expected), 0)
                << c.block << " block " << b;
        }
        // The blocks beyond the last full group must be left untouched, so that the caller can sum
        // them itself.
        for (std::int64_t b = c.done; b < c.count; ++b) EXPECT_EQ(sums[static_cast<std::size_t>(b)], -1.0);
    }
}

} // namespace
} // namespace ktr
