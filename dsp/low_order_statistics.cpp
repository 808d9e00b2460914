#include "dsp/low_order_statistics.h"

#include "dsp/cpu_features.h"

#include <algorithm>
#include <limits>

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace ktr {

namespace {

constexpr float kUnused = std::numeric_limits<float>::infinity();

// Entries of the whole list below x: a branch-free count over a few dozen
// values, which vectorises; the unused places hold +infinity, never below a
// value.
std::int32_t countBelow(const float* list, std::int32_t size, float x)
{
    std::int32_t c = 0;
    for (std::int32_t k = 0; k < size; ++k)
        c += list[k] < x ? 1 : 0;
    return c;
}

// list[j] := v, the entries between j and v's place moving by one, so that
// the ascending list[0 .. n - 1] stays ascending. The moves are short: a
// loop beats a call to a block move.
void shiftInto(float* list, std::int32_t n, std::int32_t j, float v)
{
    if (v >= list[j]) {
        while (j + 1 < n && list[j + 1] < v) {
            list[j] = list[j + 1];
            ++j;
        }
    } else {
        while (j > 0 && list[j - 1] > v) {
            list[j] = list[j - 1];
            --j;
        }
    }
    list[j] = v;
}

// A lane's count := count, and its gate from the list's new last entry: a
// full list's bound is that entry (no value outside is below it, as none is
// below the bound before and the entries it may fall below are in the
// list); an empty list's gate is -infinity.
void closeRelist(const float* list, std::int32_t kept, std::int32_t count, float bound, std::int32_t& n,
                 LowOrderStatistics::Gate& gate)
{
    n = count;
    if (count == 0)
        gate = {-kUnused, -kUnused};
    else
        gate = {list[count - 1], count == kept ? list[count - 1] : bound};
}

#if defined(__x86_64__) || defined(_M_X64)

// The wide forms of relist for lists of 8 x R entries, without a branch on
// the values. Every case of the scalar form takes one entry out of the list
// at a place j and puts a value w in at the place p the scalar moves reach:
// past the entries before j that are not above w and the entries after j
// below w (equal values thus sit where the scalar moves leave them). The
// entry taken out is the leaving copy, the last one of a full list, or the
// unused place after a list that is not full; w is +infinity when the list
// gives up a place.
struct Relisting {
    std::int32_t j, p, count;
    float w;
};

// The masks hold a bit per entry: below `old`, not above v, below v, below
// +infinity.
__attribute__((target("popcnt"), always_inline)) inline Relisting
relisting(std::int32_t n, std::int32_t kept, float old, float v, float last, float bound,
          std::uint32_t belowOld, std::uint32_t notAboveV, std::uint32_t belowV, std::uint32_t belowInf)
{
    const bool leaves = old <= last;
    const bool givesUp = leaves && !(v <= bound);
    // Against +infinity every entry counts as not above.
    const std::uint32_t notAbove = givesUp ? ~0u : notAboveV;
    const std::uint32_t below = givesUp ? belowInf : belowV;
    const std::int32_t j = leaves ? __builtin_popcount(belowOld) : std::min(n, kept - 1);
    const std::uint64_t upToJ = (std::uint64_t{2} << j) - 1;
    const auto beforeJ = static_cast<std::uint32_t>(upToJ >> 1);
    const std::int32_t p = __builtin_popcount(notAbove & beforeJ) +
                           __builtin_popcount(below & ~static_cast<std::uint32_t>(upToJ));
    const std::int32_t count = n - (givesUp ? 1 : 0) + (!leaves && n < kept ? 1 : 0);
    return {j, p, count, givesUp ? kUnused : v};
}

template <std::int32_t R>
__attribute__((target("avx2,popcnt"), always_inline)) inline void
relistAvx2(float* list, std::int32_t& n, LowOrderStatistics::Gate& gate, float old, float v)
{
    constexpr std::int32_t kept = 8 * R;
    const float last = list[n - 1];
    const float bound = gate.bound;
    const __m256 oldV = _mm256_set1_ps(old);
    const __m256 vV = _mm256_set1_ps(v);
    const __m256 infV = _mm256_set1_ps(kUnused);
    std::uint32_t belowOld = 0, notAboveV = 0, belowV = 0, belowInf = 0;
    for (std::int32_t c = 0; c < R; ++c) {
        const __m256 f = _mm256_loadu_ps(list + 8 * c);
        belowOld |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(f, oldV, _CMP_LT_OQ)))
                    << (8 * c);
        notAboveV |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(f, vV, _CMP_LE_OQ)))
                     << (8 * c);
        belowV |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(f, vV, _CMP_LT_OQ))) << (8 * c);
        belowInf |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(f, infV, _CMP_LT_OQ)))
                    << (8 * c);
    }
    const Relisting r = relisting(n, kept, old, v, last, bound, belowOld, notAboveV, belowV, belowInf);
    const __m256 wV = _mm256_set1_ps(r.w);
    const __m256i jV = _mm256_set1_epi32(r.j);
    const __m256i j1V = _mm256_set1_epi32(r.j + 1);
    const __m256i pV = _mm256_set1_epi32(r.p);
    const __m256i down = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
    const __m256i up = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    __m256i at = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256 before = infV;
    __m256 here = _mm256_loadu_ps(list);
    for (std::int32_t c = 0; c < R; ++c) {
        const __m256 after = c + 1 < R ? _mm256_loadu_ps(list + 8 * (c + 1)) : infV;
        const __m256 fromNext = _mm256_permutevar8x32_ps(_mm256_blend_ps(here, after, 0x01), down);
        const __m256 fromPrevious = _mm256_permutevar8x32_ps(_mm256_blend_ps(here, before, 0x80), up);
        const __m256 ltJ = _mm256_castsi256_ps(_mm256_cmpgt_epi32(jV, at));
        const __m256 leJ = _mm256_castsi256_ps(_mm256_cmpgt_epi32(j1V, at));
        const __m256 ltP = _mm256_castsi256_ps(_mm256_cmpgt_epi32(pV, at));
        const __m256 eqP = _mm256_castsi256_ps(_mm256_cmpeq_epi32(pV, at));
        const __m256 lower = _mm256_blendv_ps(fromNext, here, ltJ);
        const __m256 upper = _mm256_blendv_ps(here, fromPrevious, leJ);
        _mm256_storeu_ps(list + 8 * c, _mm256_blendv_ps(_mm256_blendv_ps(upper, lower, ltP), wV, eqP));
        at = _mm256_add_epi32(at, _mm256_set1_epi32(8));
        before = here;
        here = after;
    }
    closeRelist(list, kept, r.count, bound, n, gate);
}

