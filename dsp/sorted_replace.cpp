#include "dsp/sorted_replace.h"

#include "dsp/sorted_places.h"

#include <algorithm>
#include <cstring>

namespace ktr {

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
