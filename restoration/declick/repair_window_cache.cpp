/*
 * Finds a window first among the fixed ones that reserve computes, then in a least-recently-used
 * pool, and computes it only when both miss. reserve has to run first, since it gives the pool its
 * capacity.
 */
#include "restoration/declick/repair_window_cache.h"

#include "dsp/hann_window.h"

namespace ktr {

void RepairWindowCache::reserve(std::int32_t maxLength, std::initializer_list<std::int32_t> usualLengths)
{
    for (Entry& entry : entries)
        entry.values.reserve(static_cast<std::size_t>(maxLength));
    std::int32_t held = 0;
    for (Entry& entry : usual) entry.length = 0;
    for (const std::int32_t n : usualLengths) {
        // Non-positive lengths count as known, so they are dropped like duplicates: 512, 512, 0
        // fills one entry.
        bool known = n <= 0;
        for (std::int32_t i = 0; i < held; ++i) known = known || usual[static_cast<std::size_t>(i)].length == n;
        if (known || held == kUsualCount)
            continue;
        Entry& entry = usual[static_cast<std::size_t>(held++)];
        entry.values.resize(static_cast<std::size_t>(n));
        computeHannWindow(n, entry.values.data());
        entry.length = n;
    }
}

const double* RepairWindowCache::window(std::int32_t n)
{
    for (const Entry& entry : usual)
        if (entry.length == n)
            return entry.values.data();
    // Counted before the scan, so entries never filled, still at 0, are taken first.
    ++useCounter;
    Entry* oldest = &entries[0];
    for (Entry& entry : entries) {
        if (entry.length == n) {
            entry.lastUse = useCounter;
            return entry.values.data();
        }
        if (entry.lastUse < oldest->lastUse)
            oldest = &entry;
    }
    // Overwrites a window handed out earlier; a pointer from the pool outlasts 15 further misses.
    oldest->values.resize(static_cast<std::size_t>(n));
    computeHannWindow(n, oldest->values.data());
    oldest->length = n;
    oldest->lastUse = useCounter;
    return oldest->values.data();
}

} // namespace ktr
