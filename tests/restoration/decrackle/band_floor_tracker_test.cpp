// The band noise-floor tracker: sizes by rate, band map, silent frames, the
// first frame, and how the floor follows falling and rising noise.

#include "restoration/decrackle/band_floor_tracker.h"

#include "dsp/fft_input_order.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace ktr {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Feeds samples one by one through a ring, as the second stage does.
struct FloorFeed {
    explicit FloorFeed(double rate) { tracker.init(rate); }

    void push(double v)
    {
        ring[static_cast<std::size_t>(written & kMask)] = v;
        ++written;
        tracker.track(ring.data(), kMask, written);
    }

    static constexpr std::int64_t kMask = 4095;
    BandFloorTracker tracker;
    std::vector<double> ring = std::vector<double>(4096, 0.0);
    std::int64_t written = 0;
};

double noise(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
}

TEST(BandFloorTracker, SizesAndBandsFollowTheRate)
{
    const struct {
        double rate;
        std::int32_t fftSize, sectionFrames;
    } cases[] = {{44100, 128, 129}, {48000, 128, 141}, {96000, 256, 141}};
    for (const auto& c : cases) {
        BandFloorTracker t;
        t.init(c.rate);
        EXPECT_EQ(t.fftSize, c.fftSize) << c.rate;
        EXPECT_EQ(t.sectionFrames, c.sectionFrames) << c.rate;
    }
    // 48 kHz: bins 375 Hz apart; an edge belongs to the band above.
    BandFloorTracker t;
    t.init(48000);
    EXPECT_EQ(t.binsInBand[0], 0);
    EXPECT_EQ(t.binsInBand[1], 1);
    EXPECT_EQ(t.binsInBand[2], 0);
    EXPECT_EQ(t.binBand[2], 3);
    EXPECT_EQ(t.binsInBand[16], 11); // bins 54 .. 64
    const struct {
        double hz;
        std::int32_t band;
    } edges[] = {{-5, 0},    {0, 0},     {249.9, 0},  {250, 1},  {750, 3},
                 {7999, 11}, {8000, 12}, {20000, 16}, {1e12, 16}};
    for (const auto& e : edges) EXPECT_EQ(BandFloorTracker::bandIndexOf(e.hz), e.band) << e.hz;
}

TEST(BandFloorTracker, SilentFramesChangeNothing)
{
    FloorFeed feed(48000);
    for (int k = 0; k < 5000; ++k) feed.push(0.0);
    EXPECT_EQ(feed.tracker.frameCount, 0);
    for (double f : feed.tracker.bandFloor) EXPECT_EQ(f, 0.0);

    std::uint32_t state = 1;
    for (int k = 0; k < 3000; ++k) feed.push(0.1 * noise(state));
    for (int k = 0; k < 128; ++k) // until the window holds silence alone
        feed.push(0.0);
    const BandFloorTracker before = [&] {
        BandFloorTracker copy;
        copy.frameCount = feed.tracker.frameCount;
        std::copy(std::begin(feed.tracker.bandFloor), std::end(feed.tracker.bandFloor), copy.bandFloor);
        std::copy(std::begin(feed.tracker.bandPower), std::end(feed.tracker.bandPower), copy.bandPower);
        return copy;
    }();
    for (int k = 0; k < 5000; ++k) feed.push(0.0);
    EXPECT_EQ(feed.tracker.frameCount, before.frameCount);
    for (int j = 0; j < BandFloorTracker::kBandCount; ++j) {
        EXPECT_EQ(feed.tracker.bandFloor[j], before.bandFloor[j]);
        EXPECT_EQ(feed.tracker.bandPower[j], before.bandPower[j]);
    }
}

TEST(BandFloorTracker, FramesReachingIntoTheLeadingSilenceChangeNothing)
{
    // The same noise with and without 1000 leading zeros (the latency's, at
    // the start of every stream): the floor is the noise's either way, not
    // the minimum of a frame that holds a few noise samples.
    const auto floorAfter = [](std::int32_t zeros) {
        FloorFeed feed(48000);
        for (std::int32_t k = 0; k < zeros; ++k) feed.push(0.0);
        std::uint32_t state = 5;
        for (std::int32_t k = 0; k < 12000; ++k) feed.push(0.01 * noise(state));
        return std::vector<double>(std::begin(feed.tracker.bandFloor), std::end(feed.tracker.bandFloor));
    };
    const std::vector<double> plain = floorAfter(0);
    const std::vector<double> delayed = floorAfter(1000);
    for (int j = 3; j < BandFloorTracker::kBandCount; ++j)
        EXPECT_GT(delayed[j], 0.2 * plain[j]) << j; // minima over other frames, yet alike

    // Frames end every 64 samples; the first one taken is the first that
    // starts at or after sample 1000: [1024, 1152).
    FloorFeed feed(48000);
    for (int k = 0; k < 1000; ++k) feed.push(0.0);
    std::uint32_t state = 5;
    while (feed.tracker.frameCount == 0) feed.push(0.01 * noise(state));
    EXPECT_EQ(feed.written, 1152);
}

