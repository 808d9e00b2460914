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
//   valueAt (lane, slot)        the value at a slot of the lane's ring
//
// Each list holds n least values of its ring: every value of the ring
// outside the list is at least the list's last one, so the list's entry at
// rank r < n is the ring's order statistic of rank r, the value a full sort
// would give. A replaced value not above the list's last one leaves the
// list (one copy of it is there), and the new one enters when it is not
// above the last one (the last one dropped when the list is full). When a
// lane's list has no more than `rank` entries at a read, it is rebuilt by
// one scan of that lane's ring: rare, as a leaving value lies in the list
// with a probability of about kept / slots.
//
// Order statistics are exact values, so the results equal those of a full
// sorted list to the bit. Values must not be NaN, and equal values must be
// alike (not 0 beside -0), as equal values stand in for each other.
//
// The rings are stored slot by slot (`lanes` values per slot), as a frame
// writes one value to every lane.

#include <cstdint>
#include <vector>

namespace ktr {

struct LowOrderStatistics {
    void init(std::int32_t laneCount, std::int32_t slotCount, std::int32_t keptCount);
    void reset(float empty);
    void replace(std::int32_t lane, std::int32_t slot, float v);
    float least(std::int32_t lane, std::int32_t rank)
    {
        if (count[static_cast<std::size_t>(lane)] <= rank)
            rebuild(lane);
        return values[static_cast<std::size_t>(lane) * static_cast<std::size_t>(kept) +
                      static_cast<std::size_t>(rank)];
    }
    float valueAt(std::int32_t lane, std::int32_t slot) const
    {
        return ring[static_cast<std::size_t>(slot) * static_cast<std::size_t>(lanes) +
                    static_cast<std::size_t>(lane)];
    }
    // Entries in the lane's list now (for tests).
    std::int32_t listed(std::int32_t lane) const { return count[static_cast<std::size_t>(lane)]; }

    // The lane's list := its `kept` least values (all of them when fewer).
    void rebuild(std::int32_t lane);

    std::int32_t lanes = 0;
    std::int32_t slots = 0;
    std::int32_t kept = 0;
    // slots x lanes values, slot-major.
    std::vector<float> ring;
    // lanes x kept: each list's ascending values (places past its count
    // hold +infinity, so that counts over the whole list ignore them).
    std::vector<float> values;
    std::vector<std::int32_t> count;
};

} // namespace ktr
