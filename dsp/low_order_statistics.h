#pragma once
// LowOrderStatistics: the k-th least value of each of many rings of float
// values, for small k, without keeping every ring sorted.
//
//   init (lanes, slots, kept)   sizes everything (allocates): `lanes` rings
//                               of `slots` values each, and per lane an
//                               ascending list of up to `kept` least values
//   reset (empty)               every value of every ring := empty; the
//                               lists are emptied (no allocation)
//   replace (lane, slot, v)     the lane's value at `slot` := v; the list
//                               follows (no allocation)
//   least (lane, rank)          the lane's value of 0-based rank `rank`
//                               (0 = least) among all its `slots` values;
//                               rank < kept (no allocation)
//   replaceLanes (slot, v, end, rank, out)
//                               for every lane l < end: replace (l, slot,
//                               v[l]), then out[l] := least (l, rank)
//                               (no allocation; out must not overlap v)
//   valueAt (lane, slot)        the value at a slot of the lane's ring
//   prefetch (lane, slot)       asks the processor to load the ring cell
//                               of a replace still to come
//   prefetchLanes (slot, end)   prefetch for every lane < end, ahead of a
//                               replaceLanes with work between them
//
// Each list holds n least values of its ring: every value of the ring
// outside the list is at least the list's last one, so the list's entry at
// rank r < n is the ring's order statistic of rank r, the value a full sort
// would give. A replaced value not above the list's last one leaves the
// list (one copy of it is there). The new one enters when no value outside
// the list can be below it: when it is not above a bound kept per lane on
// the values outside (the last one dropped when the list is full). The
// bound is the last entry when the list was full, and stays while values
// outside leave and values above it join them, so a list that gave up
// places takes values between its last entry and the bound again. When a
// lane's list has no more than `rank` entries at a read, it is
// rebuilt from that lane's ring by a selection of its `kept` least values:
// rare, as a leaving value lies in the list with a probability of about
// kept / slots.
//
// Order statistics are exact values, so the results equal those of a full
// sorted list to the bit. Values must not be NaN, and equal values must be
// alike (not 0 beside -0), as equal values stand in for each other.
//
// The rings lie in tiles of kTile lanes, slot by slot: a frame's pass over
// the lanes at one slot reads kTile lanes per cache line (the lines mostly
// left the cache since the last frame), and a rescan of one ring still
// reads one run of memory, kTile times as long.

#include "dsp/aligned_vector.h"

#include <cstdint>
#include <vector>

namespace ktr {

struct LowOrderStatistics {
    void init(std::int32_t laneCount, std::int32_t slotCount, std::int32_t keptCount);
    void reset(float empty);
    void replace(std::int32_t lane, std::int32_t slot, float v)
    {
        const auto l = static_cast<std::size_t>(lane);
        float& cell = ring[cellOf(lane, slot)];
        const float old = cell;
        cell = v;
        // Most values pass by the list: the old one above its last entry,
        // the new one above the bound on the values outside it.
        const Gate g = gates[l];
        if (old <= g.last || v <= g.bound)
            relist(lane, old, v);
    }
    float least(std::int32_t lane, std::int32_t rank)
    {
        if (count[static_cast<std::size_t>(lane)] <= rank)
            rebuild(lane);
        return values[static_cast<std::size_t>(lane) * static_cast<std::size_t>(kept) +
                      static_cast<std::size_t>(rank)];
    }
    void replaceLanes(std::int32_t slot, const float* v, std::int32_t end, std::int32_t rank, float* out);
    void prefetchLanes(std::int32_t slot, std::int32_t end) const
    {
        for (std::int32_t lane = 0; lane < end; lane += static_cast<std::int32_t>(kTile))
            prefetch(lane, slot);
    }
    void prefetch(std::int32_t lane, std::int32_t slot) const
    {
        __builtin_prefetch(ring.data() + cellOf(lane, slot), 1);
    }
    float valueAt(std::int32_t lane, std::int32_t slot) const { return ring[cellOf(lane, slot)]; }
    // A ring cell's place: the lane's tile, the slot's row in it, the lane's
    // place in the row.
    std::size_t cellOf(std::int32_t lane, std::int32_t slot) const
    {
        const auto l = static_cast<std::size_t>(lane);
        return (l / kTile * static_cast<std::size_t>(slots) + static_cast<std::size_t>(slot)) * kTile +
               l % kTile;
    }
    static constexpr std::size_t kTile = 4;
    // Entries in the lane's list now (for tests).
    std::int32_t listed(std::int32_t lane) const { return count[static_cast<std::size_t>(lane)]; }

    // The lane's list := its `kept` least values (all of them when fewer).
    void rebuild(std::int32_t lane);
    // The list of a lane with entries after `old` left its ring and `v`
    // entered, `old` not above the list's last entry or `v` not above the
    // bound.
    void relist(std::int32_t lane, float old, float v);

    std::int32_t lanes = 0;
    std::int32_t slots = 0;
    std::int32_t kept = 0;
    // lanes x slots values, lane by lane.
    // Lanes rounded up to whole tiles, on a cache-line boundary.
    AlignedVector<float> ring;
    // lanes x kept: each list's ascending values (places past its count
    // hold +infinity, so that counts over the whole list ignore them).
    std::vector<float> values;
    std::vector<std::int32_t> count;
    // Per lane, apart from the lists so that a pass of replacements reads
    // them from consecutive places: the list's last entry, and a bound that
    // no value of the ring outside the list is below (at least the last
    // entry; equal to it while the list is full). An empty list's gate is
    // -infinity: its replacements leave it empty until the next rebuild.
    struct Gate {
        float last, bound;
    };
    std::vector<Gate> gates;
    // One ring's values, for the rescans.
    std::vector<float> scratch;
};

} // namespace ktr
