#pragma once
// Power-of-two sizing helpers used by every stage to size rings and transforms.
//
//   ceilLog2 (n)        the smallest k >= 0 with 2^k >= n; 0 for n <= 1.
//   nextPowerOfTwo (n)  the smallest power of two >= n; 1 for n <= 1.
//
// Both are defined for n <= 2^30, the largest power of two an int32 holds.

#include <cstdint>

namespace ktr {

std::int32_t ceilLog2(std::int32_t n);
std::int32_t nextPowerOfTwo(std::int32_t n);

} // namespace ktr