__attribute__((target("avx2,popcnt"))) void relistWideAvx2(float* list, std::int32_t kept, std::int32_t& n,
                                                           LowOrderStatistics::Gate& gate, float old, float v)
{
    switch (kept) {
    case 8:
        relistAvx2<1>(list, n, gate, old, v);
        break;
    case 16:
        relistAvx2<2>(list, n, gate, old, v);
        break;
    case 24:
        relistAvx2<3>(list, n, gate, old, v);
        break;
    default:
        relistAvx2<4>(list, n, gate, old, v);
        break;
    }
}

// replaceLanes for lists of 8 x R entries with the wide relist inlined:
// no call and no dispatch per relist. Every
// lane's rank is read; a lane whose list has no more than `rank` entries
// then reads a stale place, which the caller's rebuild pass mends. Nothing
// is called in the loop, so no 256-bit value is kept across a call (64-bit
// Windows would spill it to a stack it aligns to 16 bytes only).
template <std::int32_t R>
__attribute__((target("avx2,popcnt"))) void replaceLanesAvx2(LowOrderStatistics& s, std::int32_t slot,
                                                             const float* v, std::int32_t end,
                                                             std::int32_t rank, float* out)
{
    constexpr std::size_t kept = 8 * R;
    float* const slotCells = s.ring.data() + s.cellOf(0, slot);
    const std::size_t tileCells = static_cast<std::size_t>(s.slots) * LowOrderStatistics::kTile;
    LowOrderStatistics::Gate* const gates = s.gates.data();
    std::int32_t* const counts = s.count.data();
    float* const lists = s.values.data();
    for (std::int32_t i = 0; i < end; ++i) {
        const auto l = static_cast<std::size_t>(i);
        float& cell = slotCells[l / LowOrderStatistics::kTile * tileCells + l % LowOrderStatistics::kTile];
        const float old = cell;
        const float x = v[i];
        cell = x;
        const LowOrderStatistics::Gate g = gates[l];
        if ((old <= g.last || x <= g.bound) && counts[l] != 0)
            relistAvx2<R>(lists + l * kept, counts[l], gates[l], old, x);
        out[i] = lists[l * kept + static_cast<std::size_t>(rank)];
    }
}

