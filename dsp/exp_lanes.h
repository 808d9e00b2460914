#pragma once
// expLanes, tenPowerLanes: e^x and 10^x of doubles with the bits of the
// library's std::exp (x) and std::pow (10.0, x), but, where the processor has
// AVX2 with FMA, for a few instructions per value instead of a library call
// (four values per register, eight with AVX-512, by the same operations).
//
//   expLanes (x, count, out)        out[i] := std::exp (x[i]), x doubles or
//                                   floats (then std::exp (double (x[i])))
//   tenPowerLanes (x, count, out)   out[i] := std::pow (10.0, x[i])
//       for i < count; x and out do not overlap
//
// The lanes take the argument as a double-double a = ah + al (x itself, or x
// ln 10 from an exact product), write a = (k + j / 32) ln 2 + r with |r| <=
// ln 2 / 64 (ln 2 / 32 in three parts, the first with 37 bits so that k'
// times it is exact), and form 2^(j/32) e^r from a table of 2^(j/32) as
// double-doubles and the series of e^r to r^7: the terms left out are below
// 2^-67, and with every rounding the value y + e (y the rounded double, e
// its exact remainder) lies within 2^-64 |y| of e^a.
//
// Glibc's exp is within 0.511 ulps of the true value and its pow within
// 0.509 + 0.00004 |a| (glibc's own bounds); the Windows runtime's exp
// measures about 0.501, but its pow is off by several ulps at places (10^-7
// by 6), so there tenPowerLanes is the library call. The lanes need exp
// within 0.515 ulps and pow within 0.53: then a y whose remainder e stays more than 1/64 + 1/512 (exp) or
// 1/32 + 1/512 (pow) of an ulp inside half an ulp is the library's result,
// as every other double lies farther from the true value. The rest take the
// library call: e by the half ulp (about one value in 30, or in 16), y a
// power of two (where the ulp below is half the ulp above), and |a| of 200
// or more or not finite. x = +-0 gives 1.
//
// The tests compare the lanes with the library call bit for bit on values
// over the range, by the midpoints and at the special values; every float
// from -40 to 40 was compared once, for both, with no difference.

#include <cstdint>

namespace ktr {

void expLanes(const double* x, std::int32_t count, double* out);

void expLanes(const float* x, std::int32_t count, double* out);

void tenPowerLanes(const double* x, std::int32_t count, double* out);

} // namespace ktr
