#include "dsp/sliding_percentile.h"

#include "dsp/sorted_places.h"

#include <algorithm>
#include <cstring>

namespace ktr {

namespace {

// a before b: the numeric order with NaN below everything. Plain < on NaN is
// not a strict weak order, and sorting by it is undefined.
inline bool precedes(float a, float b)
{
    return (a < b) | ((a != a) & (b == b));
}

inline bool equivalent(float a, float b)
{
    return !precedes(a, b) && !precedes(b, a);
}

} // namespace

void slidingPercentile(const float* src, std::int32_t n, std::int32_t offset, std::int32_t window,
                       std::int32_t rank, float* dst, std::vector<float>& scratch,
                       std::int32_t begin, std::int32_t end)
{
    if (n <= 0 || window <= 0 || rank < 0 || rank >= window)
        return;
    const std::int32_t first = std::max(begin, std::int32_t{0});
    const std::int32_t last = (end < 0 || end > n) ? n : end;
    if (last <= first)
        return;

    const std::int64_t lastIndex = n - 1;
    const auto at = [&](std::int64_t position) {
        return src[std::clamp(position, std::int64_t{0}, lastIndex)];
    };

    scratch.resize(static_cast<std::size_t>(window));
    float* sorted = scratch.data();
    for (std::int32_t k = 0; k < window; ++k)
        sorted[k] = at(std::int64_t{first} - offset + k);
    std::sort(sorted, sorted + window, precedes);

    // Without NaN among the values, precedes is plain < and the places come
    // from the vectorised count; with NaN the NaN-aware order is counted.
    const std::int64_t lowest = std::clamp(std::int64_t{first} - offset, std::int64_t{0}, lastIndex);
    const std::int64_t highest = std::clamp(std::int64_t{last} - 1 - offset + window, std::int64_t{0}, lastIndex);
    bool hasNan = false;
    for (std::int64_t k = lowest; k <= highest; ++k)
        hasNan |= src[k] != src[k];

    for (std::int32_t i = first;; ++i) {
        dst[i] = sorted[rank];
        if (i + 1 == last)
            break;
        const float out = at(std::int64_t{i} - offset);
        const float in = at(std::int64_t{i} - offset + window);
        if (equivalent(out, in))
            continue;
        // Places by one branch-free count over the window (windows are
        // short): the first entry not before `out`, and where `in` goes.
        const bool inFirst = precedes(in, out);
        std::int32_t outPlace = 0;
        std::int32_t inPlace = 0;
        if (!hasNan) {
            if (inFirst)
                countPlaces<true>(sorted, window, out, in, outPlace, inPlace);
            else
                countPlaces<false>(sorted, window, out, in, outPlace, inPlace);
        } else if (inFirst) {
            for (std::int32_t k = 0; k < window; ++k) {
                const float v = sorted[k];
                outPlace += precedes(v, out) ? 1 : 0;
                inPlace += precedes(in, v) ? 0 : 1;
            }
        } else {
            for (std::int32_t k = 0; k < window; ++k) {
                const float v = sorted[k];
                outPlace += precedes(v, out) ? 1 : 0;
                inPlace += precedes(v, in) ? 1 : 0;
            }
        }
        const std::int32_t pos = std::min(outPlace, window - 1);
        std::int32_t to;
        if (inFirst) {
            to = std::min(inPlace, pos);
            std::memmove(sorted + to + 1, sorted + to, sizeof(float) * static_cast<std::size_t>(pos - to));
        } else {
            to = std::max(inPlace, pos + 1) - 1;
            std::memmove(sorted + pos, sorted + pos + 1, sizeof(float) * static_cast<std::size_t>(to - pos));
        }
        sorted[to] = in;
    }
}

} // namespace ktr
