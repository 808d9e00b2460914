#pragma once
// symmetricFir: a linear-phase FIR of odd length 2 half + 1 at every output
// position, with its symmetric taps folded (one multiplication per pair).
//
//   symmetricFir (h, half, x, out, count, stride);
//
// out[i] := h[half] x[c] + sum_{k=1}^{half} h[half + k] (x[c + k] + x[c - k])
// with c = i stride + half, the terms added in that order (the centre first,
// then k increasing). x must hold (count - 1) stride + 2 half + 1 values. Only
// the upper half of h is read: a design whose halves differ in the last bit
// is applied as its upper half mirrored. Several outputs are
// computed at once (sixteen or thirty-two in 256-bit registers where the
// processor has AVX, up to sixty-four in 512-bit ones with AVX-512,
// dsp/fir_kernels_avx.h), which changes no sum: the result depends only on the
// output position, never on how a signal is cut into calls. Allocates nothing.
//
//   symmetricFirPhases (h, half, phases, phaseLength, stride, out, count);
//
// symmetricFir with stride > 1 over x given in its stride phases: phase r,
// at phases + r phaseLength, holds x[r], x[r + stride], ... So the inputs of
// neighbouring outputs at one tap lie side by side, and four, eight or
// thirty-two outputs are summed at once in 256-bit registers where the
// processor has AVX, eight per 512-bit register with AVX-512 (the same sums,
// so the same bits).
//
//   stridePhases (x, span, stride, phaseLength, phases);
//
// The layout symmetricFirPhases reads: phase r, at phases + r phaseLength,
// holds x[r], x[r + stride], ... of the span values x[0 .. span), then zeros
// up to phaseLength >= ceil(span / stride). Where the processor has AVX-512
// and the stride is 2, 4 or a multiple of 8, eight entries of each phase at
// a time from whole 64-byte loads, by lane permutes (a copy: the same values).

#include <cstdint>

namespace ktr {

void symmetricFir(const double* h, std::int32_t half, const double* x, double* out, std::int32_t count,
                  std::int32_t stride);

void symmetricFirPhases(const double* h, std::int32_t half, const double* phases, std::int64_t phaseLength,
                        std::int32_t stride, double* out, std::int32_t count);

void stridePhases(const double* x, std::int64_t span, std::int32_t stride, std::int64_t phaseLength,
                  double* phases);

} // namespace ktr
