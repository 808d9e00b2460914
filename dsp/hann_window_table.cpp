/*
 * Lays the windows end to end in one block of doubles, beside a list of lengths and offsets that
 * window() searches. A returned pointer holds only until the next prepare, which refills the
 * block.
 */
#include "dsp/hann_window_table.h"

#include "dsp/hann_window.h"

#include <algorithm>

namespace ktr {

void HannWindowTable::prepare(std::span<const std::int32_t> lengths)
{
    std::vector<std::int32_t> distinct;
    for (std::int32_t n : lengths)
        if (n > 0)
            distinct.push_back(n);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    std::size_t total = 0;
    for (std::int32_t n : distinct)
        total += static_cast<std::size_t>(n);
    entries.clear();
    // For lengths {8, 4, 4} the total is 12, with offsets 0 and 4.
    values.assign(total, 0.0);
    std::size_t offset = 0;
    for (std::int32_t n : distinct) {
        entries.push_back({n, offset});
        computeHannWindow(n, values.data() + offset);
        offset += static_cast<std::size_t>(n);
    }
}

const double* HannWindowTable::window(std::int32_t n) const
{
    const auto it = std::lower_bound(entries.begin(), entries.end(), n,
                                     [](const Entry& e, std::int32_t length) { return e.length < length; });
    // The search stops at the first length not below n, which may be a longer one.
    if (it == entries.end() || it->length != n)
        return nullptr;
    return values.data() + it->offset;
}

} // namespace ktr