bool avx2Available()
{
    static const bool available = cpuHasAvx2();
    return available;
}

// The rebuild's selection in 256-bit lanes, as the 512-bit form below does
// it: groups of eight sorted by a network and merged into the ascending 32
// least so far, in four registers.

// Of `width` lanes, those that take the larger value of a compare-exchange
// with the lane J apart, in blocks of K lanes that alternate ascending and
// descending (K = width: all ascending).
constexpr std::uint32_t largerLanes(std::int32_t width, std::int32_t k, std::int32_t j)
{
    std::uint32_t m = 0;
    for (std::int32_t l = 0; l < width; ++l)
        if (((l & j) != 0) != ((l & k) != 0 && k < width))
            m |= 1u << l;
    return m;
}

template <int K, int J>
__attribute__((target("avx2"), always_inline)) inline __m256 exchangeLanesAvx2(__m256 v)
{
    __m256 p;
    if constexpr (J == 1)
        p = _mm256_permute_ps(v, 0xb1);
    else if constexpr (J == 2)
        p = _mm256_permute_ps(v, 0x4e);
    else
        p = _mm256_permute2f128_ps(v, v, 0x01);
    return _mm256_blend_ps(_mm256_min_ps(v, p), _mm256_max_ps(v, p), static_cast<int>(largerLanes(8, K, J)));
}

// A bitonic sequence of eight lanes in ascending order.
__attribute__((target("avx2"), always_inline)) inline __m256 mergeLanesAvx2(__m256 v)
{
    v = exchangeLanesAvx2<8, 4>(v);
    v = exchangeLanesAvx2<8, 2>(v);
    return exchangeLanesAvx2<8, 1>(v);
}

// The lower and the upper of a compare-exchange of whole registers.
__attribute__((target("avx2"), always_inline)) inline void exchangeRegisters(__m256& a, __m256& b)
{
    const __m256 lower = _mm256_min_ps(a, b);
    b = _mm256_max_ps(a, b);
    a = lower;
}

__attribute__((target("avx2"), always_inline)) inline __m256i firstLanes(std::int32_t n)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// leastOfRing512 (below) in 256-bit lanes.
__attribute__((target("avx2"))) void leastOfRingAvx2(const float* tile, std::int32_t lane, std::int32_t slots,
                                                     std::int32_t kept, float* list)
{
    static_assert(LowOrderStatistics::kTile == 4, "eight slots from four rows of two");
    const __m256 inf = _mm256_set1_ps(kUnused);
    const __m256i reversed = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    // Each row of eight cells holds two slots of the lane: cells lane and
    // 4 + lane.
    const __m256i picks =
        _mm256_add_epi32(_mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4), _mm256_set1_epi32(lane));
    const std::int32_t cells = 4 * slots;
    __m256 l0 = inf, l1 = inf, l2 = inf, l3 = inf;
    for (std::int32_t first = 0; first < cells; first += 32) {
        __m256 c = inf;
        for (std::int32_t k = 0; k < 4; ++k) {
            const std::int32_t at = first + 8 * k;
            const __m256i lanes = firstLanes(cells - at);
            const __m256 row =
                _mm256_blendv_ps(inf, _mm256_maskload_ps(tile + at, lanes), _mm256_castsi256_ps(lanes));
            const __m256 picked = _mm256_permutevar8x32_ps(row, picks);
            c = k == 0   ? _mm256_blend_ps(c, picked, 0x03)
                : k == 1 ? _mm256_blend_ps(c, picked, 0x0c)
                : k == 2 ? _mm256_blend_ps(c, picked, 0x30)
                         : _mm256_blend_ps(c, picked, 0xc0);
        }
        c = exchangeLanesAvx2<2, 1>(c);
        c = exchangeLanesAvx2<4, 2>(c);
        c = exchangeLanesAvx2<4, 1>(c);
        c = mergeLanesAvx2(c);
        // The 32 least of the list and the group as a bitonic sequence,
        // then merged: halves, quarters, then within each register.
        l3 = _mm256_min_ps(l3, _mm256_permutevar8x32_ps(c, reversed));
        exchangeRegisters(l0, l2);
        exchangeRegisters(l1, l3);
        exchangeRegisters(l0, l1);
        exchangeRegisters(l2, l3);
        l0 = mergeLanesAvx2(l0);
        l1 = mergeLanesAvx2(l1);
        l2 = mergeLanesAvx2(l2);
        l3 = mergeLanesAvx2(l3);
    }
    _mm256_maskstore_ps(list, firstLanes(kept), l0);
    _mm256_maskstore_ps(list + 8, firstLanes(kept - 8), l1);
    _mm256_maskstore_ps(list + 16, firstLanes(kept - 16), l2);
    _mm256_maskstore_ps(list + 24, firstLanes(kept - 24), l3);
}

