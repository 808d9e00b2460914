#pragma once
// magnitudeAsFloat: the single-precision value of |x| * a * b (a and b
// powers of two), exactly as the library's complex magnitude gives it, for
// the price of a square root in nearly every case.
//
//   magnitudeAsFloat (x, a, b)   static_cast<float>(std::abs(x) * a * b)
//
// sqrt(re^2 + im^2) (no cancellation: both terms are non-negative) lies
// within 2 ulps of the true magnitude, and the library's hypot within a few
// more at worst; scaling by powers of two is exact. Two doubles that close
// round to the same float unless a float rounding midpoint lies between
// them, so a value more than 1024 ulps from every midpoint is returned as
// it is. Values near a midpoint (about one in 2^18), NaN, infinities and the
// ranges where squares or the float over- or underflow take the library
// path.

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>

namespace ktr {

inline float magnitudeAsFloat(std::complex<double> x, double a, double b)
{
    const double re = x.real();
    const double im = x.imag();
    const double squares = re * re + im * im;
    if (squares > 0x1p-1000 && squares < 0x1p1000) {
        const double v = std::sqrt(squares) * a * b;
        if (v >= 0x1p-125 && v < 0x1p127) {
            // A double rounds to float by its 29 lowest mantissa bits; the
            // midpoint between two floats has only the highest of them set.
            constexpr std::uint64_t kMidpoint = std::uint64_t{1} << 28;
            const std::uint64_t low = std::bit_cast<std::uint64_t>(v) & ((std::uint64_t{1} << 29) - 1);
            const std::uint64_t distance = low > kMidpoint ? low - kMidpoint : kMidpoint - low;
            if (distance > 1024)
                return static_cast<float>(v);
        }
    }
    return static_cast<float>(std::abs(x) * a * b);
}

} // namespace ktr
