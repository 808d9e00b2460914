/*
 * Keeps the entries in a circular buffer: push fills the place behind the newest, takeDue drains
 * from head, and both wrap at the capacity.
 */
#include "engine/settings_queue.h"

#include <algorithm>

namespace ktr {

void SettingsQueue::reserve(std::int32_t capacity)
{
    entries.assign(static_cast<std::size_t>(std::max(capacity, 1)), SettingsEntry{});
    head = 0;
    count = 0;
}

void SettingsQueue::clear()
{
    head = 0;
    count = 0;
}

const SettingsEntry& SettingsQueue::at(std::int32_t i) const
{
    return entries[static_cast<std::size_t>((head + i) % capacity())];
}

void SettingsQueue::push(std::int64_t position, const EngineSettings& s)
{
    // Only the last record counts, so pushing A, B, A queues three entries.
    if (entries.empty() || (anyQueued && s == lastQueued))
        return;
    lastQueued = s;
    anyQueued = true;
    // The newest entry keeps its position: with 100 and 200 filling a queue of two, settings
    // pushed at 300 take effect from 200.
    if (count == capacity()) {
        // Full: the newest entry's settings give way to the newest record.
        entries[static_cast<std::size_t>((head + count - 1) % capacity())].settings = s;
        return;
    }
    entries[static_cast<std::size_t>((head + count) % capacity())] = SettingsEntry{position, s};
    ++count;
}

std::int32_t SettingsQueue::takeDue(std::int64_t limit, std::vector<SettingsEntry>& out)
{
    std::int32_t taken = 0;
    out.clear();
    // Stops at the first entry not yet due, which relies on positions being pushed in rising
    // order.
    while (count > 0 && front().position <= limit) {
        out.push_back(front());  // within the room reserved beside the queue
        head = (head + 1) % capacity();
        --count;
        ++taken;
    }
    return taken;
}

} // namespace ktr