KTR_AVX512_INTRINSICS_BEGIN

// The rebuild's selection in 512-bit lanes: the ring in groups of sixteen,
// each sorted by a network, then merged into the ascending 32 least so far
// (min and max only, so the 32 are values of the ring, in order: with no
// NaN and alike equal values the same list as a selection and a sort).

template <std::int32_t K, std::int32_t J>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512 exchangeLanes512(__m512 v)
{
    __m512 p;
    if constexpr (J == 1)
        p = _mm512_permute_ps(v, 0xb1);
    else if constexpr (J == 2)
        p = _mm512_permute_ps(v, 0x4e);
    else if constexpr (J == 4)
        p = _mm512_shuffle_f32x4(v, v, 0xb1);
    else
        p = _mm512_shuffle_f32x4(v, v, 0x4e);
    const __m512 lower = _mm512_mask_min_ps(v, __mmask16{0xffff}, v, p);
    const __m512 upper = _mm512_mask_max_ps(v, __mmask16{0xffff}, v, p);
    return _mm512_mask_blend_ps(static_cast<__mmask16>(largerLanes(16, K, J)), lower, upper);
}

// A bitonic sequence of sixteen lanes in ascending order.
__attribute__((KTR_TARGET_AVX512, always_inline)) inline __m512 mergeLanes512(__m512 v)
{
    v = exchangeLanes512<16, 8>(v);
    v = exchangeLanes512<16, 4>(v);
    v = exchangeLanes512<16, 2>(v);
    return exchangeLanes512<16, 1>(v);
}

// list[0 .. kept - 1] := the kept least of tile[T s + lane], s < slots (a
// ring in a tile of T lanes), ascending; kept <= 32 and kept <= slots
// (places past the ring read as +infinity, which only stand in for equal
// values).
template <std::int32_t T>
__attribute__((KTR_TARGET_AVX512, always_inline)) inline void
leastOfTiledRing512(const float* tile, std::int32_t lane, std::int32_t slots, std::int32_t kept, float* list)
{
    static_assert(T == 2 || T == 4 || T == 8 || T == 16, "rows of whole registers");
    const __m512 inf = _mm512_set1_ps(kUnused);
    const __m512i reversed = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // Sixteen slots of the lane from T registers of sixteen cells: each pair
    // of registers (32 cells, 32 / T slots) gives its slots, which take
    // their places in the group by the same picks (places modulo 32).
    constexpr std::int32_t perPair = 32 / T;
    const __m512i step = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i picks = _mm512_and_si512(
        _mm512_add_epi32(_mm512_mullo_epi32(step, _mm512_set1_epi32(T)), _mm512_set1_epi32(lane)),
        _mm512_set1_epi32(31));
    const std::int32_t cells = T * slots;
    const auto rowLanes = [cells](std::int32_t from) {
        const std::int32_t n = std::clamp(cells - from, 0, 16);
        return static_cast<__mmask16>(n == 16 ? 0xffffu : (1u << n) - 1u);
    };
    __m512 low = inf, high = inf;
    for (std::int32_t first = 0; first < cells; first += 16 * T) {
        __m512 c = inf;
        for (std::int32_t pair = 0; pair < T / 2; ++pair) {
            const std::int32_t at = first + 32 * pair;
            const __m512 a = _mm512_mask_loadu_ps(inf, rowLanes(at), tile + at);
            const __m512 b = _mm512_mask_loadu_ps(inf, rowLanes(at + 16), tile + at + 16);
            const auto segment = static_cast<__mmask16>(((1u << perPair) - 1u) << (perPair * pair));
            c = _mm512_mask_blend_ps(segment, c, _mm512_permutex2var_ps(a, picks, b));
        }
        c = exchangeLanes512<2, 1>(c);
        c = exchangeLanes512<4, 2>(c);
        c = exchangeLanes512<4, 1>(c);
        c = exchangeLanes512<8, 4>(c);
        c = exchangeLanes512<8, 2>(c);
        c = exchangeLanes512<8, 1>(c);
        c = mergeLanes512(c);
        // The 32 least of the list and the group, as a bitonic sequence:
        // the list's first half, then the lesser of its second half and the
        // group reversed.
        high = _mm512_mask_min_ps(high, __mmask16{0xffff}, high, _mm512_permutexvar_ps(reversed, c));
        const __m512 lower = _mm512_mask_min_ps(low, __mmask16{0xffff}, low, high);
        const __m512 upper = _mm512_mask_max_ps(low, __mmask16{0xffff}, low, high);
        low = mergeLanes512(lower);
        high = mergeLanes512(upper);
    }
    _mm512_mask_storeu_ps(list, static_cast<__mmask16>(kept >= 16 ? 0xffffu : (1u << kept) - 1u), low);
    if (kept > 16)
        _mm512_mask_storeu_ps(list + 16,
                              static_cast<__mmask16>(kept >= 32 ? 0xffffu : (1u << (kept - 16)) - 1u), high);
}