TEST(BandFloorTracker, TheFirstFrameSetsTheUnsmoothedMeans)
{
    const double rate = 48000;
    FloorFeed feed(rate);
    std::vector<double> x(128);
    std::uint32_t state = 7;
    for (double& v : x) v = 0.3 * noise(state) + 0.2 * std::sin(2 * kPi * 3000 * (&v - x.data()) / rate);
    for (double v : x) feed.push(v);
    ASSERT_EQ(feed.tracker.frameCount, 1);

    // Direct DFT of the periodically windowed frame.
    double power[BandFloorTracker::kBandCount] = {};
    int bins[BandFloorTracker::kBandCount] = {};
    for (int i = 1; i <= 64; ++i) {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < 128; ++n)
            sum += x[n] * (0.5 - 0.5 * std::cos(2 * kPi * n / 128)) * std::polar(1.0, -2 * kPi * i * n / 128);
        const int band = BandFloorTracker::bandIndexOf(i * rate / 128);
        power[band] += std::norm(sum);
        ++bins[band];
    }
    for (int j = 0; j < BandFloorTracker::kBandCount; ++j) {
        const double mean = bins[j] ? power[j] / bins[j] : 0.0;
        EXPECT_NEAR(feed.tracker.bandPower[j], mean, 1e-9 * (1 + mean)) << j;
        EXPECT_NEAR(feed.tracker.bandFloor[j], 1.5 * mean, 1.5e-9 * (1 + mean)) << j;
    }
}

// Each band's power is its bins' sum taken in bin order from 0.0, to the
// bit, at rates whose bands hold no bins, one bin or many.
TEST(BandFloorTracker, BandPowersAreTheBinSumsInBinOrder)
{
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        FloorFeed feed(rate);
        std::uint32_t state = 11;
        const BandFloorTracker& t = feed.tracker;
        while (t.frameCount < 3) feed.push(0.3 * noise(state));
        double power[BandFloorTracker::kBandCount] = {};
        for (int i = 1; i <= t.fftSize / 2; ++i)
            power[t.binBand[static_cast<std::size_t>(i)]] +=
                std::norm(t.spectrum[static_cast<std::size_t>(i)]);
        for (int j = 0; j < BandFloorTracker::kBandCount; ++j)
            EXPECT_EQ(t.framePower[j], power[j]) << rate << " " << j;
    }
}

// The frame's transform equals that of the windowed samples placed one by
// one in the transform's input order, to the bit, frames across the ring's
// wrap included.
TEST(BandFloorTracker, FrameTransformIsThePlacedWindowedSamples)
{
    for (const double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        FloorFeed feed(rate);
        const BandFloorTracker& t = feed.tracker;
        FftPlan plan;
        plan.init(t.fftSize);
        const FftInputOrder order(plan);
        std::vector<std::complex<double>> expected(static_cast<std::size_t>(t.fftSize));
        std::uint32_t state = 5;
        std::int64_t checked = 0;
        for (std::int64_t frames = t.frameCount; checked < 70; frames = t.frameCount) {
            feed.push(0.3 * noise(state));
            if (t.frameCount == frames) continue;
            const std::int64_t first = feed.written - t.fftSize;
            for (std::int32_t i = 0; i < t.fftSize; ++i)
                expected[static_cast<std::size_t>(order(i))] = {
                    feed.ring[static_cast<std::size_t>((first + i) & FloorFeed::kMask)] *
                        t.window[static_cast<std::size_t>(i)],
                    0.0};
            order.transform(plan, expected, false);
            for (std::int32_t i = 0; i < t.fftSize; ++i)
                ASSERT_EQ(t.spectrum[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)])
                    << rate << " frame " << t.frameCount << " bin " << i;
            ++checked;
        }
    }
}

TEST(BandFloorTracker, FollowsAFallAtOnceAndARiseOnlyAfterEightSections)
{
    FloorFeed feed(48000);
    std::uint32_t state = 3;
    const auto run = [&](double level, std::int64_t frames) {
        for (std::int64_t k = 0; k < frames * 64; ++k) feed.push(level * noise(state));
    };
    const int band = 10; // 5 - 6.5 kHz
    run(0.1, 1200);
    const double loud = feed.tracker.bandFloor[band];
    run(0.01, 20); // the smoothing alone delays it
    EXPECT_LT(feed.tracker.bandFloor[band], loud / 10.0) << "a fall is followed at once";

    run(0.01, 1200);
    const double quiet = feed.tracker.bandFloor[band];
    run(0.1, 8 * 141 - 10);
    EXPECT_LT(feed.tracker.bandFloor[band], quiet * 3.0) << "a rise waits for the old minima to leave";
    run(0.1, 2 * 141);
    EXPECT_GT(feed.tracker.bandFloor[band], quiet * 30.0);
}

} // namespace
} // namespace ktr
