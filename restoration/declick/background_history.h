#pragma once
// BackgroundHistory: a bounded first-in first-out list of doubles held in a
// ring sized once at set-up, so appending on the worker thread never
// allocates.
//
//   init (capacity)     sizes the ring (set-up only), empties it
//   clear ()            empties it, keeps the room
//   pushBack (v)        appends v, dropping the oldest entry when full
//   size (), operator[] (i)
//                       entry i counted from the oldest
//   capacity ()         the most entries it holds

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ktr {

struct BackgroundHistory {
    void init(std::int32_t capacity)
    {
        values.assign(static_cast<std::size_t>(capacity > 0 ? capacity : 1), 0.0);
        limit = capacity > 0 ? capacity : 1;
        clear();
    }
    void clear()
    {
        head = 0;
        count = 0;
    }
    void pushBack(double v)
    {
        if (values.empty()) return;
        const std::int32_t slot = (head + count) % limit;
        values[static_cast<std::size_t>(slot)] = v;
        if (count < limit)
            ++count;
        else
            head = (head + 1) % limit;
    }
    std::int32_t size() const { return count; }
    std::int32_t capacity() const { return limit; }
    double operator[](std::int32_t i) const { return values[static_cast<std::size_t>((head + i) % limit)]; }

    std::vector<double> values;
    std::int32_t limit = 1;
    std::int32_t head = 0;
    std::int32_t count = 0;
};

} // namespace ktr