__attribute__((KTR_TARGET_AVX512)) void leastOfRing512(const float* tile, std::int32_t lane,
                                                       std::int32_t slots, std::int32_t kept, float* list)
{
    leastOfTiledRing512<static_cast<std::int32_t>(LowOrderStatistics::kTile)>(tile, lane, slots, kept, list);
}

KTR_AVX512_INTRINSICS_END

bool avx512Available()
{
    static const bool available = cpuHasAvx512();
    return available;
}

#endif

} // namespace

void LowOrderStatistics::init(std::int32_t laneCount, std::int32_t slotCount, std::int32_t keptCount)
{
    lanes = std::max(laneCount, 0);
    slots = std::max(slotCount, 1);
    kept = std::clamp(keptCount, 1, slots);
    const auto cells = static_cast<std::size_t>(lanes) * static_cast<std::size_t>(kept);
    const std::size_t tiles = (static_cast<std::size_t>(lanes) + kTile - 1) / kTile;
    ring.assign(tiles * kTile * static_cast<std::size_t>(slots), 0.0f);
    values.assign(cells, kUnused);
    count.assign(static_cast<std::size_t>(lanes), 0);
    gates.assign(static_cast<std::size_t>(lanes), {-kUnused, -kUnused});
    scratch.assign(static_cast<std::size_t>(slots), 0.0f);
}

void LowOrderStatistics::reset(float empty)
{
    std::fill(ring.begin(), ring.end(), empty);
    std::fill(values.begin(), values.end(), kUnused);
    std::fill(count.begin(), count.end(), 0);
    std::fill(gates.begin(), gates.end(), Gate{-kUnused, -kUnused});
}

void LowOrderStatistics::replaceLanes(std::int32_t slot, const float* v, std::int32_t end, std::int32_t rank,
                                      float* out)
{
    // Lane by lane, each lane's rank read while its list is at hand (with
    // the cells prefetched well ahead, a first pass over them alone only
    // added a pass).
#if defined(__x86_64__) || defined(_M_X64)
    if (kept % 8 == 0 && kept <= 32 && avx2Available()) {
        switch (kept) {
        case 8:
            replaceLanesAvx2<1>(*this, slot, v, end, rank, out);
            break;
        case 16:
            replaceLanesAvx2<2>(*this, slot, v, end, rank, out);
            break;
        case 24:
            replaceLanesAvx2<3>(*this, slot, v, end, rank, out);
            break;
        default:
            replaceLanesAvx2<4>(*this, slot, v, end, rank, out);
            break;
        }
        // The rare lanes whose list ran short read their rank again after a
        // rebuild (each lane's work touches that lane alone).
        for (std::int32_t i = 0; i < end; ++i) {
            if (count[static_cast<std::size_t>(i)] <= rank)
                out[i] = least(i, rank);
        }
        return;
    }
#endif
    // The buffers in locals: relist and rebuild never resize them, and the
    // members would otherwise be loaded again after each call.
    float* const slotCells = ring.data() + cellOf(0, slot);
    const std::size_t tileCells = static_cast<std::size_t>(slots) * kTile;
    const Gate* const laneGates = gates.data();
    const std::int32_t* const counts = count.data();
    const float* const ranked = values.data() + rank;
    const auto listSize = static_cast<std::size_t>(kept);
    for (std::int32_t i = 0; i < end; ++i) {
        const auto l = static_cast<std::size_t>(i);
        float& cell = slotCells[l / kTile * tileCells + l % kTile];
        const float old = cell;
        const float x = v[i];
        cell = x;
        const Gate g = laneGates[l];
        if (old <= g.last || x <= g.bound)
            relist(i, old, x);
        if (counts[l] <= rank)
            rebuild(i);
        out[i] = ranked[l * listSize];
    }
}

