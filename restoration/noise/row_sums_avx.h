#pragma once
// Four-lane forms of the row sums (restoration/noise/row_sums.h), sixteen
// bins at a time in four 256-bit sums. Each lane takes the same operations
// in the same order as the two-lane and scalar forms, so every bin's sum has
// the same bits. Each returns done, end rounded down to a multiple of 16: the
// bins it wrote.
//
// The ...Avx512 forms do the same in 512-bit lanes, thirty-two bins at a
// time and then eight, and return end rounded down to a multiple of 8.
//
// Call them only when cpuHasAvx() (cpuHasAvx512() for the ...Avx512 forms,
// dsp/cpu_features.h) is true; the caller finishes the bins from done on.

#include <cstdint>

namespace ktr {

std::int32_t rowSumsAvx512(const float* const* rows, std::int32_t rowCount, std::int32_t end, double* out);

std::int32_t weightedRowMeansAvx512(const float* const* rows, const double* weights, std::int32_t rowCount,
                                    double divisor, std::int32_t end, double* out);
std::int32_t weightedRowMeansAvx512(const double* const* rows, const double* weights, std::int32_t rowCount,
                                    double divisor, std::int32_t end, double* out);

std::int32_t rowChangeSumsAvx512(const float* const* rows, std::int32_t rowCount, std::int32_t end,
                                 double* out);

std::int32_t rowSumsAvx(const float* const* rows, std::int32_t rowCount, std::int32_t end, double* out);

std::int32_t weightedRowMeansAvx(const float* const* rows, const double* weights, std::int32_t rowCount,
                                 double divisor, std::int32_t end, double* out);
std::int32_t weightedRowMeansAvx(const double* const* rows, const double* weights, std::int32_t rowCount,
                                 double divisor, std::int32_t end, double* out);

std::int32_t rowChangeSumsAvx(const float* const* rows, std::int32_t rowCount, std::int32_t end, double* out);

} // namespace ktr
