#include "dsp/transient_extractor.h"
#include "tests/dsp/transient_extractor_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace ktr {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Outputs {
    std::vector<double> delayed, emphasised, transient;
};

Outputs run(TransientExtractor& x, const std::vector<double>& in, std::int32_t chunk = 1000)
{
    Outputs o;
    o.delayed.resize(in.size());
    o.emphasised.resize(in.size());
    o.transient.resize(in.size());
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(chunk)) {
        const auto n = static_cast<std::int32_t>(std::min<size_t>(static_cast<size_t>(chunk), in.size() - pos));
        x.process(in.data() + pos, o.delayed.data() + pos, o.emphasised.data() + pos, n, o.transient.data() + pos);
    }
    return o;
}

std::vector<double> tone(double rate, double hz, size_t n, double amplitude = 0.5)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate);
    return v;
}

TEST(TransientExtractor, SizesAndDelaysFollowTheRate)
{
    struct Case {
        double rate;
        int n0, frames0, width0, n1, frames1, width1;
        int delayGranule1, delayChannel, ring1, ringChannel;
    } cases[] = {
        {44100, 512, 17, 13, 128, 35, 9, 1728, 3763, 4096, 8192},
        {48000, 512, 19, 11, 128, 39, 9, 1856, 4096, 4096, 8192},
        {96000, 1024, 19, 11, 256, 39, 9, 3648, 8192, 8192, 16384},
    };
    for (const Case& c : cases) {
        TransientExtractor fine;
        fine.init(c.rate, 1);
        EXPECT_EQ(fine.resolutions[0].fftSize, c.n0);
        EXPECT_EQ(fine.resolutions[0].hop, c.n0 / 4);
        EXPECT_EQ(fine.resolutions[0].frames, c.frames0);
        EXPECT_EQ(fine.resolutions[0].medianWidth, c.width0);
        EXPECT_EQ(fine.resolutions[1].fftSize, c.n1);
        EXPECT_EQ(fine.resolutions[1].frames, c.frames1);
        EXPECT_EQ(fine.resolutions[1].medianWidth, c.width1);
        EXPECT_EQ(fine.delay(), c.delayGranule1) << c.rate;
        EXPECT_EQ(fine.ringSize, c.ring1);

        TransientExtractor channel;
        channel.init(c.rate, static_cast<std::int32_t>(std::lround(c.rate * 0.08533333333333333)));
        EXPECT_EQ(channel.delay(), c.delayChannel) << c.rate;
        EXPECT_EQ(channel.ringSize, c.ringChannel);
    }
}

TEST(TransientExtractor, OutsideItsRatesItPassesTheInputStraightThrough)
{
    for (double rate : {8000.0, 500000.0}) {
        TransientExtractor x;
        x.init(rate, 1);
        x.setGainDb(5.0);
        EXPECT_EQ(x.delay(), 0);
        EXPECT_FALSE(x.isActive());
        const auto in = tone(rate, 1000.0, 3000);
        const Outputs o = run(x, in);
        EXPECT_EQ(o.delayed, in);
        EXPECT_EQ(o.emphasised, in);
        EXPECT_EQ(o.transient, std::vector<double>(in.size(), 0.0));
    }
}

TEST(TransientExtractor, AtUnityGainItOnlyDelays)
{
    TransientExtractor x;
    x.init(48000.0, 4096);
    EXPECT_FALSE(x.isActive());
    std::vector<double> in(20000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.37 * static_cast<double>(i)) + (i % 500 == 0 ? 1.0 : 0.0);
    const Outputs o = run(x, in, 777);
    for (size_t i = 0; i < in.size(); ++i) {
        const double expected = i < 4096 ? 0.0 : in[i - 4096];
        ASSERT_EQ(o.delayed[i], expected) << i;
        ASSERT_EQ(o.emphasised[i], expected) << i;
        ASSERT_EQ(o.transient[i], 0.0) << i;
    }
}

