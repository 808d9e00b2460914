#pragma once
// Sorting networks for up to 16 values: Batcher's odd-even merge sort on 16
// places with the comparators that touch places at or above the size left
// out (such a place acts as +infinity and never moves), so every size has a
// fixed list of compare-exchanges without branches.
//
//   batcherNetwork (size)    constexpr; the comparators for
//                            1 <= size <= kMaxNetworkSize: pairs (low, high)
//                            with low < high. Applied in order, each putting
//                            the minimum at low and the maximum at high,
//                            they sort v[0 .. size - 1] ascending.
//
// With no NaN and no negative zero among the values, min and max return one
// of the values exactly, so the sorted places hold the same bits as after
// any other sort.

#include <array>
#include <cstdint>

namespace ktr {

constexpr std::int32_t kMaxNetworkSize = 16;

struct NetworkComparator {
    std::uint8_t low;
    std::uint8_t high;
};

struct SortingNetwork {
    std::array<NetworkComparator, 63> comparators{}; // 63: the full network on 16 places
    std::int32_t count = 0;
};

constexpr SortingNetwork batcherNetwork(std::int32_t size)
{
    SortingNetwork net;
    constexpr std::int32_t n = kMaxNetworkSize;
    for (std::int32_t p = 1; p < n; p *= 2)
        for (std::int32_t k = p; k >= 1; k /= 2)
            for (std::int32_t j = k % p; j <= n - 1 - k; j += 2 * k)
                for (std::int32_t i = 0; i <= (k - 1 < n - j - k - 1 ? k - 1 : n - j - k - 1); ++i)
                    if ((i + j) / (p * 2) == (i + j + k) / (p * 2) && i + j + k < size)
                        net.comparators[static_cast<std::size_t>(net.count++)] = {
                            static_cast<std::uint8_t>(i + j), static_cast<std::uint8_t>(i + j + k)};
    return net;
}

} // namespace ktr
