#pragma once
// The fused radix-4 passes of the in-place decimation-in-time FFT.
//
// Twiddle table layout (interleaved re, im doubles): for every stage length
// d = 2, 4, ..., N the table holds W_d^k = exp(-+2 pi i k / d) for
// k = 0 .. d/2 - 1 starting at complex index d/2 - 1, so a stage of length d
// finds W_d^k at complex index d/2 - 1 + k. The inverse table holds the
// conjugates; the same code then computes the inverse transform.
//
//   fftRadix4Butterfly (x, q, u, v, w)
//       One fused butterfly. x points at x0; x1, x2, x3 lie q, 2q and 3q
//       complex values further on. With the twiddles u = W_2q^i, v = W_4q^i
//       and w = W_4q^(q+i):
//         a0 = x0 + u x1, a1 = x0 - u x1, b0 = x2 + u x3, b1 = x2 - u x3
//         x0 = a0 + v b0, x2 = a0 - v b0, x1 = a1 + w b1, x3 = a1 - w b1
//
//   fftRadix4Passes (x, count, fromSpan, toSpan, table)
//       For span a = fromSpan, 4 fromSpan, ... while a < toSpan: one fused pass
//       that combines every four consecutive transforms of length q = a/2 in
//       the first `count` values into one of length 2a (two radix-2 stages at
//       once). The data must already be in bit-reversed order.
//
//   fftRadix4Passes (x, count, fromSpan, toSpan, table, first, needed)
//       The same when only the outputs first .. first + needed - 1 of a
//       transform are wanted (first >= 0; indices cyclic, modulo the
//       length): each pass runs only the butterflies those outputs depend on,
//       the same ones in every group, so the wanted outputs get the whole
//       run's bits and the rest are left as they fall. A run of early passes
//       over a part of the transform (a cache block) takes the same first
//       and needed. needed at or above the length is the whole run.
//
//   fftRadix4PassesRealOutput (x, count, fromSpan, toSpan, table)
//       fftRadix4Passes over whole groups for a caller that reads only the
//       real parts of the outputs: those get its bits, the imaginary parts
//       hold arbitrary values (the last pass does not form them).
//
// None allocates; the arithmetic is plain IEEE double with no fused
// multiply-add, so every build gives the same bits.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace ktr {

inline void fftRadix4Butterfly(double* x, std::ptrdiff_t q, const double* u, const double* v,
                               const double* w)
{
    double* p0 = x;
    double* p1 = x + 2 * q;
    double* p2 = x + 4 * q;
    double* p3 = x + 6 * q;

    const double ux1r = u[0] * p1[0] - u[1] * p1[1];
    const double ux1i = u[0] * p1[1] + u[1] * p1[0];
    const double ux3r = u[0] * p3[0] - u[1] * p3[1];
    const double ux3i = u[0] * p3[1] + u[1] * p3[0];

    const double a0r = p0[0] + ux1r, a0i = p0[1] + ux1i;
    const double a1r = p0[0] - ux1r, a1i = p0[1] - ux1i;
    const double b0r = p2[0] + ux3r, b0i = p2[1] + ux3i;
    const double b1r = p2[0] - ux3r, b1i = p2[1] - ux3i;

    const double vb0r = v[0] * b0r - v[1] * b0i;
    const double vb0i = v[0] * b0i + v[1] * b0r;
    const double wb1r = w[0] * b1r - w[1] * b1i;
    const double wb1i = w[0] * b1i + w[1] * b1r;

    p0[0] = a0r + vb0r;
    p0[1] = a0i + vb0i;
    p2[0] = a0r - vb0r;
    p2[1] = a0i - vb0i;
    p1[0] = a1r + wb1r;
    p1[1] = a1i + wb1i;
    p3[0] = a1r - wb1r;
    p3[1] = a1i - wb1i;
}

void fftRadix4Passes(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                     std::int32_t toSpan, const double* table, std::int32_t first = 0,
                     std::int32_t needed = std::numeric_limits<std::int32_t>::max());

void fftRadix4PassesRealOutput(std::complex<double>* x, std::int32_t count, std::int32_t fromSpan,
                               std::int32_t toSpan, const double* table);

} // namespace ktr
