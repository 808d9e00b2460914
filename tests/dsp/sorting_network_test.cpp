#include "dsp/sorting_network.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace ktr {
namespace {

// A comparator network sorts every input once it sorts every input of zeros
// and ones: all 2^size of them are tried for every size.
TEST(SortingNetwork, SortsEveryInputOfZerosAndOnes)
{
    for (std::int32_t size = 1; size <= kMaxNetworkSize; ++size) {
        const SortingNetwork net = batcherNetwork(size);
        for (std::int32_t c = 0; c < net.count; ++c) {
            const NetworkComparator pair = net.comparators[static_cast<std::size_t>(c)];
            ASSERT_LT(pair.low, pair.high);
            ASSERT_LT(pair.high, size);
        }
        for (std::uint32_t bits = 0; bits < (1u << size); ++bits) {
            int v[kMaxNetworkSize];
            for (std::int32_t k = 0; k < size; ++k)
                v[k] = static_cast<int>((bits >> k) & 1u);
            for (std::int32_t c = 0; c < net.count; ++c) {
                const NetworkComparator pair = net.comparators[static_cast<std::size_t>(c)];
                if (v[pair.low] > v[pair.high])
                    std::swap(v[pair.low], v[pair.high]);
            }
            for (std::int32_t k = 1; k < size; ++k)
                ASSERT_LE(v[k - 1], v[k]) << "size " << size << " input " << bits;
        }
    }
}

} // namespace
} // namespace ktr
