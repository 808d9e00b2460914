// changedBins: exactly the bins whose value is not == the held one (NaN
// always, +0 against -0 never), in order, for every row length (whole
// groups of sixteen and of four, and the tail), in float and in double.

#include "restoration/noise/changed_bins.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace ktr {
namespace {

template <typename T>
void expectChangedBins()
{
    const T nan = std::numeric_limits<T>::quiet_NaN();
    // Held and new values over 11 bins: repeats, changes, NaN on either
    // side or both, +0 beside -0, a run of changes across a group border;
    // repeated over 50 bins, so that each case falls in every lane.
    const std::vector<T> heldPattern = {1, 2, 3, 0, nan, nan, 7, -0.0, 9, 10, 11};
    const std::vector<T> nowPattern = {1, 5, 3, -0.0, nan, 6, nan, 0, 8, 9, 11};
    std::vector<T> held, now;
    for (std::size_t i = 0; i < 50; ++i) {
        held.push_back(heldPattern[i % heldPattern.size()]);
        now.push_back(nowPattern[i % nowPattern.size()]);
    }
    for (std::int32_t count = 0; count <= static_cast<std::int32_t>(held.size()); ++count) {
        std::vector<std::int32_t> expected;
        for (std::int32_t i = 0; i < count; ++i)
            if (!(held[static_cast<std::size_t>(i)] == now[static_cast<std::size_t>(i)]))
                expected.push_back(i);
        std::vector<std::int32_t> list(static_cast<std::size_t>(count) + 3, -1);
        const std::int32_t n = changedBins(held.data(), now.data(), count, list.data());
        list.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(list, expected) << count;
    }
}

TEST(ChangedBins, ListsExactlyTheChangedBinsInOrder)
{
    expectChangedBins<float>();
    expectChangedBins<double>();
}

TEST(ChangedBins, EveryMaskOfAGroup)
{
    // All 16 patterns of changed lanes in a group of four, after a group
    // with every lane changed (so the list end must advance by four).
    for (int mask = 0; mask < 16; ++mask) {
        std::vector<float> held(8, 1.0f), now(8, 1.0f);
        std::vector<std::int32_t> expected = {0, 1, 2, 3};
        for (int k = 0; k < 4; ++k) now[static_cast<std::size_t>(k)] = 2.0f;
        for (int k = 0; k < 4; ++k)
            if (mask & (1 << k)) {
                now[static_cast<std::size_t>(4 + k)] = 2.0f;
                expected.push_back(4 + k);
            }
        std::vector<std::int32_t> list(11, -1);
        const std::int32_t n = changedBins(held.data(), now.data(), 8, list.data());
        list.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(list, expected) << mask;
    }
}

TEST(ChangedBins, MasksOfAWideGroup)
{
    // Patterns of changed lanes in a group of sixteen, after a group with
    // every lane changed, in both element types.
    for (const unsigned mask :
         {0x0000u, 0xFFFFu, 0x0001u, 0x8000u, 0x8001u, 0x5555u, 0xAAAAu, 0x1234u, 0x7FFEu}) {
        std::vector<float> held(32, 1.0f), now(32, 1.0f);
        std::vector<std::int32_t> expected;
        for (int k = 0; k < 16; ++k) {
            now[static_cast<std::size_t>(k)] = 2.0f;
            expected.push_back(k);
        }
        for (int k = 0; k < 16; ++k)
            if (mask & (1u << k)) {
                now[static_cast<std::size_t>(16 + k)] = 2.0f;
                expected.push_back(16 + k);
            }
        const std::vector<double> heldWide(held.begin(), held.end()), nowWide(now.begin(), now.end());
        std::vector<std::int32_t> list(35, -1), listWide(35, -1);
        list.resize(static_cast<std::size_t>(changedBins(held.data(), now.data(), 32, list.data())));
        listWide.resize(
            static_cast<std::size_t>(changedBins(heldWide.data(), nowWide.data(), 32, listWide.data())));
        EXPECT_EQ(list, expected) << mask;
        EXPECT_EQ(listWide, expected) << mask;
    }
}

} // namespace
} // namespace ktr
