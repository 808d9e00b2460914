#pragma once
// Four-lane forms of the FIR kernels, sixteen or thirty-two outputs at a
// time in four or eight 256-bit sums. Each lane takes the same operations in
// the same order as the two-lane and scalar forms, so every output has the
// same bits.
//
//   int32_t done = symmetricFirAvx (h, half, x, out, count);
//       symmetricFir (dsp/symmetric_fir.h) with stride 1 for the first
//       done = count rounded down to a multiple of 16 outputs
//   int32_t done = slidingDotProductAvx (h, m, x, out, count);
//       slidingDotProduct (dsp/sliding_dot_product.h) with stride 1, m >= 1,
//       for all count outputs (done = count) when count >= 4, else none
//   int32_t done = symmetricFirPhasesAvx (h, half, phases, phaseLength, stride, out, count);
//       symmetricFirPhases (dsp/symmetric_fir.h) for the first done = count
//       rounded down to a multiple of 4 outputs
//
// Call them only when cpuHasAvx() (dsp/cpu_features.h) is true; the caller finishes
// the outputs from done on.
//
// The 512-bit forms, eight outputs per register and the same bits, for
// cpuHasAvx512():
//   int32_t done = symmetricFirAvx512 (h, half, x, out, count);
//   int32_t done = slidingDotProductAvx512 (h, m, x, out, count);
//       symmetricFir or slidingDotProduct with stride 1 for all count
//       outputs (done = count) when count >= 8, else none
//   int32_t done = symmetricFirPhasesAvx512 (h, half, phases, phaseLength, stride, out, count);
//       symmetricFirPhases for all count outputs when count >= 8, else none
//   int64_t done = stridePhasesAvx512 (x, span, stride, phaseLength, phases);
//       stridePhases (dsp/symmetric_fir.h) for the entries m < done of every
//       phase, done a multiple of 8 with done stride <= span, when the stride
//       is 2, 4 or a multiple of 8, else none; the caller writes the rest

#include <cstdint>

namespace ktr {

std::int32_t symmetricFirAvx(const double* h, std::int32_t half, const double* x, double* out, std::int32_t count);

std::int32_t slidingDotProductAvx(const double* h, std::int32_t m, const double* x, double* out,
                                  std::int32_t count);

std::int32_t symmetricFirPhasesAvx(const double* h, std::int32_t half, const double* phases,
                                   std::int64_t phaseLength, std::int32_t stride, double* out, std::int32_t count);

std::int32_t symmetricFirAvx512(const double* h, std::int32_t half, const double* x, double* out,
                                std::int32_t count);

std::int32_t slidingDotProductAvx512(const double* h, std::int32_t m, const double* x, double* out,
                                     std::int32_t count);

std::int32_t symmetricFirPhasesAvx512(const double* h, std::int32_t half, const double* phases,
                                      std::int64_t phaseLength, std::int32_t stride, double* out,
                                      std::int32_t count);

std::int64_t stridePhasesAvx512(const double* x, std::int64_t span, std::int32_t stride, std::int64_t phaseLength,
                                double* phases);

} // namespace ktr
