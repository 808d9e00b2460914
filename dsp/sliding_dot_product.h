#pragma once
// slidingDotProduct: a short coefficient vector correlated with a longer
// signal at every output position (FIR and prediction-error filtering).
//
//   slidingDotProduct (h, m, x, out, count, stride);
//
// out[i] := sum_{k=0}^{m-1} h[k] x[i stride + k] for i = 0 .. count - 1; x
// must hold (count - 1) stride + m values. m <= 0 gives zeros. Each sum is
// formed in increasing k; several outputs are computed at once (sixteen or
// thirty-two for stride 1 with AVX, up to sixty-four with AVX-512,
// dsp/fir_kernels_avx.h, eight without,
// four otherwise) to keep the coefficients in registers, which does not
// change any sum. Allocates nothing.

#include <cstdint>

namespace ktr {

void slidingDotProduct(const double* h, std::int32_t m, const double* x, double* out,
                       std::int32_t count, std::int32_t stride);

} // namespace ktr
