#include "dsp/sliding_percentile.h"

#include "dsp/sorting_network.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Runs the network of W places on v[0 .. W - 1] (floats or vectors of them),
// every comparator unrolled with its places known, so v stays in registers.
template <std::int32_t W, typename T, typename Min, typename Max>
inline void sortByNetwork(T* v, Min min, Max max)
{
    static constexpr SortingNetwork kNet = batcherNetwork(W);
    [&]<std::size_t... C>(std::index_sequence<C...>) {
        const auto exchange = [&](const NetworkComparator pair) {
            const T low = min(v[pair.low], v[pair.high]);
            const T high = max(v[pair.low], v[pair.high]);
            v[pair.low] = low;
            v[pair.high] = high;
        };
        (exchange(kNet.comparators[C]), ...);
        (void)exchange; // a window of one has no comparator
    }(std::make_index_sequence<static_cast<std::size_t>(kNet.count)>());
}

// v[rank] with the place known at compile time for each case, so the
// array is never indexed at run time.
template <std::int32_t W, typename T>
inline T atRank(const T* v, std::int32_t rank)
{
    T result = v[0];
    [&]<std::int32_t... K>(std::integer_sequence<std::int32_t, K...>) {
        (void)((rank == K ? (result = v[K], true) : false) || ...);
    }(std::make_integer_sequence<std::int32_t, W>());
    return result;
}

// Short windows without NaN or negative zero: every output on its own by a
// sorting network (min and max pick values exactly, so the rank holds the
// same bits as in the sorted sliding window), four outputs per instruction
// where the window lies inside the array.
template <std::int32_t W>
void networkPercentiles(const float* src, std::int32_t n, std::int32_t offset, std::int32_t rank, float* dst,
                        std::int32_t first, std::int32_t last)
{
    const std::int64_t lastIndex = n - 1;
    // Outputs whose whole window lies inside the array.
    const std::int64_t innerBegin = std::clamp<std::int64_t>(offset, first, last);
    const std::int64_t innerEnd = std::clamp<std::int64_t>(std::int64_t{n} - W + offset + 1, innerBegin, last);
    const auto one = [&](std::int64_t i) {
        float v[W];
        for (std::int32_t k = 0; k < W; ++k)
            v[k] = src[std::clamp(i - offset + k, std::int64_t{0}, lastIndex)];
        sortByNetwork<W>(v, [](float x, float y) { return std::min(x, y); },
                         [](float x, float y) { return std::max(x, y); });
        dst[i] = atRank<W>(v, rank);
    };
    std::int64_t i = first;
    for (; i < innerBegin; ++i)
        one(i);
#if defined(__SSE2__)
    for (; i + 4 <= innerEnd; i += 4) {
        const float* base = src + (i - offset);
        __m128 v[W];
        for (std::int32_t k = 0; k < W; ++k)
            v[k] = _mm_loadu_ps(base + k);
        sortByNetwork<W>(v, [](__m128 x, __m128 y) { return _mm_min_ps(x, y); },
                         [](__m128 x, __m128 y) { return _mm_max_ps(x, y); });
        _mm_storeu_ps(dst + i, atRank<W>(v, rank));
    }
#endif
    for (; i < last; ++i)
        one(i);
}

// Runs the network of the window's size; false for windows above the
// largest network.
template <std::int32_t... W>
bool networkPercentilesFor(std::int32_t window, std::integer_sequence<std::int32_t, W...>, const float* src,
                           std::int32_t n, std::int32_t offset, std::int32_t rank, float* dst, std::int32_t first,
                           std::int32_t last)
{
    return ((window == W + 1 ? (networkPercentiles<W + 1>(src, n, offset, rank, dst, first, last), true) : false) ||
            ...);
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

    // Short windows without NaN or negative zero take the sorting networks;
    // the rest slide one sorted window.
    if (window <= kMaxNetworkSize) {
        const std::int64_t lowest = std::clamp(std::int64_t{first} - offset, std::int64_t{0}, lastIndex);
        const std::int64_t highest =
            std::clamp(std::int64_t{last} - 1 - offset + window, std::int64_t{0}, lastIndex);
        bool special = false;
        for (std::int64_t k = lowest; k <= highest; ++k)
            special |= src[k] != src[k] || (src[k] == 0.0f && std::signbit(src[k]));
        if (!special && networkPercentilesFor(window, std::make_integer_sequence<std::int32_t, kMaxNetworkSize>(),
                                              src, n, offset, rank, dst, first, last))
            return;
    }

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
        // Places by one branch-free count over the window (windows are
        // short): the first entry not before `out`, and where `in` goes.
        const bool inFirst = precedes(in, out);
        std::int32_t outPlace = 0;
        std::int32_t inPlace = 0;
        if (inFirst) {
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
