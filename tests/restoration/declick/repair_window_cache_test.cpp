// The repair's own Hann windows: hannWindow's bits for every length, the
// usual lengths held through any number of other lengths, and no allocation
// once reserved.

#include "restoration/declick/repair_window_cache.h"

#include "dsp/hann_window.h"
#include "tests/support/replaced_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ktr {
namespace {

bool isHann(const double* w, std::int32_t n)
{
    std::vector<double> expected;
    hannWindow(n, expected);
    return std::memcmp(w, expected.data(), sizeof(double) * static_cast<std::size_t>(n)) == 0;
}

TEST(RepairWindowCache, UsualLengthsStayHeldAndEveryWindowIsHanns)
{
    RepairWindowCache cache;
    // A repeated length and a length of 0 (no side windows) take no entry.
    cache.reserve(300, {256, 40, 256, 0});
    const double* usual = cache.window(256);
    ASSERT_TRUE(isHann(usual, 256));
    ASSERT_TRUE(isHann(cache.window(40), 40));

    // Far more other lengths than the entries hold, each twice.
    long allocations = 0;
    for (std::int32_t round = 0; round < 2; ++round) {
        for (std::int32_t n = 101; n <= 100 + 3 * RepairWindowCache::kEntryCount; ++n) {
            const long before = test::allocationCount();
            const double* w = cache.window(n);
            allocations += test::allocationCount() - before;
            EXPECT_TRUE(isHann(w, n)) << n;
        }
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(cache.window(256), usual);
    EXPECT_TRUE(isHann(usual, 256));
    EXPECT_TRUE(isHann(cache.window(40), 40));
    EXPECT_TRUE(isHann(cache.window(1), 1));
}

} // namespace
} // namespace ktr
