#include "dsp/sorted_replace.h"

#include <algorithm>
#include <cstring>

namespace ktr {

namespace {

// Both places come from one branch-free counting pass instead of binary
// searches: a search's steps are dependent loads with mispredicted
// branches, while a streaming count is vectorised and prefetched.
// `first` counts the entries below `a`, `second` those below `b` (or not
// above it).
template <bool NotAbove>
void countPlaces(const float* list, std::int32_t size, float a, float b, std::int32_t& first,
                 std::int32_t& second)
{
    std::int32_t c1 = 0;
    std::int32_t c2 = 0;
    for (std::int32_t k = 0; k < size; ++k) {
        const float v = list[k];
        c1 += v < a ? 1 : 0;
        if constexpr (NotAbove)
            c2 += v <= b ? 1 : 0;
        else
            c2 += v < b ? 1 : 0;
    }
    first = c1;
    second = c2;
}

} // namespace

void replaceSorted(float* list, std::int32_t size, float leaving, float entering)
{
    std::int32_t belowLeaving = 0;
    std::int32_t to = 0;
    if (entering >= leaving) {
        std::int32_t belowEntering = 0;
        countPlaces<false>(list, size, leaving, entering, belowLeaving, belowEntering);
        // j: the first entry not less than the leaving value; the entries
        // after it that are still below the entering value move down.
        const std::int32_t j = std::min(belowLeaving, size - 1);
        to = std::max(belowEntering, j + 1) - 1;
        std::memmove(list + j, list + j + 1, sizeof(float) * static_cast<std::size_t>(to - j));
    } else {
        std::int32_t notAboveEntering = 0;
        countPlaces<true>(list, size, leaving, entering, belowLeaving, notAboveEntering);
        // The entries before j that are above the entering value move up.
        const std::int32_t j = std::min(belowLeaving, size - 1);
        to = std::min(notAboveEntering, j);
        std::memmove(list + to + 1, list + to, sizeof(float) * static_cast<std::size_t>(j - to));
    }
    list[to] = entering;
}

} // namespace ktr
