#include "dsp/sliding_percentile.h"

#include <algorithm>

namespace ktr {

namespace {

// a before b: the numeric order with NaN below everything. Plain < on NaN is
// not a strict weak order, and sorting by it is undefined.
inline bool precedes(float a, float b)
{
    return a < b || (a != a && b == b);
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

    for (std::int32_t i = first;; ++i) {
        dst[i] = sorted[rank];
        if (i + 1 == last)
            break;
        const float out = at(std::int64_t{i} - offset);
        const float in = at(std::int64_t{i} - offset + window);
        if (equivalent(out, in))
            continue;
        std::int32_t pos =
            static_cast<std::int32_t>(std::lower_bound(sorted, sorted + window, out, precedes) - sorted);
        pos = std::min(pos, window - 1);
        if (precedes(in, out)) {
            while (pos > 0 && precedes(in, sorted[pos - 1])) {
                sorted[pos] = sorted[pos - 1];
                --pos;
            }
        } else {
            while (pos + 1 < window && precedes(sorted[pos + 1], in)) {
                sorted[pos] = sorted[pos + 1];
                ++pos;
            }
        }
        sorted[pos] = in;
    }
}

} // namespace ktr
