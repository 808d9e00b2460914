#pragma once
// The treble recovery's band ratios, four bins at a time with AVX2 gathers
// (eight with AVX-512, reading neighbouring sums by permutes where the eight
// bands' edges lie close together).
// Per bin i, over the band sums s[hi] - s[lo] (lo = low[i], hi = high[i] + 1)
// of the input, noise and output powers:
//
//   ratio   = 1 where the output's sum <= 1e-30, else
//             (max (in - noise, 0) x content + noise x target) / out
//   limited = clamp (ratio, 1, cap)
//
// Each lane takes the same operations in the same order as limitedBandRatio,
// so every bin gets the same bits.

#include <algorithm>
#include <cstdint>

namespace ktr {

struct BandRatioInputs {
    const std::int32_t* low;
    const std::int32_t* high;
    const double* inputSums;
    const double* noiseSums;
    const double* outputSums;
    // Entries of each sums row (every low[i] and high[i] + 1 is below).
    std::int32_t sumCount;
    double content;
    double target;
    double cap;
};

inline double limitedBandRatio(const BandRatioInputs& b, std::int32_t i)
{
    const std::int32_t lo = b.low[i];
    const std::int32_t hi = b.high[i] + 1;
    const double sOut = b.outputSums[hi] - b.outputSums[lo];
    const double sNoise = b.noiseSums[hi] - b.noiseSums[lo];
    const double sIn = b.inputSums[hi] - b.inputSums[lo];
    const double ratio =
        sOut <= 1e-30 ? 1.0 : (std::max(sIn - sNoise, 0.0) * b.content + sNoise * b.target) / sOut;
    return std::clamp(ratio, 1.0, b.cap);
}

// limited[i] for i from first on in steps of four while four remain before
// past; returns the first bin not written. Call only when cpuHasAvx2 ()
// (dsp/cpu_features.h) is true.
std::int32_t limitedBandRatiosAvx2(const BandRatioInputs& b, std::int32_t first, std::int32_t past,
                                   double* limited);

// The same eight bins at a time with AVX-512 gathers, while eight remain.
// Call only when cpuHasAvx512 () is true.
std::int32_t limitedBandRatiosAvx512(const BandRatioInputs& b, std::int32_t first, std::int32_t past,
                                     double* limited);

} // namespace ktr
