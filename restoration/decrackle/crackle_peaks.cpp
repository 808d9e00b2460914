/*
 * Tests whether a detector sample tops its neighbourhood, and walks outward from such a peak to
 * find both ends of the crackle.
 */
#include "restoration/decrackle/crackle_peaks.h"

#include <algorithm>

namespace ktr {

bool isCracklePeak(const double* det, std::int64_t n, std::int64_t l, std::int64_t h)
{
    const double peak = det[l];
    for (std::int64_t m = std::max<std::int64_t>(l - h, 0); m <= std::min(l + h, n - 1); ++m)
        if (m != l && (det[m] > peak || (m < l && det[m] == peak))) return false;
    return true;
}

CrackleExtent measureCrackleExtent(const double* det, std::int64_t n, std::int64_t l, std::int64_t widest,
                                   double level, std::int64_t bridge)
{
    CrackleExtent extent{l, l};
    // A hit moves the edge and restarts step; a miss looks one further. With bridge 3, two low
    // samples are crossed and three end the walk. Looking to widest + 1 lets an oversized crackle
    // exceed widest, which decrackleBlock rejects.
    for (std::int64_t step = 1;
         extent.first - step >= 0 && l - extent.first + step <= widest + 1 && step <= bridge;) {
        if (det[extent.first - step] > level) {
            extent.first -= step;
            step = 1;
        } else {
            ++step;
        }
    }
    for (std::int64_t step = 1;
         extent.last + step < n && extent.last + step - l <= widest + 1 && step <= bridge;) {
        if (det[extent.last + step] > level) {
            extent.last += step;
            step = 1;
        } else {
            ++step;
        }
    }
    return extent;
}

} // namespace ktr
