#include "dsp/sorted_replace.h"

#include <algorithm>
#include <cstring>

namespace ktr {

namespace {

// On short lists both places come from one branch-free counting pass: a
// search's steps are dependent loads with mispredicted branches, while a
// streaming count is vectorised and prefetched.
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

// From this length on, two binary searches find the places: their few
// steps cost less than counting every entry of a long list (most of which
// lie outside the cache anyway), while on short lists the count wins.
constexpr std::int32_t kSearchedSize = 128;

// The number of entries of the ascending list[0 .. size - 1] below `key`
// (NotAbove: not above it), the count the counting pass gives, by a binary
// search whose steps are arithmetic instead of branches (each step's
// outcome is a coin toss).
template <bool NotAbove>
std::int32_t searchPlace(const float* list, std::int32_t size, float key)
{
    if (size <= 0)
        return 0;
    std::int32_t base = 0;
    std::int32_t n = size;
    while (n > 1) {
        const std::int32_t half = n / 2;
        const float v = list[base + half - 1];
        const bool before = NotAbove ? v <= key : v < key;
        base += half & -static_cast<std::int32_t>(before);
        n -= half;
    }
    const float v = list[base];
    return base + static_cast<std::int32_t>(NotAbove ? v <= key : v < key);
}

template <bool NotAbove>
void findPlaces(const float* list, std::int32_t size, float a, float b, std::int32_t& first, std::int32_t& second)
{
    if (size >= kSearchedSize) {
        first = searchPlace<false>(list, size, a);
        second = searchPlace<NotAbove>(list, size, b);
    } else {
        countPlaces<NotAbove>(list, size, a, b, first, second);
    }
}

} // namespace

void replaceSorted(float* list, std::int32_t size, float leaving, float entering)
{
    std::int32_t belowLeaving = 0;
    std::int32_t to = 0;
    if (entering >= leaving) {
        std::int32_t belowEntering = 0;
        findPlaces<false>(list, size, leaving, entering, belowLeaving, belowEntering);
        // j: the first entry not less than the leaving value; the entries
        // after it that are still below the entering value move down.
        const std::int32_t j = std::min(belowLeaving, size - 1);
        to = std::max(belowEntering, j + 1) - 1;
        std::memmove(list + j, list + j + 1, sizeof(float) * static_cast<std::size_t>(to - j));
    } else {
        std::int32_t notAboveEntering = 0;
        findPlaces<true>(list, size, leaving, entering, belowLeaving, notAboveEntering);
        // The entries before j that are above the entering value move up.
        const std::int32_t j = std::min(belowLeaving, size - 1);
        to = std::min(notAboveEntering, j);
        std::memmove(list + to + 1, list + to, sizeof(float) * static_cast<std::size_t>(j - to));
    }
    list[to] = entering;
}

} // namespace ktr
