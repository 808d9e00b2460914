#include "dsp/sorted_replace.h"

#include <algorithm>
#include <cstring>

namespace ktr {

void replaceSorted(float* list, std::int32_t size, float leaving, float entering)
{
    // Both places come from one branch-free counting pass instead of binary
    // searches: a search's steps are dependent loads with mispredicted
    // branches, while a streaming count is vectorised and prefetched.
    std::int32_t belowLeaving = 0;
    std::int32_t belowEntering = 0;
    std::int32_t notAboveEntering = 0;
    for (std::int32_t k = 0; k < size; ++k) {
        const float v = list[k];
        belowLeaving += v < leaving ? 1 : 0;
        belowEntering += v < entering ? 1 : 0;
        notAboveEntering += v <= entering ? 1 : 0;
    }
    // The first entry not less than the leaving value.
    const std::int32_t j = std::min(belowLeaving, size - 1);
    std::int32_t to;
    if (entering >= leaving) {
        // The last entry after j that is still below the entering value.
        to = std::max(belowEntering, j + 1) - 1;
        std::memmove(list + j, list + j + 1, sizeof(float) * static_cast<std::size_t>(to - j));
    } else {
        // The first entry before j that is above the entering value.
        to = std::min(notAboveEntering, j);
        std::memmove(list + to + 1, list + to, sizeof(float) * static_cast<std::size_t>(j - to));
    }
    list[to] = entering;
}

} // namespace ktr
