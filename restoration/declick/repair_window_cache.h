#pragma once
// RepairWindowCache: the symmetric Hann windows of the gap and band repairs,
// kept for the few lengths in use at a time.
//
//   cache.reserve (maxLength, usualLengths)
//       sizes every entry and computes the windows of the usual lengths (set-up only)
//   const double* w = cache.window (n)
//       the n-point symmetric Hann window, the same values as hannWindow bit
//       for bit (n >= 1). The usual lengths stay held; any other length not
//       held is computed into the least recently used entry, so the windows
//       of one event stay held together, with room for a few more gap
//       lengths. Allocates nothing for n <= maxLength.
//
// The thread's shared window cache may allocate when it meets a new length,
// and the repair meets many (the context follows the gap length), so the
// repair keeps entries of its own, sized at set-up. The usual lengths are
// those of a repair with the highest model order (the full context, the
// band measures' two windows, the long-term model's); they come back with
// nearly every event, and would otherwise be pushed out by the gap lengths
// of short events in between.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace ktr {

struct RepairWindowCache {
    static constexpr std::int32_t kEntryCount = 16;
    static constexpr std::int32_t kUsualCount = 4;

    struct Entry {
        std::int32_t length = 0;
        std::uint64_t lastUse = 0;
        std::vector<double> values;
    };

    std::array<Entry, kUsualCount> usual;  // held for good; length 0 when unused
    std::array<Entry, kEntryCount> entries;
    std::uint64_t useCounter = 0;

    void reserve(std::int32_t maxLength, std::initializer_list<std::int32_t> usualLengths);
    const double* window(std::int32_t n);
};

} // namespace ktr
