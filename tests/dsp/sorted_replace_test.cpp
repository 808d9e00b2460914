#include "dsp/sorted_replace.h"

#include "tests/dsp/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ktr {
namespace {

// The step-by-step form: find the leaving value, then shift entry by entry.
void replaceByShifting(std::vector<float>& list, float leaving, float entering)
{
    const auto size = static_cast<std::int32_t>(list.size());
    std::int32_t j = static_cast<std::int32_t>(std::lower_bound(list.begin(), list.end(), leaving) - list.begin());
    j = std::min(j, size - 1);
    if (entering >= leaving) {
        while (j + 1 < size && list[j + 1] < entering) {
            list[j] = list[j + 1];
            ++j;
        }
    } else {
        while (j > 0 && list[j - 1] > entering) {
            list[j] = list[j - 1];
            --j;
        }
    }
    list[j] = entering;
}

TEST(SortedReplace, GivesTheListsOfTheStepByStepShift)
{
    // Short lists are counted, long ones searched; coarse values give ties,
    // and a leaving value that is not in the list replaces its neighbour.
    for (std::int32_t size : {1, 2, 5, 19, 48, 49, 70, 127, 128, 281}) {
        test::TestNoise noise(static_cast<std::uint64_t>(size));
        const auto value = [&] { return std::round(noise.next() * 20.0f) * 0.5f; };
        std::vector<float> arrivals(static_cast<std::size_t>(size));
        for (float& v : arrivals)
            v = value();
        std::vector<float> fast = arrivals;
        std::sort(fast.begin(), fast.end());
        std::vector<float> slow = fast;
        for (int step = 0; step < 3000; ++step) {
            const auto slot = static_cast<std::size_t>(step % size);
            const float leaving = step % 97 == 5 ? value() + 0.25f : arrivals[slot];
            const float entering = value();
            arrivals[slot] = entering;
            replaceSorted(fast.data(), size, leaving, entering);
            replaceByShifting(slow, leaving, entering);
            ASSERT_EQ(fast, slow) << size << " " << step;
        }
    }
}

} // namespace
} // namespace ktr