TEST(TransientExtractor, SetGainDbClampsToZeroToTwentyDecibels)
{
    TransientExtractor x;
    const struct {
        double dB, gain;
    } cases[] = {{-3.0, 1.0}, {0.0, 1.0}, {30.0, 10.0}, {20.0, 10.0}, {5.0, 1.7782794100389228},
                 {std::numeric_limits<double>::quiet_NaN(), 1.0}};
    for (const auto& c : cases) {
        x.setGainDb(c.dB);
        EXPECT_NEAR(x.gain, c.gain, 1e-12) << c.dB;
    }
}

// Forced analysis: a steady tone inside the coarse band leaves next to no
// transient, a train of impulses is found in the transient output at the
// impulse positions, and nothing below the bands is touched.
TEST(TransientExtractor, SeparatesImpulsesFromSteadyTones)
{
    const double rate = 48000.0;
    const size_t n = 48000;

    TransientExtractor steady;
    steady.init(rate, 1);
    steady.forced = true;
    const Outputs s = run(steady, tone(rate, 2000.0, n));
    double peak = 0.0;
    for (size_t i = 24000; i < n; ++i)
        peak = std::max(peak, std::abs(s.transient[i]));
    EXPECT_LT(peak, 0.005);

    TransientExtractor low;
    low.init(rate, 1);
    low.forced = true;
    const Outputs l = run(low, tone(rate, 200.0, n));
    // Past the abrupt start of the tone (itself broadband) nothing is left.
    for (size_t i = 12000; i < n; ++i)
        ASSERT_LT(std::abs(l.transient[i]), 1e-4) << i;

    TransientExtractor clicks;
    clicks.init(rate, 1);
    clicks.forced = true;
    std::vector<double> train = tone(rate, 300.0, n, 0.2);
    for (size_t i = 6000; i < n; i += 4800)
        train[i] += 0.8;
    const Outputs c = run(clicks, train);
    const std::int32_t d = clicks.delay();
    for (size_t i = 6000; i + static_cast<size_t>(d) + 2400 < n; i += 4800) {
        double at = 0.0, between = 0.0;
        for (size_t j = i + static_cast<size_t>(d) - 3; j <= i + static_cast<size_t>(d) + 3; ++j)
            at = std::max(at, std::abs(c.transient[j]));
        for (size_t j = i + static_cast<size_t>(d) + 1200; j < i + static_cast<size_t>(d) + 2400; ++j)
            between = std::max(between, std::abs(c.transient[j]));
        EXPECT_GT(at, 0.1) << i;
        EXPECT_LT(between, at / 10.0) << i;
    }
    // Gain 1 keeps the emphasised output equal to the delayed one, even forced.
    EXPECT_EQ(c.emphasised, c.delayed);
}

TEST(TransientExtractor, EmphasisAddsTheScaledTransient)
{
    TransientExtractor x;
    x.init(44100.0, 1);
    x.setGainDb(5.0);
    ASSERT_TRUE(x.isActive());
    std::vector<double> in = tone(44100.0, 500.0, 30000, 0.1);
    for (size_t i = 3000; i < in.size(); i += 3000)
        in[i] += 0.9;
    const Outputs o = run(x, in);
    double maxAbs = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_NEAR(o.emphasised[i], o.delayed[i] + (x.gain - 1.0) * 1.75 * o.transient[i], 1e-15);
        maxAbs = std::max(maxAbs, std::abs(o.transient[i]));
    }
    EXPECT_GT(maxAbs, 0.05);
}

TEST(TransientExtractor, ResetReturnsToTheStartState)
{
    TransientExtractor x;
    x.init(48000.0, 1);
    x.forced = true;
    std::vector<double> in(10000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.1 * static_cast<double>(i) * static_cast<double>(i % 7));
    const Outputs first = run(x, in, 333);
    x.reset();
    const Outputs second = run(x, in, 1024);
    EXPECT_EQ(first.transient, second.transient);
    EXPECT_EQ(first.delayed, second.delayed);
}

