#pragma once
// scaledLog10ToFloat: levels in decibels, scale x log10 of doubles rounded to
// float, with the bits of the library expression but, where the processor
// has AVX2, for a few instructions per value instead of a library call (four
// values per instruction, eight with AVX-512, by the same operations).
//
//   scaledLog10ToFloat (x, count, scale, out)
//       out[i] := static_cast<float>(scale * std::log10(x[i])) for i < count
//       (x and out do not overlap)
//
// The lanes split x = 2^e m by its bits, m in [sqrt(1/2), sqrt(2)), so that
// f = m - 1 is exact, and take
//     y = e (scale log10 2) + (2 scale / ln 10) s (1 + s^2/3 + ... + s^16/17)
// with s = f / (2 + f): the atanh series of ln m = 2 atanh s, cut after nine
// terms. As |s| <= 3 - 2 sqrt(2) < 0.1716, the terms left out are below
// 2^-49.9 (8 double ulps) of the kept ones; with the roundings the ln m part
// is good to 16 ulps and the e part to 3. The e part outweighs the result at
// most twice (|log10 m| <= log10(2) / 2), so with the last sum's rounding y
// lies within 23 ulps, less than 2^-48 |y|, of scale log10 x.
//
// The library's log10, scaled and rounded to double, lies within a few ulps
// of scale log10 x too: any libm whose log10 is good to 2^-37 relative would
// do, and far from 1, where |log10 x| >= 2^-8, so would one good to 2^-45
// absolute; glibc's and the Windows runtime's are good to about an ulp. Two
// doubles that close round to the same float unless a float rounding
// midpoint lies between them, so a y more than 2^17 of its ulps (more than
// 2^-36 |y|) away from every midpoint is rounded as it is. The rest take
// the library path: y by a midpoint (about one value in 2000), x not a
// positive normal finite double, x within 2^-6 of 1 (where a libm's
// relative error may grow as log10 x nears zero), and every x when |scale|
// lies outside [2^-100, 2^100] (the levels might then leave the range of
// normal floats).

#include <cstdint>

namespace ktr {

void scaledLog10ToFloat(const double* x, std::int32_t count, double scale, float* out);

} // namespace ktr
