#pragma once
// The crackle detector: a third-derivative-of-Gaussian filter whose
// magnitude is normalised by its own local RMS.
//
//   antisymmetricFir (kernel, H, input, output, count)
//       output[i] = sum_{j = 1 .. H} kernel[j] (input[i - j] - input[i + j])
//       for an odd kernel given by its centre (kernel[0] unused); input must
//       be readable from input[-H] to input[count - 1 + H].
//   gaussianD3Detector (input, n, s, normHalfWidth, work, output[, from, to])
//       K = ceil(4 s); the odd kernel g[i] = exp(-t^2 / 2) (t^3 - 3 t),
//       t = i / s, over |i| <= K + 1 is applied where it fits (index K + 1
//       .. n - K - 2, zero elsewhere; all zero when n < 2K + 3). Its
//       magnitude a[k] is divided by the RMS of a over [k - l, k + l]
//       clipped to the block (l = normHalfWidth, prefix sums) plus 1e-12.
//       A lone impulse therefore scores at most sqrt(2 l + 1), a steady sine
//       about sqrt(2). output receives the values of [from, to) (default:
//       all n) and is left alone elsewhere; a caller that reads only part of
//       the block saves the normalisation of the rest.
//   gaussianD3Detectors (inputs, widths, count, n, normHalfWidth, works,
//                        outputs[, from, to])
//       count detectors over blocks of the same length and range at once,
//       detector d on inputs[d] with width widths[d] into outputs[d], with
//       its own works[d]; each gives the bits gaussianD3Detector gives.
//
// The work vectors grow only when a longer block or wider kernel than
// before is met; reserve them at set-up (DetectorWork::reserve).

#include <cstdint>
#include <vector>

namespace ktr {

struct DetectorWork {
    std::vector<double> kernel;
    std::vector<double> convolution;
    std::vector<double> prefixSquares;

    void reserve(std::int32_t maxLength, std::int32_t maxKernelHalf);
};

void antisymmetricFir(const double* kernel, std::int32_t halfLength, const double* input, double* output,
                      std::int32_t count);

void gaussianD3Detector(const double* input, std::int32_t n, double s, std::int32_t normHalfWidth,
                        DetectorWork& work, double* output, std::int32_t from = 0, std::int32_t to = -1);

void gaussianD3Detectors(const double* const* inputs, const double* widths, std::int32_t count, std::int32_t n,
                         std::int32_t normHalfWidth, DetectorWork* const* works, double* const* outputs,
                         std::int32_t from = 0, std::int32_t to = -1);

} // namespace ktr