std::vector<double> referenceSignal(int kind, double rate, size_t n)
{
    std::vector<double> v(n, 0.0);
    std::uint32_t state = 2463534242u;
    auto noise = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 4294967296.0 - 0.5;
    };
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        if (kind == 0)  // broadband noise
            v[i] = noise();
        else if (kind == 1)  // steady tones in both bands and below them
            v[i] = 0.3 * std::sin(2 * kPi * 2000 * t) + 0.2 * std::sin(2 * kPi * 9000 * t) +
                   0.2 * std::sin(2 * kPi * 300 * t);
        else  // impulses on quiet noise
            v[i] = 0.01 * noise() + (i % 1500 == 700 ? 0.9 : 0.0);
    }
    return v;
}

// The extractor against the plain reference, within float rounding: the
// transient of noise, tones and impulses at three rates, and the delayed and
// emphasised outputs built from it.
TEST(TransientExtractor, MatchesThePlainReference)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (int kind = 0; kind < 3; ++kind) {
            TransientExtractor x;
            x.init(rate, 1);
            x.forced = true;
            x.setGainDb(5.0);
            const std::vector<double> in = referenceSignal(kind, rate, static_cast<size_t>(x.delay()) + 4000);
            const Outputs o = run(x, in, 777);
            const std::vector<double> expected = test::referenceTransient(in, rate, x.delay());
            double peak = 0.0;
            for (size_t i = 0; i < in.size(); ++i) {
                ASSERT_NEAR(o.transient[i], expected[i], 1e-9) << rate << " Hz, signal " << kind << ", sample " << i;
                const double delayed = i < static_cast<size_t>(x.delay()) ? 0.0 : in[i - static_cast<size_t>(x.delay())];
                ASSERT_EQ(o.delayed[i], delayed);
                ASSERT_NEAR(o.emphasised[i], delayed + (x.gain - 1.0) * 1.75 * expected[i], 1e-9);
                peak = std::max(peak, std::abs(expected[i]));
            }
            EXPECT_GT(peak, 1e-3) << rate << " Hz, signal " << kind;  // something was compared
        }
    }
}

// Passages with digital silence between them, longer than every window.
std::vector<double> passagesAndSilence(double rate)
{
    const std::vector<double> passage = referenceSignal(2, rate, 6000);
    std::vector<double> in;
    for (int k = 0; k < 3; ++k) {
        in.insert(in.end(), passage.begin(), passage.end());
        in.insert(in.end(), static_cast<size_t>(0.2 * rate), 0.0);
    }
    return in;
}

// Frames of digital silence are neither transformed nor synthesised: the
// transient stays that of the plain reference across the silences, and has
// the bits of an extractor that synthesises every frame (its silence flags
// taken away after every sample), also when a temporal median is NaN (set
// in both in the middle of a silence) and so the masks of a silent frame are.
TEST(TransientExtractor, DigitalSilenceGivesTheBitsOfTheWholeSynthesis)
{
    const auto bits = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
    };
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        const auto make = [&] {
            TransientExtractor x;
            x.init(rate, 1);
            x.forced = true;
            x.setGainDb(5.0);
            return x;
        };
        const std::vector<double> in = passagesAndSilence(rate);
        TransientExtractor x = make();
        const Outputs o = run(x, in, 777);
        const std::vector<double> expected = test::referenceTransient(in, rate, x.delay());
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(o.transient[i], expected[i], 1e-9) << rate << " Hz, sample " << i;

        for (bool medianNaN : {false, true}) {
            TransientExtractor skipping = make();
            TransientExtractor whole = make();
            const auto sized = [&] {
                const size_t n = in.size();
                return Outputs{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
            };
            Outputs a = sized();
            Outputs b = sized();
            const size_t injectAt = 6000 + static_cast<size_t>(0.1 * rate);
            for (size_t i = 0; i < in.size(); ++i) {
                if (medianNaN && i == injectAt) {
                    for (TransientExtractor* e : {&skipping, &whole}) {
                        for (TransientResolution& res : e->resolutions) {
                            const auto at =
                                static_cast<size_t>(res.half) * static_cast<size_t>(res.windowStride);
                            res.sortedWindows[at] = std::numeric_limits<float>::quiet_NaN();
                            res.windowsSilent = false;
                            res.windowsHeld = false;
                        }
                    }
                }
                skipping.process(in.data() + i, a.delayed.data() + i, a.emphasised.data() + i, 1,
                                 a.transient.data() + i);
                whole.process(in.data() + i, b.delayed.data() + i, b.emphasised.data() + i, 1,
                              b.transient.data() + i);
                for (TransientResolution& res : whole.resolutions)
                    std::fill(res.silentRows.begin(), res.silentRows.end(), 0);
            }
            ASSERT_TRUE(bits(a.transient, b.transient)) << rate << " Hz, NaN " << medianNaN;
            ASSERT_TRUE(bits(a.emphasised, b.emphasised)) << rate << " Hz, NaN " << medianNaN;
            ASSERT_TRUE(bits(a.delayed, b.delayed)) << rate << " Hz, NaN " << medianNaN;
            const bool anyNaN =
                std::any_of(a.transient.begin(), a.transient.end(), [](double v) { return std::isnan(v); });
            EXPECT_EQ(anyNaN, medianNaN) << rate << " Hz";
        }
    }
}

