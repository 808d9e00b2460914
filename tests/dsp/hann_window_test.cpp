#include "dsp/hann_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace ktr {
namespace {

using ::testing::ElementsAre;

bool cached(std::int32_t length)
{
    const HannWindowCache& cache = hannWindowCacheOfThisThread();
    return std::any_of(cache.entries.begin(), cache.entries.end(),
                       [length](const HannWindowCache::Entry& e) { return e.length == length; });
}

void expectExactWindow(std::int32_t n, const std::vector<double>& w)
{
    ASSERT_EQ(w.size(), static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
        EXPECT_EQ(w[static_cast<std::size_t>(i)],
                  0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                       static_cast<double>(n - 1)))
            << "n " << n << " i " << i;
}

TEST(HannWindow, SmallLengths)
{
    std::vector<double> w{7.0, 7.0, 7.0};
    hannWindow(0, w);
    EXPECT_TRUE(w.empty());
    hannWindow(1, w);
    EXPECT_THAT(w, ElementsAre(1.0));
    hannWindow(2, w);
    EXPECT_THAT(w, ElementsAre(0.0, 0.0));
    hannWindow(5, w);
    EXPECT_THAT(w, ElementsAre(0.0, ::testing::DoubleEq(0.5), 1.0, ::testing::DoubleEq(0.5), 0.0));
}

// The symmetric window: first and last point 0, mirror-symmetric, peak 1 for
// odd lengths; it is not the periodic window.
TEST(HannWindow, IsSymmetricNotPeriodic)
{
    std::vector<double> w;
    hannWindow(1025, w);
    EXPECT_EQ(w.front(), 0.0);
    EXPECT_EQ(w.back(), 0.0);
    EXPECT_EQ(w[512], 1.0);
    for (std::size_t i = 0; i < w.size(); ++i)
        EXPECT_NEAR(w[i], w[w.size() - 1 - i], 1e-15);
}

TEST(HannWindow, CacheKeepsTheSixteenMostRecentLengthsFirstInFirstOut)
{
    std::vector<double> w;
    for (std::int32_t n = 3001; n <= 3016; ++n)
        hannWindow(n, w);
    for (std::int32_t n = 3001; n <= 3016; ++n)
        EXPECT_TRUE(cached(n)) << n;

    // A hit changes nothing: 3001 stays the oldest and leaves first.
    hannWindow(3001, w);
    expectExactWindow(3001, w);
    hannWindow(3017, w);
    expectExactWindow(3017, w);
    EXPECT_FALSE(cached(3001));
    EXPECT_TRUE(cached(3002));
    EXPECT_TRUE(cached(3017));

    // Asking for the evicted length again computes it exactly and evicts the
    // next oldest.
    hannWindow(3001, w);
    expectExactWindow(3001, w);
    EXPECT_TRUE(cached(3001));
    EXPECT_FALSE(cached(3002));

    // Served from the cache into a vector of another size, still exact.
    std::vector<double> longer(5000, 9.0);
    hannWindow(3010, longer);
    expectExactWindow(3010, longer);
}

TEST(HannWindow, EachThreadHasItsOwnCache)
{
    std::vector<double> w;
    hannWindow(777, w);
    ASSERT_TRUE(cached(777));

    bool otherSawLength = true;
    std::vector<double> otherWindow;
    std::thread other([&] {
        otherSawLength = cached(777);
        hannWindow(777, otherWindow);
    });
    other.join();
    EXPECT_FALSE(otherSawLength);
    EXPECT_EQ(otherWindow, w);
}

// A thread that warms its cache with its lengths finds them there; a stage
// with more lengths than the cache holds computes the same bits into room of
// its own.
TEST(HannWindow, WarmUpAndOwnRoomServeTheSameBits)
{
    std::thread([] {
        HannWindowLengths lengths;
        for (std::int32_t n : {1, 2, 3, 64, 1025, 64})
            EXPECT_TRUE(lengths.add(n));
        EXPECT_FALSE(lengths.add(0));
        EXPECT_EQ(lengths.count, 5);
        warmHannWindowCache(lengths);
        for (std::int32_t n : {2, 3, 64, 1025})
            EXPECT_TRUE(cached(n)) << n;
        for (std::int32_t n = 100; lengths.count < HannWindowCache::kEntryCount; ++n)
            EXPECT_TRUE(lengths.add(n));
        EXPECT_FALSE(lengths.add(5000));  // one cache's worth at most
    }).join();

    std::vector<double> w, own;
    for (std::int32_t n = 1; n <= 120; n += 7) {
        hannWindow(n, w);
        own.assign(static_cast<std::size_t>(n), -1.0);
        computeHannWindow(n, own.data());
        EXPECT_EQ(own, w) << n;
    }
}

} // namespace
} // namespace ktr
