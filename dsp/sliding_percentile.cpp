#include "dsp/sliding_percentile.h"

#include "dsp/sorting_network.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) || defined(_M_X64)
#include "dsp/cpu_features.h"

#include <immintrin.h>
#define KTR_PERCENTILE_X86 1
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

// The comparators of `net` that can reach place a or place b: the values
// that end there are the same as after the whole network.
constexpr SortingNetwork prunedNetwork(const SortingNetwork& net, std::int32_t a, std::int32_t b)
{
    bool reaches[kMaxNetworkSize] = {};
    reaches[a] = true;
    reaches[b] = true;
    bool kept[63] = {};
    std::int32_t count = 0;
    for (std::int32_t c = net.count - 1; c >= 0; --c) {
        const NetworkComparator pair = net.comparators[static_cast<std::size_t>(c)];
        if (reaches[pair.low] || reaches[pair.high]) {
            kept[c] = true;
            reaches[pair.low] = true;
            reaches[pair.high] = true;
            ++count;
        }
    }
    SortingNetwork pruned;
    for (std::int32_t c = 0; c < net.count; ++c)
        if (kept[c])
            pruned.comparators[static_cast<std::size_t>(pruned.count++)] = net.comparators[static_cast<std::size_t>(c)];
    return pruned;
}

