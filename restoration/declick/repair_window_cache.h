#pragma once
// RepairWindowCache: the symmetric Hann windows of the gap and band repairs,
// kept for the few lengths in use at a time.
//
//   cache.reserve (maxLength)   sizes every entry (set-up only)
//   const double* w = cache.window (n)
//       the n-point symmetric Hann window, the same values as hannWindow bit
//       for bit (n >= 1); a length not held is computed into the least
//       recently used entry, so the windows of one event (the context's,
//       the long-term model's and the band measures' two) stay held
//       together, with room for a few more gap lengths. Allocates nothing
//       for n <= maxLength.
//
// The thread's shared window cache may allocate when it meets a new length,
// and the repair meets many (the context follows the gap length), so the
// repair keeps entries of its own, sized at set-up.

#include <array>
#include <cstdint>
#include <vector>

namespace ktr {

struct RepairWindowCache {
    static constexpr std::int32_t kEntryCount = 8;

    struct Entry {
        std::int32_t length = 0;
        std::uint64_t lastUse = 0;
        std::vector<double> values;
    };

    std::array<Entry, kEntryCount> entries;
    std::uint64_t useCounter = 0;

    void reserve(std::int32_t maxLength);
    const double* window(std::int32_t n);
};

} // namespace ktr
