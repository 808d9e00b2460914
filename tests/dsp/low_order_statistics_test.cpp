#include "dsp/low_order_statistics.h"

#include "dsp/sorted_replace.h"
#include "tests/dsp/test_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ktr {
namespace {

constexpr float kEmpty = 1e9f;

// How the values of a case are drawn.
enum class Values {
    Coarse,   // a few dozen distinct values: many ties
    Drifting, // a level that rises and falls over hundreds of steps, with noise
    Stepped,  // long stretches at one level, then a jump up or down
    Infinite, // fine values with +infinity now and then
};

struct Case {
    std::int32_t lanes, slots, kept;
    Values values;
    bool cyclic; // slots in turn, as a history does; else at random
    std::int32_t steps;
};

float draw(Values kind, test::TestNoise& noise, std::int32_t step, std::int32_t lane)
{
    const double n = noise.next();
    switch (kind) {
    case Values::Coarse:
        return static_cast<float>(std::round(n * 12.0) * 0.5);
    case Values::Drifting:
        return static_cast<float>(-60.0 + 25.0 * std::sin(step * 0.004 + lane) + 6.0 * n);
    case Values::Stepped:
        return static_cast<float>((step / 700 % 3) * 30.0 - 90.0 + 3.0 * n);
    case Values::Infinite:
        return n > 0.97 ? std::numeric_limits<float>::infinity() : static_cast<float>(n * 40.0);
    }
    return 0.0f;
}

// The form it replaces: every lane's full ascending list, one replacement per
// value; the rank read is the history's, lround((fill - 1) x 0.05), as the
// fill grows to the ring's size, and every kept rank now and then.
TEST(LowOrderStatistics, EveryRankReadEqualsTheFullSortedList)
{
    const Case cases[] = {
        {3, 281, 32, Values::Coarse, true, 3000},   {3, 281, 32, Values::Drifting, true, 6000},
        {2, 281, 32, Values::Stepped, true, 6000},  {2, 281, 32, Values::Infinite, false, 3000},
        {4, 70, 24, Values::Drifting, true, 3000},  {2, 70, 24, Values::Coarse, false, 2000},
        {2, 3, 3, Values::Coarse, true, 500},       {2, 5, 2, Values::Stepped, false, 3000},
        {1, 375, 40, Values::Drifting, false, 4000}, {2, 40, 40, Values::Coarse, true, 800},
        // Lists of 8 to 32 entries, in the wide forms where the processor
        // has them: ties, +infinity, rings no longer than the list, and
        // rank 0 with steps up, so that lists give up every place and refill.
        {2, 10, 8, Values::Stepped, true, 3000},    {3, 50, 16, Values::Coarse, false, 2000},
        {2, 32, 32, Values::Coarse, true, 800},     {2, 24, 24, Values::Infinite, false, 1500},
        {2, 70, 24, Values::Stepped, true, 5000},   {2, 281, 32, Values::Stepped, false, 5000},
        {2, 90, 8, Values::Infinite, true, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lanes << " lanes of " << c.slots << " slots, kept " << c.kept
                                          << ", values " << static_cast<int>(c.values));
        LowOrderStatistics order;
        order.init(c.lanes, c.slots, c.kept);
        order.reset(kEmpty);
        const auto m = static_cast<std::size_t>(c.slots);
        std::vector<float> sorted(static_cast<std::size_t>(c.lanes) * m, kEmpty);
        test::TestNoise noise(static_cast<std::uint64_t>(c.slots * 31 + c.kept));
        std::int64_t fill = 0;
        for (std::int32_t step = 0; step < c.steps; ++step) {
            const std::int32_t slot = c.cyclic ? step % c.slots
                                               : static_cast<std::int32_t>((noise.next() + 1.0) * 0.5 * c.slots);
            fill = std::min<std::int64_t>(fill + 1, c.slots);
            const auto rank = static_cast<std::int32_t>(std::min<long>(std::lround((fill - 1) * 0.05), c.kept - 1));
            for (std::int32_t lane = 0; lane < c.lanes; ++lane) {
                const float v = draw(c.values, noise, step, lane);
                float* list = sorted.data() + static_cast<std::size_t>(lane) * m;
                replaceSorted(list, c.slots, order.valueAt(lane, slot), v);
                order.replace(lane, slot, v);
                ASSERT_EQ(order.valueAt(lane, slot), v);
                ASSERT_EQ(order.least(lane, rank), list[rank]) << "step " << step << " lane " << lane;
                if (step % 37 == 0) {
                    for (std::int32_t r = 0; r < c.kept; ++r)
                        ASSERT_EQ(order.least(lane, r), list[r]) << "step " << step << " rank " << r;
                }
            }
        }
    }
}

// A frame's replacements in one call: the same reads, lists and rings as
// lane by lane, with the rank the history's as the fill grows.
TEST(LowOrderStatistics, ReplacingAllLanesAtOnceEqualsLaneByLane)
{
    const Case cases[] = {
        {37, 281, 32, Values::Stepped, true, 1500},
        {21, 70, 24, Values::Coarse, true, 800},
        {9, 50, 16, Values::Infinite, true, 600},
        {5, 40, 40, Values::Drifting, true, 500},
        {11, 90, 8, Values::Stepped, true, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lanes << " lanes of " << c.slots << " slots, kept " << c.kept);
        LowOrderStatistics byLane, byRow;
        for (LowOrderStatistics* o : {&byLane, &byRow}) {
            o->init(c.lanes, c.slots, c.kept);
            o->reset(kEmpty);
        }
        test::TestNoise noise(static_cast<std::uint64_t>(c.lanes));
        std::vector<float> v(static_cast<std::size_t>(c.lanes)), out(v.size());
        for (std::int32_t step = 0; step < c.steps; ++step) {
            const std::int32_t slot = step % c.slots;
            const auto rank = static_cast<std::int32_t>(std::lround(std::min(step, c.slots - 1) * 0.05));
            for (std::int32_t lane = 0; lane < c.lanes; ++lane)
                v[static_cast<std::size_t>(lane)] = draw(c.values, noise, step, lane);
            byRow.replaceLanes(slot, v.data(), c.lanes, rank, out.data());
            for (std::int32_t lane = 0; lane < c.lanes; ++lane) {
                byLane.replace(lane, slot, v[static_cast<std::size_t>(lane)]);
                ASSERT_EQ(out[static_cast<std::size_t>(lane)], byLane.least(lane, rank)) << "step " << step;
                ASSERT_EQ(byRow.valueAt(lane, slot), v[static_cast<std::size_t>(lane)]);
                ASSERT_EQ(byRow.listed(lane), byLane.listed(lane)) << "step " << step << " lane " << lane;
            }
        }
    }
}

TEST(LowOrderStatistics, ResetEmptiesTheRingsAndListsTheEmptyValue)
{
    LowOrderStatistics order;
    order.init(2, 10, 4);
    order.reset(kEmpty);
    for (std::int32_t s = 0; s < 10; ++s)
        order.replace(1, s, static_cast<float>(s));
    EXPECT_EQ(order.least(1, 3), 3.0f);
    order.reset(kEmpty);
    EXPECT_EQ(order.listed(1), 0);
    EXPECT_EQ(order.valueAt(1, 4), kEmpty);
    order.replace(1, 4, -2.0f);
    EXPECT_EQ(order.least(1, 0), -2.0f);
    EXPECT_EQ(order.least(1, 1), kEmpty);
    EXPECT_EQ(order.least(0, 3), kEmpty);
}

TEST(LowOrderStatistics, AListThatGaveUpPlacesTakesValuesUpToItsFormerLastEntry)
{
    // Ring 0 .. slots - 1, list 0 .. kept - 1 (kept 4: 0 .. 3): after the
    // last entry leaves for a high value the list ends one short (at 2), but
    // every value outside is still at least the former last entry (3), so
    // kept - 1.5 (2.5) enters when a value outside leaves for it; then the
    // list is full and ends there, and kept - 1.25 (2.75) passes by.
    for (const std::int32_t kept : {4, 8, 24, 32}) {
        SCOPED_TRACE(::testing::Message() << "kept " << kept);
        const std::int32_t slots = kept + 6;
        const auto top = static_cast<float>(kept - 1);
        LowOrderStatistics order;
        order.init(1, slots, kept);
        order.reset(kEmpty);
        for (std::int32_t s = 0; s < slots; ++s)
            order.replace(0, s, static_cast<float>(s));
        EXPECT_EQ(order.least(0, 0), 0.0f);
        order.replace(0, kept - 1, 100.0f);
        EXPECT_EQ(order.listed(0), kept - 1);
        order.replace(0, slots - 1, top - 0.5f);
        EXPECT_EQ(order.listed(0), kept);
        order.replace(0, slots - 2, top - 0.25f);
        EXPECT_EQ(order.listed(0), kept);
        for (std::int32_t r = 0; r < kept - 1; ++r)
            EXPECT_EQ(order.least(0, r), static_cast<float>(r));
        EXPECT_EQ(order.least(0, kept - 1), top - 0.5f);
    }
}

TEST(LowOrderStatistics, ListsRunShortOnlyAfterManyOfTheirValuesLeave)
{
    // A stationary ring: the kept values beyond the rank read make rebuilds
    // rare, and each replacement moves only the short list.
    LowOrderStatistics order;
    order.init(1, 281, 32);
    order.reset(kEmpty);
    test::TestNoise noise(3);
    std::int32_t rebuilds = 0;
    for (std::int32_t step = 0; step < 20000; ++step) {
        order.replace(0, step % 281, static_cast<float>(noise.next()));
        if (order.listed(0) <= 14)
            ++rebuilds;
        order.least(0, 14);
    }
    EXPECT_LT(rebuilds, 200);
}

} // namespace
} // namespace ktr