// While the gain stays at 0 dB the frames pass unanalysed and the windows
// fall behind the level rows, whose values later leave windows that no
// longer hold them: the transient then has the bits of an extractor whose
// windows always take the counting update.
TEST(TransientExtractor, AfterAnInactiveStretchTheWindowsTakeTheCountingUpdate)
{
    for (double rate : {44100.0, 96000.0}) {
        const auto make = [&] {
            TransientExtractor x;
            x.init(rate, 1);
            x.setGainDb(5.0);
            return x;
        };
        TransientExtractor x = make();
        TransientExtractor counting = make();
        const std::vector<double> in = referenceSignal(0, rate, 40000);
        const size_t n = in.size();
        Outputs a{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
        Outputs b = a;
        for (size_t pos = 0; pos < n; pos += 500) {
            // 0 dB for four calls in every twenty, from the eleventh call on.
            const double gainDb = pos > 5000 && (pos / 500) % 20 < 4 ? 0.0 : 5.0;
            x.setGainDb(gainDb);
            counting.setGainDb(gainDb);
            for (TransientResolution& res : counting.resolutions)
                res.windowsHeld = false;
            const auto count = static_cast<std::int32_t>(std::min<size_t>(500, n - pos));
            x.process(in.data() + pos, a.delayed.data() + pos, a.emphasised.data() + pos, count,
                      a.transient.data() + pos);
            counting.process(in.data() + pos, b.delayed.data() + pos, b.emphasised.data() + pos, count,
                             b.transient.data() + pos);
        }
        ASSERT_EQ(a.transient, b.transient) << rate << " Hz";
        ASSERT_EQ(a.emphasised, b.emphasised) << rate << " Hz";
    }
}

// The output does not depend on how the input is cut into calls: single
// samples, chunks that end on and off frame boundaries, and chunks longer
// than the ring, with both granules and with the analysis on and off.
TEST(TransientExtractor, AnyChunkingGivesTheSameBits)
{
    struct Case {
        double rate;
        bool channelGranule;
        double gainDb;
        bool forced;
    } cases[] = {
        {48000.0, false, 0.0, true},
        {44100.0, true, 3.0, false},
        {96000.0, true, 0.0, false},
    };
    for (const Case& c : cases) {
        const auto granule = c.channelGranule ? static_cast<std::int32_t>(std::lround(c.rate * 0.08533333333333333)) : 1;
        const auto make = [&] {
            TransientExtractor x;
            x.init(c.rate, granule);
            x.forced = c.forced;
            x.setGainDb(c.gainDb);
            return x;
        };
        TransientExtractor single = make();
        const std::vector<double> in = referenceSignal(2, c.rate, static_cast<size_t>(single.ringSize) + 7000);
        const Outputs expected = run(single, in, 1);
        for (std::int32_t chunk : {32, 777, 4096, single.ringSize + 5}) {
            TransientExtractor x = make();
            const Outputs o = run(x, in, chunk);
            ASSERT_EQ(o.delayed, expected.delayed) << c.rate << " Hz, chunk " << chunk;
            ASSERT_EQ(o.emphasised, expected.emphasised) << c.rate << " Hz, chunk " << chunk;
            ASSERT_EQ(o.transient, expected.transient) << c.rate << " Hz, chunk " << chunk;
        }
        // Without a transient output (as the first stage runs it).
        TransientExtractor x = make();
        std::vector<double> delayed(in.size()), emphasised(in.size());
        for (size_t pos = 0; pos < in.size(); pos += 777) {
            const auto n = static_cast<std::int32_t>(std::min<size_t>(777, in.size() - pos));
            x.process(in.data() + pos, delayed.data() + pos, emphasised.data() + pos, n, nullptr);
        }
        ASSERT_EQ(delayed, expected.delayed) << c.rate << " Hz";
        ASSERT_EQ(emphasised, expected.emphasised) << c.rate << " Hz";
    }
}

// Frames written straight to their bit-reversed places give the bits of
// the plain transform with its own permutation (forced here by taking the
// plans' reversal tables away).
TEST(TransientExtractor, BitReversedFramesGiveThePermutedTransformsBits)
{
    for (double rate : {44100.0, 96000.0}) {
        TransientExtractor direct;
        TransientExtractor permuted;
        for (TransientExtractor* x : {&direct, &permuted}) {
            x->init(rate, 1);
            x->forced = true;
            x->setGainDb(5.0);
        }
        for (TransientResolution& res : permuted.resolutions)
            res.fft.reversal.clear();
        // Long enough for frames that wrap around the end of the rings.
        const std::vector<double> in = referenceSignal(2, rate, static_cast<size_t>(direct.ringSize) + 6000);
        const Outputs a = run(direct, in, 512);
        const Outputs b = run(permuted, in, 512);
        ASSERT_EQ(a.transient, b.transient) << rate << " Hz";
        ASSERT_EQ(a.emphasised, b.emphasised) << rate << " Hz";
        double peak = 0.0;
        for (double v : a.transient)
            peak = std::max(peak, std::abs(v));
        EXPECT_GT(peak, 1e-3) << rate << " Hz"; // frames were synthesised
    }
}

// With the mask forced to the band weight alone, the two resolutions
// together rebuild the band: an in-band tone comes back as the delayed input.
TEST(TransientExtractor, WithTheMaskAtTheBandWeightAnInBandToneComesBackWhole)
{
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        TransientExtractor x;
        x.init(rate, 1);
        x.forced = true;
        for (TransientResolution& res : x.resolutions)
            res.maskOffset = -1000.0;  // the logistic is 1 whatever the levels
        const size_t n = static_cast<size_t>(x.delay()) + 6000;
        const Outputs o = run(x, tone(rate, 15000.0, n));
        // Past the tone's abrupt start, which spreads beyond the band.
        for (size_t i = static_cast<size_t>(x.delay()) + 2500; i < n; ++i)
            ASSERT_NEAR(o.transient[i], o.delayed[i], 2e-4) << rate << " Hz, sample " << i;
    }
}

