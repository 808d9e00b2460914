/*
 * Checks the ring by looking straight at its storage, mask and written count. A sample's slot is
 * its position & mask, which works because init makes the size a power of two. The count goes on
 * past the size, and clear() sets it and the samples back to zero but keeps the size.
 */
#include "engine/ring_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ktr {
namespace {

TEST(RingBuffer, InitRoundsUpToAPowerOfTwoOfZeros)
{
    const struct {
        // 44100 * 3 = 132300 is just above 131072, hence 262144.
        std::int64_t request, size;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {4096, 4096}, {4097, 8192},
                 {std::llround(44100 * 3.0), 262144}, {std::llround(48000 * 3.0), 262144}};
    for (const auto& c : cases) {
        RingBuffer ring;
        ring.write(nullptr, 0);
        ring.init(c.request);
        EXPECT_EQ(static_cast<std::int64_t>(ring.data.size()), c.size) << c.request;
        EXPECT_EQ(ring.mask, c.size - 1) << c.request;
        EXPECT_EQ(ring.written.load(), 0);
        EXPECT_TRUE(std::all_of(ring.data.begin(), ring.data.end(), [](float x) { return x == 0.0f; }));
    }
}

TEST(RingBuffer, WriteBeforeInitChangesNothing)
{
    RingBuffer ring;
    const float samples[3] = {1.0f, 2.0f, 3.0f};
    ring.write(samples, 3);
    EXPECT_TRUE(ring.data.empty());
    EXPECT_EQ(ring.written.load(), 0);
}

TEST(RingBuffer, KeepsTheNewestSamplesAcrossTheWrapAndClearsToZero)
{
    RingBuffer ring;
    ring.init(8);
    float samples[13];
    for (int k = 0; k < 13; ++k)
        samples[k] = static_cast<float>(k + 1);
    ring.write(samples, 5);
    ring.write(samples + 5, 8);  // wraps: positions 5..12
    EXPECT_EQ(ring.written.load(), 13);
    // Position 12 lies in slot 12 & 7 = 4.
    for (std::int64_t k = 5; k < 13; ++k)
        EXPECT_EQ(ring.data[static_cast<std::size_t>(k & ring.mask)], samples[k]) << k;

    // The move must take the count along with the samples.
    RingBuffer moved(std::move(ring));
    EXPECT_EQ(moved.written.load(), 13);
    moved.clear();
    EXPECT_EQ(moved.written.load(), 0);
    EXPECT_EQ(moved.data.size(), 8u);
    EXPECT_TRUE(std::all_of(moved.data.begin(), moved.data.end(), [](float x) { return x == 0.0f; }));
}

} // namespace
} // namespace ktr
