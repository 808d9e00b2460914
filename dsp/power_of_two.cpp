/*
 * Rounds sizes up to powers of two by counting bits.
 */
#include "dsp/power_of_two.h"

#include <bit>

namespace ktr {

std::int32_t ceilLog2(std::int32_t n)
{
    if (n <= 1)
        return 0;
    // Taking n - 1 keeps exact powers: 8 gives 3, 9 gives 4.
    return static_cast<std::int32_t>(std::bit_width(static_cast<std::uint32_t>(n - 1)));
}

std::int32_t nextPowerOfTwo(std::int32_t n)
{
    return std::int32_t{1} << ceilLog2(n);
}

} // namespace ktr
