#pragma once
// readRing / writeRing: copy n values out of or into a power-of-two ring at a
// running 64-bit position (index = position & mask), wrapping at the end.
// n must not exceed the ring's size. No allocation, no synchronisation: the
// caller publishes or acquires the position counters around the copy.

#include <algorithm>
#include <cstdint>

namespace ktr {

template <typename Ring, typename Value>
void readRing(const Ring* ring, std::int64_t mask, std::int64_t position, Value* dst,
              std::int64_t n)
{
    const std::int64_t start = position & mask;
    const std::int64_t first = std::min(n, mask + 1 - start);
    std::copy(ring + start, ring + start + first, dst);
    std::copy(ring, ring + (n - first), dst + first);
}

template <typename Ring, typename Value>
void writeRing(Ring* ring, std::int64_t mask, std::int64_t position, const Value* src,
               std::int64_t n)
{
    const std::int64_t start = position & mask;
    const std::int64_t first = std::min(n, mask + 1 - start);
    std::copy(src, src + first, ring + start);
    std::copy(src + first, src + n, ring);
}

} // namespace ktr
