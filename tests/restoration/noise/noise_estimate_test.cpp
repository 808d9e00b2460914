// Noise estimate and gains: the floor lists, the activity rule of the
// floor history, the probability caps and the raw probability at Smoothing 0.

#include "tests/restoration/noise/reducer_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ktr {
namespace {

using test::makeReducer;
using test::Signal;

constexpr double kRate = 48000.0;

// Every rank the floor lists keep equals that of a fresh sort of the bin's
// history ring.
void expectListsSorted(NoiseReducer& r, std::int32_t binEnd)
{
    LowOrderStatistics& order = r.floorOrder;
    for (std::int32_t i = 0; i < binEnd; ++i) {
        std::vector<float> fresh;
        for (std::int32_t slot = 0; slot < r.historyFrames; ++slot)
            fresh.push_back(order.valueAt(i, slot));
        std::sort(fresh.begin(), fresh.end());
        for (std::int32_t rank = 0; rank < order.kept; ++rank)
            ASSERT_EQ(order.least(i, rank), fresh[static_cast<std::size_t>(rank)]) << "bin " << i << " rank " << rank;
    }
}

TEST(NoiseEstimate, FloorListsEqualAFreshSortOfTheArrivals)
{
    // Four seconds wrap the main history more than twice; the level steps
    // make entries move both ways.
    Signal x = test::whiteNoise(4 * 48000, -30.0, 5);
    for (std::size_t k = 0; k < x.size(); ++k)
        x[k] *= 1.0 + 0.8 * std::sin(static_cast<double>(k) * 0.0007);
    const auto r = makeReducer(kRate, test::reductionOn());
    test::renderReducer(*r, x, 1024);
    ASSERT_GT(r->historyCount, 2 * r->historyFrames);
    ASSERT_GT(r->secondary->historyCount, r->secondary->historyFrames);
    expectListsSorted(*r, r->floorEnd);
    expectListsSorted(*r->secondary, r->secondary->bins);
}

TEST(NoiseEstimate, TheFirstFiveActiveFramesAfterSilenceStayOutOfTheFloor)
{
    Signal x(48000, 0.0);
    const Signal noise = test::whiteNoise(48000, -30.0, 7);
    x.insert(x.end(), noise.begin(), noise.end());
    const auto r = makeReducer(kRate, test::reductionOn());
    test::renderReducer(*r, x, 512);
    for (const NoiseReducer* q : {r.get(), r->secondary.get()}) {
        ASSERT_GT(q->activeRun, 5);
        // Each frame of the run after the fifth entered, and nothing else.
        EXPECT_EQ(q->historyCount, q->activeRun - 5) << q->isSecondary;
    }
}

TEST(NoiseEstimate, SmoothingZeroTakesTheRawProbability)
{
    NoiseReductionSettings s = test::reductionOn();
    s.noiseDb = -10.0f;
    const auto r = makeReducer(kRate, s);
    const Signal x = test::sum(test::whiteNoise(2 * 48000, -40.0, 9), test::sine(2 * 48000, 700.0, kRate, -20.0));
    // Stop right after a hop, so that the last gain frame's buffers are current.
    test::renderReducer(*r, Signal(x.begin(), x.begin() + 90 * r->hop), 1024);
    for (const NoiseReducer* q : {r.get(), r->secondary.get()}) {
        const std::int64_t u = q->frameCount - 1 - (q->lookAhead + 2 * (q->erodeDelay + q->closeDelay) + 2);
        const std::size_t row = q->rowOf(u);
        for (std::int32_t i = 0; i < q->powerEnd; ++i)
            ASSERT_EQ(q->noiseFraction[i], q->noiseProbability[row + i]) << q->isSecondary << " bin " << i;
    }
    // The 700 Hz tone is signal, the noise beside it is noise.
    const std::size_t row = r->rowOf(r->frameCount - 3);
    const auto bin = [&](double f) { return row + static_cast<std::size_t>(std::lround(f * r->fftSize / kRate)); };
    EXPECT_LT(r->noiseProbability[bin(700.0)], 0.01);
    EXPECT_GT(r->noiseProbability[bin(1500.0)], 0.5);
}

} // namespace
} // namespace ktr