void LowOrderStatistics::relist(std::int32_t lane, float old, float v)
{
    const auto l = static_cast<std::size_t>(lane);
    std::int32_t& n = count[l];
    if (n == 0)
        return;
    float* list = values.data() + l * static_cast<std::size_t>(kept);
    Gate& gate = gates[l];
#if defined(__x86_64__) || defined(_M_X64)
    // (The 512-bit instruction set's masks on these lanes gain nothing.)
    if (kept % 8 == 0 && kept <= 32 && avx2Available()) {
        relistWideAvx2(list, kept, n, gate, old, v);
        return;
    }
#endif
    const float last = list[n - 1];
    const float bound = gate.bound;
    if (old <= last) {
        // A leaving value not above the list's last one has a copy in the
        // list (values outside are not below the last one); which copy of
        // equal values leaves does not matter. The new value takes its place
        // when no value outside is below it; otherwise the place is given up
        // and the new value joins those outside, all at least the bound.
        const std::int32_t j = countBelow(list, kept, old);
        if (v <= bound) {
            shiftInto(list, n, j, v);
        } else {
            shiftInto(list, n, j, kUnused);
            --n;
        }
    } else if (n == kept) {
        // The new value (not above the bound, the last one) joins, the last
        // one gives way.
        shiftInto(list, n, n - 1, v);
    } else {
        shiftInto(list, n + 1, n, v);
        ++n;
    }
    closeRelist(list, kept, n, bound, n, gate);
}

void LowOrderStatistics::rebuild(std::int32_t lane)
{
    // A selection on a copy of the ring, then a sort of the least part:
    // linear on average whatever the order of the values (inserting them one
    // by one costs a long move per value when the levels fall over time).
    // The 512-bit form merges sorted groups without a branch on the values:
    // the selection's branches mispredict about every other value.
    const auto l = static_cast<std::size_t>(lane);
    const float* ringOfLane = ring.data() + cellOf(lane, 0);
#if defined(__x86_64__) || defined(_M_X64)
    if (kept <= 32 && avx512Available()) {
        float* list = values.data() + l * static_cast<std::size_t>(kept);
        leastOfRing512(ringOfLane - l % kTile, static_cast<std::int32_t>(l % kTile), slots, kept, list);
        closeRelist(list, kept, kept, 0.0f, count[l], gates[l]);
        return;
    }
    if (kept <= 32 && avx2Available()) {
        float* list = values.data() + l * static_cast<std::size_t>(kept);
        leastOfRingAvx2(ringOfLane - l % kTile, static_cast<std::int32_t>(l % kTile), slots, kept, list);
        closeRelist(list, kept, kept, 0.0f, count[l], gates[l]);
        return;
    }
#endif
    for (std::int32_t s = 0; s < slots; ++s)
        scratch[static_cast<std::size_t>(s)] = ringOfLane[static_cast<std::size_t>(s) * kTile];
    const auto least = scratch.begin() + kept;
    std::nth_element(scratch.begin(), least - 1, scratch.end());
    std::sort(scratch.begin(), least);
    std::copy(scratch.begin(), least, values.begin() + static_cast<std::ptrdiff_t>(lane) * kept);
    closeRelist(values.data() + l * static_cast<std::size_t>(kept), kept, kept, 0.0f, count[l], gates[l]);
}

} // namespace ktr