// A forced extractor whose transient goes unread for stretches (positions at
// which transientUnread flips, starting read) against one that analyses
// throughout: the delayed output always, and the transient and emphasised
// outputs and the whole analysis state wherever it is read again, are the
// same bits. Stretches from the very start, within one frame, of a single
// sample, around the delay, longer than the ring, and quick alternation.
TEST(TransientExtractor, UnreadStretchesAreMadeUpBitForBit)
{
    struct Schedule {
        const char* name;
        std::vector<std::int64_t> flips;
        std::int32_t chunk;
    };
    const auto alternating = [](std::int64_t from, std::int64_t step, int count) {
        std::vector<std::int64_t> v;
        for (int k = 0; k < count; ++k)
            v.push_back(from + k * step);
        return v;
    };
    const std::vector<Schedule> schedules = {
        {"from the start, within the first frame", {0, 70}, 1000},
        {"from the start, past the first output", {0, 2900}, 512},
        {"within a frame", {5003, 5040, 9001, 9002}, 1000},
        {"about the delay", {4100, 4100 + 1855, 9000, 9000 + 1857, 14000, 14000 + 1856}, 777},
        {"longer than the ring", {3000, 3000 + 20011}, 4096},
        {"alternating", alternating(2000, 333, 40), 128},
        {"single samples", alternating(6000, 37, 30), 1},
    };
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        const auto make = [&] {
            TransientExtractor x;
            x.init(rate, 1);
            x.forced = true;
            return x;
        };
        TransientExtractor full = make();
        TransientExtractor lapsing = make();
        const std::vector<double> in = referenceSignal(2, rate, 30000);
        const auto n = static_cast<std::int64_t>(in.size());
        for (const Schedule& s : schedules) {
            full.reset();
            lapsing.reset();
            Outputs a, b;
            for (Outputs* o : {&a, &b})
                *o = {std::vector<double>(in.size()), std::vector<double>(in.size()), std::vector<double>(in.size())};
            size_t flip = 0;
            bool unread = false;
            for (std::int64_t pos = 0; pos < n;) {
                const bool wasUnread = unread;
                while (flip < s.flips.size() && s.flips[flip] <= pos) {
                    unread = !unread;
                    ++flip;
                }
                std::int64_t end = std::min(pos + s.chunk, n);
                if (flip < s.flips.size())
                    end = std::min(end, s.flips[flip]);
                const auto count = static_cast<std::int32_t>(end - pos);
                const auto at = static_cast<size_t>(pos);
                full.process(in.data() + at, a.delayed.data() + at, a.emphasised.data() + at, count,
                             a.transient.data() + at);
                lapsing.transientUnread = unread;
                lapsing.process(in.data() + at, b.delayed.data() + at, b.emphasised.data() + at, count,
                                b.transient.data() + at);
                const std::string where = std::string(s.name) + ", " + std::to_string(rate) + " Hz, call at " +
                                          std::to_string(pos);
                for (std::int64_t i = pos; i < end; ++i) {
                    const auto k = static_cast<size_t>(i);
                    ASSERT_EQ(b.delayed[k], a.delayed[k]) << where;
                    ASSERT_EQ(b.transient[k], unread ? 0.0 : a.transient[k]) << where;
                    ASSERT_EQ(b.emphasised[k], unread ? b.delayed[k] : a.emphasised[k]) << where;
                }
                // Right after a catch-up the whole analysis state matches.
                if (wasUnread && !unread) {
                    for (int r = 0; r < 2; ++r) {
                        const TransientResolution& x = full.resolutions[r];
                        const TransientResolution& y = lapsing.resolutions[r];
                        ASSERT_EQ(y.frameCount, x.frameCount) << where;
                        ASSERT_TRUE(y.levelHistory == x.levelHistory) << where << ", resolution " << r;
                        ASSERT_TRUE(y.spectrumHistory == x.spectrumHistory) << where << ", resolution " << r;
                        ASSERT_TRUE(y.sortedWindows == x.sortedWindows) << where << ", resolution " << r;
                        ASSERT_TRUE(y.overlapRing == x.overlapRing) << where << ", resolution " << r;
                    }
                }
                pos = end;
            }
            double peak = 0.0;
            for (double v : b.transient)
                peak = std::max(peak, std::abs(v));
            EXPECT_GT(peak, 1e-3) << s.name << ", " << rate << " Hz";  // transients were read
        }
    }
}

} // namespace
} // namespace ktr
