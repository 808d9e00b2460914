#pragma once
// Integer division rounded towards minus infinity (floorDiv) and towards
// plus infinity (ceilDiv), for positions that may lie before the stream
// start; C++'s / rounds towards zero. d > 0.

#include <cstdint>

namespace ktr {

inline std::int64_t floorDiv(std::int64_t p, std::int64_t d)
{
    const std::int64_t q = p / d;
    return (p % d != 0 && p < 0) ? q - 1 : q;
}

inline std::int64_t ceilDiv(std::int64_t p, std::int64_t d)
{
    return -floorDiv(-p, d);
}

} // namespace ktr
