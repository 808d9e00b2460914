#pragma once
// Sorting networks for up to 16 floats: Batcher's odd-even merge sort on 16
// places with the comparators that touch places at or above the size left
// out (a place above the last value acts as +infinity and never moves), so
// one table per size is a fixed list of compare-exchanges without branches.
//
//   sortingNetwork (size)    the comparators for 1 <= size <= 16: pairs
//                            (low, high), low < high; after all of them,
//                            in order, v[low] <= v[high] for a sorted v
//   kMaxNetworkSize          16
//
// A compare-exchange keeps min at low and max at high. With no NaN and no
// negative zero among the values, min and max return one of the values
// exactly, so the sorted places hold the same bits as any other sort.

#include <array>
#include <cstdint>

namespace ktr {

constexpr std::int32_t kMaxNetworkSize = 16;

struct NetworkComparator {
    std::uint8_t low;
    std::uint8_t high;
};

struct SortingNetwork {
    std::array<NetworkComparator, 63> comparators{};
    std::int32_t count = 0;
};

namespace network_detail {

constexpr SortingNetwork batcher(std::int32_t size)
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

constexpr std::array<SortingNetwork, kMaxNetworkSize + 1> networks()
{
    std::array<SortingNetwork, kMaxNetworkSize + 1> all{};
    for (std::int32_t size = 1; size <= kMaxNetworkSize; ++size)
        all[static_cast<std::size_t>(size)] = batcher(size);
    return all;
}

inline constexpr std::array<SortingNetwork, kMaxNetworkSize + 1> kNetworks = networks();

} // namespace network_detail

inline const SortingNetwork& sortingNetwork(std::int32_t size)
{
    return network_detail::kNetworks[static_cast<std::size_t>(size)];
}

} // namespace ktr
