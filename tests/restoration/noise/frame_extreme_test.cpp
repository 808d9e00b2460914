// FrameExtreme against reading every row of the window in turn: radii from
// 1 to 8, runs broken at any point (frames skipped, as while the reduction
// is off), windows reaching before the first frame, and a reset.

#include "restoration/noise/frame_extreme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ktr {
namespace {

constexpr std::int32_t kBins = 37;
constexpr std::int64_t kRing = 40;

// Deterministic rows with many ties and exact zeros, as presences have.
float cell(std::int64_t frame, std::int32_t bin)
{
    std::uint64_t h = static_cast<std::uint64_t>(frame) * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(bin);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    const auto step = static_cast<std::int32_t>(h % 9);
    return step == 0 ? 0.0f : static_cast<float>(step) * 0.125f;
}

template <bool Max>
void expectSameAsEveryRow(std::int32_t radius, const std::vector<std::int64_t>& newestFrames)
{
    std::vector<float> history(static_cast<std::size_t>(kRing * kBins));
    const auto rowOf = [&](std::int64_t j) {
        return history.data() + static_cast<std::size_t>((j < 0 ? 0 : j) % kRing) * kBins;
    };
    FrameExtreme<Max> blocks;
    blocks.init(radius, kBins);
    std::vector<float> out(kBins), expected(kBins);
    for (std::int64_t newest : newestFrames) {
        if (newest < 0) {
            blocks.reset();
            continue;
        }
        for (std::int32_t i = 0; i < kBins; ++i)
            rowOf(newest)[i] = cell(newest, i);
        const std::int64_t a = newest - radius;
        std::copy_n(rowOf(a - radius), kBins, expected.data());
        for (std::int64_t j = a - radius + 1; j <= a + radius; ++j)
            for (std::int32_t i = 0; i < kBins; ++i)
                expected[i] = Max ? std::max(expected[i], rowOf(j)[i]) : std::min(expected[i], rowOf(j)[i]);
        // Only the first `end` bins are asked for.
        const std::int32_t end = kBins - 2;
        blocks.compute(rowOf, a, end, out.data());
        for (std::int32_t i = 0; i < end; ++i)
            ASSERT_EQ(out[i], expected[i]) << "radius " << radius << " frame " << newest << " bin " << i;
    }
}

TEST(FrameExtreme, GivesTheExtremeOfEveryRowOfTheWindow)
{
    // Newest frames asked in turn; a gap breaks the run, -1 resets.
    std::vector<std::int64_t> frames;
    for (std::int64_t f = 0; f < 100; ++f)
        frames.push_back(f);
    for (std::int64_t f = 103; f < 140; ++f)
        frames.push_back(f);
    frames.push_back(-1);
    for (std::int64_t f = 140; f < 160; ++f)
        frames.push_back(f);
    for (std::int64_t f = 190; f < 260; ++f)
        frames.push_back(f);
    for (std::int32_t radius : {1, 2, 3, 4, 8}) {
        std::vector<std::int64_t> asked;
        for (std::int64_t f : frames)
            asked.push_back(f < 0 ? f : f + radius);
        expectSameAsEveryRow<true>(radius, asked);
        expectSameAsEveryRow<false>(radius, asked);
    }
}

} // namespace
} // namespace ktr
