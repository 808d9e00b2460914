#pragma once
// SettingsQueue: the pending settings entries of one stage thread, in the
// order queued, in room fixed at set-up. The owner's queue mutex guards it.
//
//   reserve (capacity)   room for `capacity` entries (at least 1); set-up only
//   clear ()             drops every pending entry; the record queued last is
//                        still remembered
//   push (position, s)   producer: appends {position, s}, unless s equals the
//                        record queued last (the stage already has, or will
//                        have, exactly these settings); when the room is full
//                        the newest entry takes s in place of its settings,
//                        so the latest settings always arrive and the caller
//                        never waits. Never allocates.
//   takeDue (limit, out) consumer: moves every entry whose position is at most
//                        `limit` into `out` (reserved to the same capacity) in
//                        order and returns how many; the stage applies them
//                        after releasing the lock.
//   empty, size, front   the pending entries, oldest first.

#include "engine/settings_entry.h"

#include <cstdint>
#include <vector>

namespace ktr {

class SettingsQueue {
public:
    void reserve(std::int32_t capacity);
    void clear();
    void push(std::int64_t position, const EngineSettings& s);
    std::int32_t takeDue(std::int64_t limit, std::vector<SettingsEntry>& out);

    bool empty() const { return count == 0; }
    std::int32_t size() const { return count; }
    std::int32_t capacity() const { return static_cast<std::int32_t>(entries.size()); }
    const SettingsEntry& front() const { return entries[static_cast<std::size_t>(head)]; }
    // Entry i of the pending ones, 0 the oldest.
    const SettingsEntry& at(std::int32_t i) const;

private:
    std::vector<SettingsEntry> entries;
    std::int32_t head = 0;
    std::int32_t count = 0;
    EngineSettings lastQueued;
    bool anyQueued = false;
};

} // namespace ktr
