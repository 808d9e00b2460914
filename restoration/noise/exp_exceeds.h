#pragma once
// expExceeds: whether e^y certainly exceeds x >= 0, decided from the bits of
// x without computing the exponential. It answers true only where e^y lies
// above x by a factor of at least 2^(1e-6), far beyond the error of any
// library's exp, so that std::exp(y) > x then holds on every platform. False
// answers carry no claim (x negative, infinite or NaN, y NaN, or too close).
//
// x = m 2^(E - 1023) with m < 2 (E the biased exponent field; x < 2^-1022
// for E = 0), so x < 2^(E - 1022): e^y = 2^(y log2 e) exceeds it where
// y log2 e > E - 1022 + margin. The product's rounding (below 1e-12 for
// |y| < 1000, and e^y overflows above 710) stays well inside the margin.

#include <bit>
#include <cstdint>

namespace ktr {

inline bool expExceeds(double y, double x)
{
    constexpr double kLog2E = 1.4426950408889634;
    constexpr double kMargin = 1e-6;
    const auto bits = std::bit_cast<std::uint64_t>(x);
    // Sign clear and exponent field below all ones: a finite x >= +0.
    if (bits >= 0x7ff0000000000000ull)
        return false;
    const auto biased = static_cast<std::int32_t>(bits >> 52);
    return y * kLog2E > static_cast<double>(biased - 1022) + kMargin;
}

} // namespace ktr
