#pragma once
// HannWindowTable: symmetric Hann windows of a fixed set of lengths, computed
// at set-up into room of their own, for a stage that uses more lengths than
// the per-thread cache of hannWindow holds. The values are bit for bit those
// of hannWindow.
//
//   prepare (lengths)   computes one window per distinct positive length;
//                       allocates, set-up only
//   window (n)          the n values of a prepared length, null otherwise;
//                       never allocates

#include <cstdint>
#include <span>
#include <vector>

namespace ktr {

class HannWindowTable {
public:
    void prepare(std::span<const std::int32_t> lengths);
    const double* window(std::int32_t n) const;

private:
    struct Entry {
        std::int32_t length;
        std::size_t offset;
    };
    std::vector<Entry> entries;  // sorted by length
    std::vector<double> values;
};

} // namespace ktr
