#pragma once
// Four-lane AVX forms of the noise reducer's one-pass per-bin steps, which
// otherwise run two bins at a time in SSE2 lanes: the opening, the closing,
// the gain weight and the smoothing blend (see where they are called for the
// steps). Each lane carries out the scalar steps in their order, so every
// bin gets the same bits. Each returns done, end rounded down to a multiple
// of 4: the bins it wrote.
//
// The ...Avx512 forms take eight bins at a time in 512-bit lanes, by the same
// operations, and return end rounded down to a multiple of 8.
//
// Call them only when cpuHasAvx() (cpuHasAvx512() for the ...Avx512 forms,
// dsp/cpu_features.h) is true; the caller finishes the bins from done on.

#include <cstdint>

namespace ktr {

struct SmoothBlend {
    const double* sums;
    const double* changes;
    const float* rowU;
    const float* weight;
    float* out;
    bool logDomain, adaptive;
    double r, complement, scale, floor;
    std::int32_t pairs;
};

std::int32_t openPassAvx(const float* level, const float* floorRow, const float* p, float* out, std::int32_t end,
                         double openHigh, double span, double s);
std::int32_t closePassAvx(const float* g, float* out, std::int32_t end, double s);
std::int32_t gainWeightPassAvx(const float* level, const float* floorRow, float* weight, std::int32_t end,
                               double high, double span);
std::int32_t smoothBlendPassAvx(const SmoothBlend& k, std::int32_t end);

std::int32_t openPassAvx512(const float* level, const float* floorRow, const float* p, float* out,
                            std::int32_t end, double openHigh, double span, double s);
std::int32_t closePassAvx512(const float* g, float* out, std::int32_t end, double s);
std::int32_t gainWeightPassAvx512(const float* level, const float* floorRow, float* weight, std::int32_t end,
                                  double high, double span);
std::int32_t smoothBlendPassAvx512(const SmoothBlend& k, std::int32_t end);

} // namespace ktr