// Runs the network of W places on v[0 .. W - 1] (floats or vectors of them),
// every comparator unrolled with its places known, so v stays in registers.
// Keep >= 1: only the comparators that set places Keep - 1 and Keep.
template <std::int32_t W, std::int32_t Keep = -1, typename T, typename Min, typename Max>
__attribute__((always_inline)) inline void sortByNetwork(T* v, Min min, Max max)
{
    static constexpr SortingNetwork kNet =
        Keep < 1 ? batcherNetwork(W) : prunedNetwork(batcherNetwork(W), Keep - 1, Keep);
    [&]<std::size_t... C>(std::index_sequence<C...>) __attribute__((always_inline)) {
        const auto exchange = [&](const NetworkComparator pair) __attribute__((always_inline)) {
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

#if defined(__SSE2__)
// Outputs i and i + 1 share W - 1 values of their windows. With those sorted
// as c[0 .. W - 2], the value of rank r (1 <= r <= W - 2) among them and one
// more value x is max(c[r - 1], min(x, c[r])), so one partly sorted core
// serves two outputs. Eight outputs per step: the four even ones and the
// four odd ones side by side. Runs from i while a step's reads stay inside
// the windows of outputs before `end`; returns the first output not done.
template <std::int32_t W>
std::int64_t pairedMedians(const float* src, std::int32_t offset, float* dst, std::int64_t i, std::int64_t end)
{
    constexpr std::int32_t r = W / 2;
    // The last step reads src up to index i - offset + W + 7, which lies in
    // the window of output i + 8.
    for (; i + 9 <= end; i += 8) {
        const float* base = src + (i - offset);
        // v[k]: lane l holds base[k + 2 l].
        __m128 v[W + 1];
        for (std::int32_t k = 0; k <= W; k += 2) {
            const __m128 low = _mm_loadu_ps(base + k);
            const __m128 high = _mm_loadu_ps(base + k + 4);
            v[k] = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
            if (k + 1 <= W)
                v[k + 1] = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
        }
        sortByNetwork<W - 1, r>(v + 1, [](__m128 x, __m128 y) { return _mm_min_ps(x, y); },
                                [](__m128 x, __m128 y) { return _mm_max_ps(x, y); });
        const __m128 below = v[1 + r - 1];
        const __m128 above = v[1 + r];
        const __m128 even = _mm_max_ps(below, _mm_min_ps(v[0], above));
        const __m128 odd = _mm_max_ps(below, _mm_min_ps(v[W], above));
        _mm_storeu_ps(dst + i, _mm_unpacklo_ps(even, odd));
        _mm_storeu_ps(dst + i + 4, _mm_unpackhi_ps(even, odd));
    }
    return i;
}
#endif

#if KTR_PERCENTILE_X86
// The network of W places (only the comparators that set places Keep - 1
// and Keep when Keep >= 1), as sortByNetwork runs it.
template <std::int32_t W, std::int32_t Keep>
inline constexpr SortingNetwork kNetwork = Keep < 1 ? batcherNetwork(W)
                                                    : prunedNetwork(batcherNetwork(W), Keep - 1, Keep);

// sortByNetwork on sixteen lanes. Every helper is written out (a lambda
// would not take the target) and always inlined, so that v stays in
// registers; the masked min and max with every lane set are the plain
// instructions (the unmasked intrinsics' undefined operand trips gcc 12's
// maybe-uninitialized warning).
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void exchange512(__m512* v, std::int32_t low,
                                                                          std::int32_t high)
{
    const __m512 a = v[low];
    const __m512 b = v[high];
    v[low] = _mm512_mask_min_ps(a, __mmask16{0xffff}, a, b);
    v[high] = _mm512_mask_max_ps(a, __mmask16{0xffff}, a, b);
}

template <const SortingNetwork& Net, std::size_t... C>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void exchanges512(__m512* v,
                                                                           std::index_sequence<C...>)
{
    (exchange512(v, Net.comparators[C].low, Net.comparators[C].high), ...);
    (void)v; // a window of one has no comparator
}

template <std::int32_t W, std::int32_t Keep = -1>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void sortByNetwork512(__m512* v)
{
    constexpr auto count = static_cast<std::size_t>(kNetwork<W, Keep>.count);
    exchanges512<kNetwork<W, Keep>>(v, std::make_index_sequence<count>());
}

template <std::int32_t... K>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512
atRank512(const __m512* v, std::int32_t rank, std::integer_sequence<std::int32_t, K...>)
{
    __m512 result = v[0];
    ((result = rank == K ? v[K] : result), ...);
    return result;
}

// The inner outputs of networkPercentiles sixteen lanes wide, from i while
// a step's reads stay inside the windows of outputs before `end`: medians
// as pairedMedians forms them, thirty-two per step (the sixteen even and
// the sixteen odd ones), then sixteen outputs per step each sorted on its
// own. Returns the first output not done.
template <std::int32_t W>
__attribute__((KTR_TARGET_AVX512)) std::int64_t innerPercentiles512(const float* src, std::int32_t offset,
                                                                    std::int32_t rank, float* dst,
                                                                    std::int64_t i, std::int64_t end)
{
    if constexpr (W >= 3) {
        constexpr std::int32_t r = W / 2;
        if (rank == r) {
            const __m512i evens =
                _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
            const __m512i firstHalf =
                _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
            const __m512i secondHalf =
                _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
            // The last step reads src up to index i - offset + W + 31, which
            // lies in the window of output i + 32.
            for (; i + 33 <= end; i += 32) {
                const float* base = src + (i - offset);
                // v[k]: lane l holds base[k + 2 l].
                __m512 v[W + 1];
                for (std::int32_t k = 0; k <= W; k += 2) {
                    const __m512 low = _mm512_loadu_ps(base + k);
                    const __m512 high = _mm512_loadu_ps(base + k + 16);
                    v[k] = _mm512_permutex2var_ps(low, evens, high);
                    if (k + 1 <= W)
                        v[k + 1] = _mm512_permutex2var_ps(low, odds, high);
                }
                sortByNetwork512<W - 1, r>(v + 1);
                const __m512 below = v[1 + r - 1];
                const __m512 above = v[1 + r];
                const __m512 even =
                    _mm512_mask_max_ps(below, __mmask16{0xffff}, below,
                                       _mm512_mask_min_ps(v[0], __mmask16{0xffff}, v[0], above));
                const __m512 odd =
                    _mm512_mask_max_ps(below, __mmask16{0xffff}, below,
                                       _mm512_mask_min_ps(v[W], __mmask16{0xffff}, v[W], above));
                _mm512_storeu_ps(dst + i, _mm512_permutex2var_ps(even, firstHalf, odd));
                _mm512_storeu_ps(dst + i + 16, _mm512_permutex2var_ps(even, secondHalf, odd));
            }
        }
    }
    for (; i + 16 <= end; i += 16) {
        const float* base = src + (i - offset);
        __m512 v[W];
        for (std::int32_t k = 0; k < W; ++k)
            v[k] = _mm512_loadu_ps(base + k);
        sortByNetwork512<W>(v);
        _mm512_storeu_ps(dst + i, atRank512(v, rank, std::make_integer_sequence<std::int32_t, W>()));
    }
    return i;
}

// The outputs i .. end - 1 of networkPercentiles, none of whose windows
// starts before the array, sixteen per step each sorted on its own: lanes
// whose window reaches past the end take the last value there, as the
// clamped edge repeats it; lanes past `end` are neither stored nor read
// beyond the array.
template <std::int32_t W>
__attribute__((KTR_TARGET_AVX512)) void tailPercentiles512(const float* src, std::int32_t n, std::int32_t offset,
                                                           std::int32_t rank, float* dst, std::int64_t i,
                                                           std::int64_t end)
{
    const __m512 lastValue = _mm512_set1_ps(src[n - 1]);
    for (; i < end; i += 16) {
        const std::int64_t start = i - offset;
        __m512 v[W];
        for (std::int32_t k = 0; k < W; ++k) {
            const auto inside = static_cast<std::uint32_t>(std::clamp<std::int64_t>(n - (start + k), 0, 16));
            const auto lanes = static_cast<__mmask16>((1u << inside) - 1u);
            v[k] = _mm512_mask_loadu_ps(lastValue, lanes, src + start + k);
        }
        sortByNetwork512<W>(v);
        const auto outputs = static_cast<std::uint32_t>(std::min<std::int64_t>(end - i, 16));
        _mm512_mask_storeu_ps(dst + i, static_cast<__mmask16>((1u << outputs) - 1u),
                              atRank512(v, rank, std::make_integer_sequence<std::int32_t, W>()));
    }
}

// The lanes of v (of those in `lanes`) that come before x in the order of
// precedes: below it, or NaN where x is not.
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __mmask16 lanesBefore(__m512 v, __m512 x,
                                                                               __mmask16 lanes)
{
    const __mmask16 nan = _mm512_mask_cmp_ps_mask(lanes, v, v, _CMP_UNORD_Q);
    return _mm512_mask_cmp_ps_mask(lanes, v, x, _CMP_LT_OQ) |
           (nan & _mm512_mask_cmp_ps_mask(lanes, x, x, _CMP_ORD_Q));
}

// slideSorted512 (below) for windows of up to 16 R entries held in R
// registers: entry 16 j + l in lane l of c[j]. Each output moves its entries
// by lanes, the lanes found from the values alone, with no count: in the
// window's order, the entries that give way to the entering value `in` lie
// between it and the leaving value `out`. When in comes first, an entry
// takes the one before it where that one comes after in and before out, and
// in goes to the first entry after in; otherwise an entry not before out
// takes the one after it where that one comes before in, and in goes to the
// last entry before in. Those are the places the counts give (the first
// entry not before out leaves), so the same entries end in the same places
// as by the moves in memory, with no count and no place waiting on one.
template <std::int32_t R>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void
slideInRegisters512(const float* src, std::int32_t n, std::int32_t offset, std::int32_t window,
                    std::int32_t rank, float* dst, float* sorted, std::int32_t first, std::int32_t last)
{
    const std::int64_t lastIndex = n - 1;
    const auto at = [&](std::int64_t position) {
        return src[std::clamp(position, std::int64_t{0}, lastIndex)];
    };
    const std::int32_t tail = window - 16 * (R - 1);
    const auto tailLanes = static_cast<__mmask16>(tail >= 16 ? 0xffffu : (1u << tail) - 1u);
    const auto lanesOf = [&](std::int32_t j) { return j + 1 < R ? __mmask16{0xffff} : tailLanes; };
    // The window's first entry has none before it, its last none after it.
    const auto firstEntry = [&](std::int32_t j) { return static_cast<__mmask16>(j == 0 ? 1u : 0u); };
    const auto lastEntry = [&](std::int32_t j) {
        return static_cast<__mmask16>(j + 1 == R ? 1u << (tail - 1) : 0u);
    };
    constexpr __mmask16 all = 0xffff;
    __m512 c[R];
    for (std::int32_t j = 0; j < R; ++j)
        c[j] = _mm512_maskz_loadu_ps(lanesOf(j), sorted + 16 * j);
    const std::int32_t rankRegister = rank / 16;
    const __m512i rankLane = _mm512_set1_epi32(rank % 16);
    for (std::int32_t i = first;; ++i) {
        __m512 ranked = c[0];
        for (std::int32_t j = 1; j < R; ++j)
            ranked = rankRegister == j ? c[j] : ranked;
        dst[i] = _mm512_cvtss_f32(_mm512_permutex2var_ps(ranked, rankLane, ranked));
        if (i + 1 == last)
            break;
        const float out = at(std::int64_t{i} - offset);
        const float in = at(std::int64_t{i} - offset + window);
        if (equivalent(out, in))
            continue;
        const bool inFirst = precedes(in, out);
        const __m512 outValue = _mm512_set1_ps(out);
        const __m512 inValue = _mm512_set1_ps(in);
        __m512 moved[R];
        if (inFirst) {
            for (std::int32_t j = 0; j < R; ++j) {
                const __m512i here = _mm512_castps_si512(c[j]);
                const __m512i low = _mm512_castps_si512(j > 0 ? c[j - 1] : c[j]);
                // (The masked form with every lane set: the plain one trips
                // gcc 12's maybe-uninitialized warning.)
                const __m512 before = _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(all, here, low, 15));
                // The entry before comes after in (and before out).
                const __mmask16 beforeAfterIn = lanesBefore(inValue, before, all) & ~firstEntry(j);
                const __mmask16 takes = beforeAfterIn & lanesBefore(before, outValue, all);
                const __mmask16 takesIn =
                    static_cast<__mmask16>(~beforeAfterIn) & lanesBefore(inValue, c[j], all);
                moved[j] = _mm512_mask_blend_ps(takesIn, _mm512_mask_blend_ps(takes, c[j], before), inValue);
            }
        } else {
            for (std::int32_t j = 0; j < R; ++j) {
                const __m512i here = _mm512_castps_si512(c[j]);
                const __m512i high = _mm512_castps_si512(j + 1 < R ? c[j + 1] : c[j]);
                const __m512 after = _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(all, high, here, 1));
                // The entry is not before out and the one after it comes
                // before in.
                const __mmask16 afterBeforeIn = lanesBefore(after, inValue, all) & ~lastEntry(j);
                const __mmask16 takes =
                    static_cast<__mmask16>(~lanesBefore(c[j], outValue, all)) & afterBeforeIn;
                const __mmask16 takesIn =
                    static_cast<__mmask16>(~afterBeforeIn) & lanesBefore(c[j], inValue, all);
                moved[j] = _mm512_mask_blend_ps(takesIn, _mm512_mask_blend_ps(takes, c[j], after), inValue);
            }
        }
        for (std::int32_t j = 0; j < R; ++j)
            c[j] = moved[j];
    }
    // The window as the moves in memory leave it.
    for (std::int32_t j = 0; j < R; ++j)
        _mm512_mask_storeu_ps(sorted + 16 * j, lanesOf(j), c[j]);
}

// The sliding path of slidingPercentile from its sorted first window on,
// with each output's two counts over the window taken sixteen entries at a
// time: whole numbers, so the places, the moves and every output are the
// same.
__attribute__((KTR_TARGET_AVX512)) void slideSorted512(const float* src, std::int32_t n, std::int32_t offset,
                                                        std::int32_t window, std::int32_t rank, float* dst,
                                                        float* sorted, std::int32_t first, std::int32_t last)
{
    // Windows of up to 64 entries stay in registers.
    switch ((window + 15) / 16) {
    case 1:
        slideInRegisters512<1>(src, n, offset, window, rank, dst, sorted, first, last);
        return;
    case 2:
        slideInRegisters512<2>(src, n, offset, window, rank, dst, sorted, first, last);
        return;
    case 3:
        slideInRegisters512<3>(src, n, offset, window, rank, dst, sorted, first, last);
        return;
    case 4:
        slideInRegisters512<4>(src, n, offset, window, rank, dst, sorted, first, last);
        return;
    default:
        break;
    }
    const std::int64_t lastIndex = n - 1;
    const auto at = [&](std::int64_t position) {
        return src[std::clamp(position, std::int64_t{0}, lastIndex)];
    };
    for (std::int32_t i = first;; ++i) {
        dst[i] = sorted[rank];
        if (i + 1 == last)
            break;
        const float out = at(std::int64_t{i} - offset);
        const float in = at(std::int64_t{i} - offset + window);
        if (equivalent(out, in))
            continue;
        const bool inFirst = precedes(in, out);
        const __m512 outValue = _mm512_set1_ps(out);
        const __m512 inValue = _mm512_set1_ps(in);
        std::int32_t outPlace = 0;
        std::int32_t inPlace = 0;
        for (std::int32_t k = 0; k < window; k += 16) {
            const auto lanes = static_cast<__mmask16>(window - k >= 16 ? 0xffffu : (1u << (window - k)) - 1u);
            const __m512 v = _mm512_maskz_loadu_ps(lanes, sorted + k);
            outPlace += __builtin_popcount(lanesBefore(v, outValue, lanes));
            // Where in does not come before the entry, or where the entry
            // comes before in.
            inPlace += inFirst ? __builtin_popcount(lanes & ~lanesBefore(inValue, v, lanes))
                               : __builtin_popcount(lanesBefore(v, inValue, lanes));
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

// Whether src[from .. to - 1] holds NaN or -0, on the bits as the SSE2 scan
// below tests them (NaN has a magnitude above infinity's, -0 is the sign
// bit alone): sixteen values per step, the last ones by a masked load
// whose other lanes read as +0.
__attribute__((KTR_TARGET_AVX512)) bool holdsNanOrNegativeZero512(const float* src, std::int64_t from,
                                                                   std::int64_t to)
{
    const __m512i magnitude = _mm512_set1_epi32(0x7fffffff);
    const __m512i infinity = _mm512_set1_epi32(0x7f800000);
    const __m512i negativeZero = _mm512_set1_epi32(static_cast<std::int32_t>(0x80000000u));
    __mmask16 found = 0;
    std::int64_t k = from;
    for (; k + 16 <= to; k += 16) {
        const __m512i bits = _mm512_loadu_si512(src + k);
        found |= _mm512_cmpgt_epi32_mask(_mm512_and_si512(bits, magnitude), infinity);
        found |= _mm512_cmpeq_epi32_mask(bits, negativeZero);
    }
    if (k < to) {
        const auto lanes = static_cast<__mmask16>((1u << (to - k)) - 1u);
        const __m512i bits = _mm512_maskz_loadu_epi32(lanes, src + k);
        found |= _mm512_cmpgt_epi32_mask(_mm512_and_si512(bits, magnitude), infinity);
        found |= _mm512_cmpeq_epi32_mask(bits, negativeZero);
    }
    return found != 0;
}

// holdsNanOrNegativeZero512 eight values per step, to - from a multiple of 8.
__attribute__((target("avx2"))) bool holdsNanOrNegativeZeroAvx2(const float* src, std::int64_t from,
                                                                 std::int64_t to)
{
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
    const __m256i infinity = _mm256_set1_epi32(0x7f800000);
    const __m256i negativeZero = _mm256_set1_epi32(static_cast<std::int32_t>(0x80000000u));
    __m256i found = _mm256_setzero_si256();
    for (std::int64_t k = from; k + 8 <= to; k += 8) {
        const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + k));
        found = _mm256_or_si256(found, _mm256_cmpgt_epi32(_mm256_and_si256(bits, magnitude), infinity));
        found = _mm256_or_si256(found, _mm256_cmpeq_epi32(bits, negativeZero));
    }
    return _mm256_movemask_epi8(found) != 0;
}
#endif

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
#if defined(__SSE2__)
    // Outputs whose windows reach past an edge, and those the steps below
    // leave over: their windows copied with the edges repeated, then four
    // outputs per instruction as inside.
    const auto padded = [&](std::int64_t from, std::int64_t to) {
        constexpr std::int32_t kBatch = 16;
        while (from < to) {
            const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(to - from, kBatch));
            const std::int32_t rounded = (count + 3) / 4 * 4;
            float values[kBatch + W - 1];
            for (std::int32_t k = 0; k < rounded + W - 1; ++k)
                values[k] = src[std::clamp(from - offset + k, std::int64_t{0}, lastIndex)];
            float picked[kBatch];
            for (std::int32_t g = 0; g < rounded; g += 4) {
                __m128 v[W];
                for (std::int32_t k = 0; k < W; ++k)
                    v[k] = _mm_loadu_ps(values + g + k);
                sortByNetwork<W>(v, [](__m128 x, __m128 y) { return _mm_min_ps(x, y); },
                                 [](__m128 x, __m128 y) { return _mm_max_ps(x, y); });
                _mm_storeu_ps(picked + g, atRank<W>(v, rank));
            }
            std::copy(picked, picked + count, dst + from);
            from += count;
        }
    };
    padded(first, innerBegin);
    std::int64_t i = innerBegin;
#if KTR_PERCENTILE_X86
    static const bool useAvx512 = cpuHasAvx512();
    if (useAvx512) {
        i = innerPercentiles512<W>(src, offset, rank, dst, i, innerEnd);
        tailPercentiles512<W>(src, n, offset, rank, dst, i, last);
        return;
    }
#endif
    if constexpr (W >= 3) {
        if (rank == W / 2)
            i = pairedMedians<W>(src, offset, dst, i, innerEnd);
    }
    for (; i + 4 <= innerEnd; i += 4) {
        const float* base = src + (i - offset);
        __m128 v[W];
        for (std::int32_t k = 0; k < W; ++k)
            v[k] = _mm_loadu_ps(base + k);
        sortByNetwork<W>(v, [](__m128 x, __m128 y) { return _mm_min_ps(x, y); },
                         [](__m128 x, __m128 y) { return _mm_max_ps(x, y); });
        _mm_storeu_ps(dst + i, atRank<W>(v, rank));
    }
    padded(i, last);
#else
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
    for (; i < last; ++i)
        one(i);
#endif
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
        std::int64_t k = lowest;
#if KTR_PERCENTILE_X86
        // The same bits tests as the SSE2 scan, on the same values (its
        // whole steps of four), wider; short spans (the transient
        // extractor's, some sixty values) measured no faster so.
        static const bool useAvx512 = cpuHasAvx512();
        static const bool useAvx2 = cpuHasAvx2();
        const std::int64_t wholeFours = lowest + (highest + 1 - lowest) / 4 * 4;
        if (useAvx512 && wholeFours - lowest >= 256) {
            special = holdsNanOrNegativeZero512(src, lowest, wholeFours);
            k = wholeFours;
        } else if (useAvx2 && wholeFours - lowest >= 256) {
            const std::int64_t wholeEights = lowest + (highest + 1 - lowest) / 8 * 8;
            special = holdsNanOrNegativeZeroAvx2(src, lowest, wholeEights);
            k = wholeEights;
        }
#endif
#if defined(__SSE2__)
        // On the bits: NaN has a magnitude above infinity's, -0 is the sign
        // bit alone.
        const __m128i magnitude = _mm_set1_epi32(0x7fffffff);
        const __m128i infinity = _mm_set1_epi32(0x7f800000);
        const __m128i negativeZero = _mm_set1_epi32(static_cast<std::int32_t>(0x80000000u));
        __m128i found = _mm_setzero_si128();
        for (; k + 4 <= highest + 1; k += 4) {
            const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
            found = _mm_or_si128(found, _mm_cmpgt_epi32(_mm_and_si128(bits, magnitude), infinity));
            found = _mm_or_si128(found, _mm_cmpeq_epi32(bits, negativeZero));
        }
        special = special || _mm_movemask_epi8(found) != 0;
#endif
        for (; k <= highest; ++k)
            special |= src[k] != src[k] || (src[k] == 0.0f && std::signbit(src[k]));
        if (!special && networkPercentilesFor(window, std::make_integer_sequence<std::int32_t, kMaxNetworkSize>(),
                                              src, n, offset, rank, dst, first, last))
            return;
    }

    float* sorted = scratch.data();
    for (std::int32_t k = 0; k < window; ++k)
        sorted[k] = at(std::int64_t{first} - offset + k);
    std::sort(sorted, sorted + window, precedes);
#if KTR_PERCENTILE_X86
    static const bool useAvx512 = cpuHasAvx512();
    if (useAvx512) {
        slideSorted512(src, n, offset, window, rank, dst, sorted, first, last);
        return;
    }
#endif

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
