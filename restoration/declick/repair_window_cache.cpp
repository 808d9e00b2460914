#include "restoration/declick/repair_window_cache.h"

#include "dsp/hann_window.h"

namespace ktr {

void RepairWindowCache::reserve(std::int32_t maxLength)
{
    for (Entry& entry : entries)
        entry.values.reserve(static_cast<std::size_t>(maxLength));
}

const double* RepairWindowCache::window(std::int32_t n)
{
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
    oldest->values.resize(static_cast<std::size_t>(n));
    computeHannWindow(n, oldest->values.data());
    oldest->length = n;
    oldest->lastUse = useCounter;
    return oldest->values.data();
}

} // namespace ktr
